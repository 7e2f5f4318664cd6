#!/usr/bin/env python3
"""Runs zarn with standard error on a pseudo-terminal, as a user at a
terminal does, on a run slowed past a second: its report goes to a pipe
that is not read for two seconds.

Usage: progress_terminal_check.py ZARN

The progress line must show on the terminal, be erased there at the end,
and never reach standard output; with standard error on a pipe or a file,
or with --no-progress, no trace of it may be written.  With both streams
on the terminal, every line drawn must be erased before the report goes
on.  Exits 0 when all hold, 1 on a failure.
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time

# A drawn line: a carriage return, the phase and its counts, the erase to
# the end of the line.
DRAWN = re.compile(rb"\r(reading|renaming|checking): [^\r\n\x1b]*\x1b\[K")
ERASE = b"\r\x1b[K"


def fail(message, shown=b""):
    sys.stdout.write(f"FAIL: {message}\n--- terminal ---\n{shown!r}\n")
    sys.exit(1)


def make_tree(top):
    # Enough report lines to fill a pipe that is not read.
    for d in range(40):
        sub = os.path.join(top, f"DIR{d:02}")
        os.makedirs(sub)
        for f in range(100):
            open(os.path.join(sub, f"FILE{f:03}.TXT"), "w").close()


def read_all(fd, slowly=False):
    data = b""
    while True:
        ready, _, _ = select.select([fd], [], [], 30)
        if not ready:
            fail("zarn wrote nothing more for 30 s", data)
        try:
            chunk = os.read(fd, 512 if slowly else 65536)
        except OSError:   # the terminal's last writer closed it
            chunk = b""
        if not chunk:
            return data
        data += chunk
        if slowly:
            time.sleep(0.01)


def run(zarn, work, extra, err_to):
    """zarn -r on a fresh tree; standard output on a pipe read after two
    seconds.  err_to: "terminal", "pipe" or "file".  Returns standard
    output, standard error and the status."""
    tree = tempfile.mkdtemp(dir=work)
    make_tree(tree)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "LC_ALL": "C",
           "XDG_STATE_HOME": work}
    master = None
    if err_to == "terminal":
        master, err = pty.openpty()
    elif err_to == "file":
        err = os.open(os.path.join(tree, "..", os.path.basename(tree) + ".err"), os.O_RDWR | os.O_CREAT, 0o600)
    else:
        err = subprocess.PIPE
    child = subprocess.Popen([zarn, "--jobs=1", "-r", *extra, "*"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=err, cwd=tree, env=env, start_new_session=True)
    if err_to == "terminal":
        os.close(err)
    time.sleep(2.0)
    out = child.stdout.read()
    if err_to == "terminal":
        shown = read_all(master)
        os.close(master)
    elif err_to == "pipe":
        shown = child.stderr.read()
    else:
        os.lseek(err, 0, os.SEEK_SET)
        shown = b""
        while chunk := os.read(err, 65536):
            shown += chunk
        os.close(err)
    return out, shown, child.wait(timeout=30)


def run_both_on_terminal(zarn, work):
    """zarn -r with both streams on one terminal that is read slowly."""
    tree = tempfile.mkdtemp(dir=work)
    make_tree(tree)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm", "LC_ALL": "C",
           "XDG_STATE_HOME": work}
    master, slave = pty.openpty()
    child = subprocess.Popen([zarn, "--jobs=1", "-r", "*"], stdin=subprocess.DEVNULL, stdout=slave,
                             stderr=slave, cwd=tree, env=env, start_new_session=True)
    os.close(slave)
    time.sleep(1.5)
    shown = read_all(master, slowly=True)
    os.close(master)
    return shown, child.wait(timeout=30)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    zarn = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        out, shown, status = run(zarn, work, [], "terminal")
        if status != 0:
            fail(f"exit status {status}", shown)
        if not DRAWN.search(shown):
            fail("no progress line on the terminal of a run of two seconds", shown)
        if not shown.endswith(ERASE):
            fail("the progress line is not erased at the end", shown)
        if b"\x1b" in out or b"renaming" in out:
            fail("the progress line reached standard output", out)
        for extra, err_to in (([], "pipe"), ([], "file"), (["--no-progress"], "terminal")):
            out, shown, status = run(zarn, work, extra, err_to)
            if status != 0 or shown != b"":
                fail(f"{extra} standard error on a {err_to}: status {status}, written {shown!r}")
        shown, status = run_both_on_terminal(zarn, work)
        if status != 0:
            fail(f"both streams on the terminal: exit status {status}", shown)
        for drawn in DRAWN.finditer(shown):
            if not shown.startswith(b"\r", drawn.end()):
                fail("a progress line stays under a report line", shown[drawn.start():drawn.end() + 80])
    print("progress: drawn on a terminal and erased before the report and at the end; none on a pipe, "
          "a file, or with --no-progress")


main()
