#!/usr/bin/env python3
"""Runs "zarn --help" on a pseudo-terminal, as a user at a terminal does.

Usage: pager_terminal_check.py ZARN

With PAGER naming a program that is not installed, the help must reach the
terminal all the same, with one warning line on standard error (kept apart
on a pipe); with a pager that starts, the help goes through it and standard
error holds only the empty line that ends every help screen.  Exits 0 when
both hold, 1 on a failure.
"""
import os
import pty
import select
import subprocess
import sys
import tempfile

# Lines of the full screen that only the description and the return codes
# hold: the screen reached the terminal whole, not only its first part.
SCREEN = ["Long options:", "Return Codes:", "-- zarn project"]


def fail(message, output=""):
    sys.stdout.write(f"FAIL: {message}\n--- terminal ---\n{output}\n")
    sys.exit(1)


def run_on_terminal(zarn, pager, cwd):
    """zarn --help with standard input and output on a terminal; returns
    what the terminal showed, standard error and the exit status."""
    master, slave = pty.openpty()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb", "LC_ALL": "C",
           "PAGER": pager, "XDG_STATE_HOME": cwd}
    child = subprocess.Popen([zarn, "--help"], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                             cwd=cwd, env=env, start_new_session=True)
    os.close(slave)
    shown = b""
    while True:
        ready, _, _ = select.select([master], [], [], 20)
        if not ready:
            child.kill()
            fail(f"PAGER={pager!r}: the terminal shows nothing more", shown.decode("utf-8", "replace"))
        try:
            chunk = os.read(master, 4096)
        except OSError:   # the terminal's last writer closed it
            chunk = b""
        if not chunk:
            break
        shown += chunk
    os.close(master)
    err = child.stderr.read().decode("utf-8", "replace")
    return shown.decode("utf-8", "replace").replace("\r\n", "\n"), err, child.wait(timeout=20)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    zarn = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        warning = ("zarn: the pager is not started (nonexistentpager: No such file or directory);"
                   " the help goes to standard output\n")
        for pager, expected_err in (("nonexistentpager", warning + "\n"), ("cat", "\n")):
            shown, err, status = run_on_terminal(zarn, pager, work)
            missing = [line for line in SCREEN if line not in shown]
            if missing:
                fail(f"PAGER={pager!r}: the terminal does not show {missing}", shown)
            if err != expected_err:
                fail(f"PAGER={pager!r}: standard error is {err!r}, not {expected_err!r}", shown)
            if status != 0:
                fail(f"PAGER={pager!r}: exit status {status}", shown)
    print("help on a terminal: through the pager, or without one that cannot start after one warning")


main()
