#!/usr/bin/env python3
"""Reads zarn's --json report with a JSON parser, and the reason lines of -v.

Usage: json_lines_check.py ZARN

Each case builds a small tree in a fresh folder, runs zarn on it and checks
the objects parsed from standard output: renames, a name in the way, a
check run, .LONGNAME forms, names that are not UTF-8 (their bytes read
back through surrogateescape), an undo, the history, a permission denied to
an unprivileged user.  Exits 0 when all hold, 1 on the first failure.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

ZARN = ""
LONG_NAME_ATTR = "user..LONGNAME"


def fail(message, result=None):
    sys.stdout.write(f"FAIL: {message}\n")
    if result is not None:
        sys.stdout.write(f"--- status {result.returncode}\n--- stdout\n{result.stdout!r}\n--- stderr\n{result.stderr!r}\n")
    sys.exit(1)


def expect(condition, message, result=None):
    if not condition:
        fail(message, result)


def run(args, cwd, state, unprivileged=False):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "XDG_STATE_HOME": state}
    command = [ZARN] + args
    if unprivileged:
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] + command
    return subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def objects(result):
    """Every line of standard output parsed; each must be one JSON object."""
    expect(result.stdout.endswith(b"\n"), "standard output does not end in a line end", result)
    parsed = []
    for line in result.stdout.split(b"\n")[:-1]:
        try:
            value = json.loads(line)
        except ValueError as error:
            fail(f"not JSON: {line!r} ({error})", result)
        expect(isinstance(value, dict), f"not an object: {line!r}", result)
        parsed.append(value)
    expect(parsed and parsed[-1]["event"] == "summary", "the last object is not the summary", result)
    return parsed[:-1], parsed[-1]


def raw(text):
    """The bytes a JSON string stands for."""
    return os.fsencode(text)


def make(folder, *names, directories=()):
    for name in directories:
        os.makedirs(os.path.join(folder, name))
    for name in names:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"x")


class Case:
    def __init__(self, root, name):
        self.top = os.path.join(root, name)
        self.state = os.path.join(root, name + "-state")
        os.makedirs(self.top)
        os.makedirs(self.state)
        self.btop = os.fsencode(self.top)

    def path(self, *parts):
        return os.path.join(self.top, *parts)


def check_renames(root):
    c = Case(root, "renames")
    make(c.top, "A.TXT", "B.TXT", os.path.join("DOCS", "C.TXT"), directories=["DOCS"])
    text = run(["-a", "-r", "-c", "*"], c.top, c.state)
    r = run(["--json", "-a", "-r", "*"], c.top, c.state)
    expect(r.returncode == 0 and r.stderr == b"", "a run with renames", r)
    changes, summary = objects(r)
    # The order of the text report: a folder's files, then the folder,
    # then its contents under its new name.
    expect([(o["event"], o["kind"], o["old"], o["new"]) for o in changes] == [
        ("renamed", "file", c.path("A.TXT"), c.path("a.txt")),
        ("renamed", "file", c.path("B.TXT"), c.path("b.txt")),
        ("renamed", "dir", c.path("DOCS"), c.path("docs")),
        ("renamed", "file", c.path("docs", "C.TXT"), c.path("docs", "c.txt")),
    ], f"the objects of a run: {changes}", r)
    expect(b"DOCS/ " in text.stdout and text.stdout.index(b"B.TXT") < text.stdout.index(b"DOCS/ "),
           "the text report has the order the objects follow", text)
    expect(summary["action"] == "convert" and summary["check"] is False and summary["changed"] == 4 and
           summary["longnames"] == 0 and summary["failed"] == 0, f"summary {summary}", r)
    expect(summary["journal"] and os.path.isfile(summary["journal"]) and
           summary["journal"].startswith(os.path.join(c.state, "zarn", "")), f"journal of {summary}", r)
    return c, summary["journal"]


def check_order_with_workers(root):
    # -qq lets a text run rename in the order the folder lists its names;
    # the objects keep the report's order at every quiet level.
    c = Case(root, "workers")
    for folder in ("D1", "D2", os.path.join("D2", "SUB")):
        make(c.top, *(os.path.join(folder, f"F{i}.TXT") for i in range(12)), directories=[folder])
    text = run(["-c", "-r", "--jobs=1", "*"], c.top, c.state)
    order = [line.split()[0] for line in text.stdout.decode().splitlines() if " => " in line]
    r = run(["--json", "-qq", "-r", "--jobs=2", "*"], c.top, c.state)
    changes, summary = objects(r)
    expect([os.path.basename(o["old"]) for o in changes] == order and len(order) == 36,
           f"objects out of the report's order: {changes}", r)


def check_in_the_way(root):
    c = Case(root, "collision")
    make(c.top, "INDEX.HTML", "index.html", "OTHER.TXT")
    for check in (True, False):
        r = run(["--json"] + (["-c"] if check else []) + ["*"], c.top, c.state)
        expect(r.returncode == 0 and r.stderr == b"", "a run with a name in the way", r)
        changes, summary = objects(r)
        failed = [o for o in changes if o["event"] == "rename_failed"]
        done = [o for o in changes if o["event"] == ("would_rename" if check else "renamed")]
        expect(len(failed) == 1 and len(done) == 1 and len(changes) == 2, f"objects {changes}", r)
        expect(failed[0]["old"] == c.path("INDEX.HTML") and failed[0]["new"] == c.path("index.html") and
               failed[0]["in_the_way"] == c.path("index.html") and failed[0]["error"] == "File exists",
               f"the failure {failed[0]}", r)
        expect(summary["check"] is check and summary["failed"] == 1 and summary["changed"] == 1, f"{summary}", r)
        if check:
            expect(summary["journal"] is None, "a check run leaves no journal", r)

    # -v: after the failure line, the entry's full path and the name in the way.
    r = run(["-v", "*"], c.top, c.state)
    lines = r.stderr.decode().splitlines()
    expect(len(lines) == 2 and lines[0].startswith(" INDEX.HTML") and lines[0].endswith("(Unable to change!)") and
           lines[1] == f"zarn: {c.path('INDEX.HTML')}: index.html is in the way", "the reason after -v", r)
    plain = run(["*"], c.top, c.state)
    expect(plain.stderr.decode().splitlines() == lines[:1], "without -v only the failure line", plain)
    expect(plain.stdout == r.stdout, "-v changes nothing on standard output", r)
    quiet = run(["-v", "-q", "*"], c.top, c.state)
    expect(quiet.stderr == b"", "-q writes no failure line, and so no reason", quiet)


def check_long_names(root):
    c = Case(root, "longname")
    make(c.top, "readme", "manual")
    text = b"README.TXT"
    try:
        os.setxattr(c.path("readme"), LONG_NAME_ATTR, bytes([0xFD, 0xFF, len(text), 0]) + text)
        os.setxattr(c.path("manual"), LONG_NAME_ATTR, bytes([0xFD, 0xFF, 10, 0]) + b"MANUAL.TXT")
    except OSError as error:
        sys.stdout.write(f"skipped the .LONGNAME cases: no user attributes here ({error})\n")
        return
    r = run(["--json", "-c", "-L", "*"], c.top, c.state)
    changes, summary = objects(r)
    expect([(o["event"], o["path"], o["old"], o["new"]) for o in changes] == [
        ("longname_would_write", c.path("manual"), "MANUAL.TXT", "manual.txt"),
        ("longname_would_write", c.path("readme"), "README.TXT", "readme.txt"),
    ], f"-c -L objects {changes}", r)
    expect(summary["changed"] == 2 and summary["longnames"] == 2, f"{summary}", r)

    # -L! with a name in the way: the long name of manual is taken.
    make(c.top, "MANUAL.TXT")
    r = run(["--json", "-L!", "*"], c.top, c.state)
    changes, summary = objects(r)
    by_old = {o["old"]: o for o in changes}
    expect(by_old[c.path("readme")]["event"] == "longname_applied" and
           by_old[c.path("readme")]["new"] == c.path("README.TXT"), f"-L! objects {changes}", r)
    failed = by_old[c.path("manual")]
    expect(failed["event"] == "longname_apply_failed" and failed["in_the_way"] == c.path("MANUAL.TXT"),
           f"-L! failure {failed}", r)
    expect(os.path.exists(c.path("README.TXT")), "-L! renamed readme", r)

    r = run(["--json", "-L", "*"], c.top, c.state)
    changes, summary = objects(r)
    written = [(o["event"], o["kind"], o["path"], o["new"]) for o in changes]
    expect(("longname_written", "file", c.path("README.TXT"), "readme.txt") in written, f"-L objects {changes}", r)
    expect(os.getxattr(c.path("README.TXT"), LONG_NAME_ATTR)[4:] == b"readme.txt", "-L wrote the attribute", r)


def check_bytes(root):
    c = Case(root, "bytes")
    names = [b"\xff\xfeNAME.TXT", b"CAF\xc9.TXT", b"Q\"UOTE\\\nLF.TXT", b"\xed\xa0\x80SUR.TXT", b"\xe2\x82.TXT"]
    for name in names:
        with open(os.path.join(c.btop, name), "wb") as f:
            f.write(b"x")
    r = run(["--json", "*"], c.top, c.state)
    changes, summary = objects(r)
    expect(summary["changed"] == len(names), f"{summary}", r)
    olds = sorted(raw(o["old"]) for o in changes)
    expect(olds == sorted(os.path.join(c.btop, n) for n in names), f"old names read back: {olds}", r)
    for o in changes:
        expect(os.path.exists(raw(o["new"])) and not os.path.exists(raw(o["old"])),
               f"the new name read back is the entry: {o}", r)
        expect(raw(o["new"]) == raw(o["old"])[: len(c.btop)] + raw(o["old"])[len(c.btop):].lower(),
               f"new name {o}", r)


def check_undo_and_history(c, journal):
    r = run(["--json", "--undo"], c.top, c.state)
    expect(r.returncode == 0 and r.stderr == b"", "an undo", r)
    changes, summary = objects(r)
    expect([(o["event"], o["old"], o["new"]) for o in changes] == [
        ("renamed", c.path("docs", "c.txt"), c.path("docs", "C.TXT")),
        ("renamed", c.path("docs"), c.path("DOCS")),
        ("renamed", c.path("b.txt"), c.path("B.TXT")),
        ("renamed", c.path("a.txt"), c.path("A.TXT")),
    ], f"undo objects {changes}", r)
    expect(summary["action"] == "undo" and summary["reverted"] == journal and summary["changed"] == 4 and
           summary["journal"] and summary["journal"] != journal and os.path.isfile(summary["journal"]),
           f"undo summary {summary}", r)

    r = run(["--json", "--history"], c.top, c.state)
    entries, summary = objects(r)
    expect(summary["action"] == "history" and summary["journals"] == len(entries) == 2, f"history {summary}", r)
    # Newest first: the undo, then the run it undid.
    second, first = entries
    expect(first["event"] == "journal" and first["path"] == journal and first["done"] == 4 and
           first["failed"] == 0 and first["undone"] is True and first["finished"] is True and
           first["kind"] == "run" and first["state"] == "done" and first["next_redo"] is False and
           first["undo_of"] is None and first["cwd"] == c.top and "*" in first["command"],
           f"history of the run {first}", r)
    expect(second["undo_of"] == journal and second["undone"] is False and second["kind"] == "undo" and
           second["next_redo"] is True, f"history of the undo {second}", r)

    with open(os.path.join(c.state, "zarn", "0000000099.journal"), "wb") as f:
        f.write(b"not a journal\n")
    r = run(["--json", "--history"], c.top, c.state)
    entries, summary = objects(r)
    bad = [e for e in entries if e["path"].endswith("0000000099.journal")]
    expect(len(bad) == 1 and bad[0].get("error") == "not a zarn journal" and bad[0].get("line") == 1, f"{entries}", r)


def check_permission(root):
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        sys.stdout.write("skipped the permission case: needs root and setpriv to run as another user\n")
        return
    c = Case(root, "denied")
    os.chmod(c.state, 0o777)
    make(c.top, "LOCKED.TXT")
    r = run(["--json", "*"], c.top, c.state, unprivileged=True)
    changes, summary = objects(r)
    expect(changes == [{"event": "rename_failed", "kind": "file", "old": c.path("LOCKED.TXT"),
                        "new": c.path("locked.txt"), "error": "Permission denied"}], f"{changes}", r)
    expect(summary["failed"] == 1 and summary["journal"] is None, f"{summary}", r)
    r = run(["--verbose", "*"], c.top, c.state, unprivileged=True)
    expect(r.stderr.decode().splitlines()[1:] == [f"zarn: {c.path('LOCKED.TXT')}: Permission denied"],
           "the reason after --verbose", r)


def main():
    global ZARN
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ZARN = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as root:
        # An unprivileged run must reach the tree.
        os.chmod(root, 0o755)
        c, journal = check_renames(root)
        check_order_with_workers(root)
        check_in_the_way(root)
        check_long_names(root)
        check_bytes(root)
        check_undo_and_history(c, journal)
        check_permission(root)
    sys.stdout.write("ok\n")


if __name__ == "__main__":
    main()
