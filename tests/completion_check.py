#!/usr/bin/env python3
"""Runs zarn's completion for one shell in that shell, as a user would.

Usage: completion_check.py SHELL COMPLETIONS_DIR   (SHELL: bash, zsh or fish)

bash and zsh are driven through a pseudo-terminal: a Tab on "zarn -" must
list the switches with their descriptions, a Tab on "zarn @na" must
complete the list file name, and one on "zarn --undo=" the kept journal
(file names of the folder when no journal matches).  fish answers the same questions through
"complete -C".  Exits 0 when all hold, 1 on a failure, 77 (skipped) when
the shell is not installed.
"""
import fcntl
import os
import pty
import select
import shutil
import subprocess
import struct
import sys
import tempfile
import termios
import time

SKIPPED = 77

# Words from the switch table that a listing of "zarn -" must show: the
# first and last switches, a long one and two descriptions.
LISTED = ["-?", "--no-journal", "--undo=", "--history", "-L!+", "check only", "exclude the next name"]


def journal(work):
    """The one journal kept in the state folder of the shells' environment."""
    return os.path.join(work, "state", "zarn", "0000000001.journal")


# Lines whose completion gives a word: after "--undo=" the kept journal,
# not a file of the folder nor a file of the state folder that is no
# journal; file names when no journal matches.
def completed_words(work):
    return (("zarn @na", "@names.txt"), ("zarn -x@na", "-x@names.txt"), ("zarn -r su", "sub/"),
            ("zarn -- -", "-dash.txt"), ("zarn --undo=", "--undo=" + journal(work)),
            ("zarn --undo=na", "--undo=names.txt"))


def fail(message, output=""):
    sys.stdout.write(f"FAIL: {message}\n--- shell output ---\n{output}\n")
    sys.exit(1)


class Terminal:
    """An interactive shell on a pseudo-terminal."""

    def __init__(self, argv, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)
        # Room for the whole listing, so that no shell asks before showing it.
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 200, 200, 0, 0))
        self.seen = ""
        self.marks = 0

    def read_until(self, text, since=0, timeout=20.0):
        """Reads until text has come after offset since of the output."""
        end = time.time() + timeout
        while text not in self.seen[since:]:
            left = end - time.time()
            if left <= 0:
                fail(f"no {text!r} from the shell", self.seen)
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    fail(f"the shell ended before {text!r}", self.seen)
                self.seen += chunk.decode("utf-8", "replace")

    def run(self, command):
        """Runs a command line and waits until it has ended; returns its output."""
        self.marks += 1
        start = len(self.seen)
        # The mark is printed as a sum so that the echoed command line does
        # not already hold it.
        os.write(self.fd, f"{command}; echo MARK$(({self.marks}+1000))\r".encode())
        self.read_until(f"MARK{self.marks + 1000}", start)
        return self.seen[start:]

    def settle(self, quiet=0.3, timeout=20.0):
        """Waits for output, then until none has come for quiet seconds."""
        start = len(self.seen)
        end = time.time() + timeout
        last = None
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                self.seen += chunk.decode("utf-8", "replace")
                last = time.time()
            elif last is not None and time.time() - last >= quiet:
                return
        if len(self.seen) == start:
            fail("the shell did not answer a Tab", self.seen)

    def complete(self, line, keys):
        """Types line, then keys (Tabs), then runs what the line has become."""
        start = len(self.seen)
        os.write(self.fd, line.encode())
        self.read_until(line, start)
        # Keys typed ahead of a completion can cut its listing short: the
        # command is sent only once the shell has answered the Tab.
        os.write(self.fd, keys.encode())
        self.settle()
        self.run("")
        return self.seen[start:]

    def close(self):
        os.write(self.fd, b"\x15exit\r")
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass


def check_terminal(shell, completions, work):
    env = dict(os.environ, HOME=work, XDG_STATE_HOME=os.path.join(work, "state"), TERM="dumb",
               PS1="$ ", LC_ALL="C.UTF-8")
    if shell == "bash":
        argv = ["bash", "--norc", "--noprofile", "-i"]
        setup = [f"source {completions}/zarn.bash",
                 "bind 'set show-all-if-ambiguous on'",
                 "bind 'set completion-query-items 0'",
                 "bind 'set page-completions off'"]
    else:
        argv = ["zsh", "-f", "-i"]
        setup = [f"fpath=({completions} $fpath)",
                 "autoload -Uz compinit",
                 "compinit -u -D",
                 "LISTMAX=1000"]
    # zarn itself need not be there: a function shows the words it receives.
    setup.append("zarn() { for a in \"$@\"; do echo \"<$a>\"; done; }")
    term = Terminal(argv, os.path.join(work, "tree"), env)
    try:
        for command in setup:
            term.run(command)
        listing = term.complete("zarn -", "\t")
        missing = [word for word in LISTED if word not in listing]
        if missing:
            fail(f"a Tab on 'zarn -' does not list {missing}", listing)
        for line, word in completed_words(work):
            # A directory's completion ends in '/', without the word's end.
            expected = f"<{word.rstrip('/')}" if word.endswith("/") else f"<{word}>"
            ran = term.complete(line, "\t")
            if expected not in ran:
                fail(f"a Tab on {line!r} does not give {expected}", ran)
    finally:
        term.close()


def check_fish(completions, work):
    def complete(line):
        script = f"source {completions}/zarn.fish; complete -C{line!r}"
        result = subprocess.run(["fish", "--no-config", "-c", script], cwd=os.path.join(work, "tree"),
                                env=dict(os.environ, HOME=work, XDG_STATE_HOME=os.path.join(work, "state")),
                                capture_output=True, text=True,
                                timeout=60)
        return result.stdout + result.stderr

    listing = complete("zarn -")
    missing = [word for word in LISTED if word not in listing]
    if missing:
        fail(f"'zarn -' does not offer {missing}", listing)
    for line, expected in completed_words(work):
        offered = [entry.split("\t")[0] for entry in complete(line).splitlines()]
        if expected not in offered:
            fail(f"{line!r} does not offer {expected}", "\n".join(offered))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("bash", "zsh", "fish"):
        sys.exit(__doc__)
    shell, completions = sys.argv[1], os.path.abspath(sys.argv[2])
    if not shutil.which(shell):
        print(f"SKIPPED: {shell} is not installed, its completion is not tried")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        os.makedirs(os.path.join(tree, "sub"))
        for name in ("names.txt", "-dash.txt", "other.lst"):
            open(os.path.join(tree, name), "w").close()
        os.makedirs(os.path.dirname(journal(work)))
        for path in (journal(work), os.path.join(os.path.dirname(journal(work)), "notes.txt")):
            open(path, "w").close()
        if shell == "fish":
            check_fish(completions, work)
        else:
            check_terminal(shell, completions, work)
    print(f"{shell}: switches listed with descriptions, file names after @, -x@ and --,"
          " the kept journal after --undo=")


main()
