#!/usr/bin/env python3
"""--confirm on a pseudo-terminal and --edit with editor scripts.

Usage: confirm_check.py ZARN terminal|edit

terminal: the plan is shown and the question asked on the terminal; yes,
no, end of input and Ctrl-C at the question; the tree changed between the
question and the answer; a plan longer than the terminal goes through
$PAGER; no terminal at all.  edit: the plan edited by scripts (a line
dropped, letter case changed, a name changed beyond case, a name holding a
line feed, a failing editor, an emptied plan), and a run killed while it
carries out an edited plan, recovered by the next run.  Exits 0 when all
hold, 1 on the first failure.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ZARN = ""
QUESTION = b"[y/N] "


def fail(message, detail=""):
    sys.stdout.write(f"FAIL: {message}\n{detail}\n")
    sys.exit(1)


def make_tree(root, names):
    os.makedirs(root, exist_ok=True)
    for name in names:
        with open(os.path.join(root, name), "w") as f:
            f.write(name)


def line(old, new=None):
    """A change line of the report, or a failure line when new is None."""
    padded = " " + old + " " * (max(0, 18 - len(old)) + 1) + " => "
    return padded + (new if new is not None else "(Unable to change!)")


def listing(root):
    return sorted(os.listdir(root))


def base_env(work, **extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "TERM": "dumb",
           "XDG_STATE_HOME": os.path.join(work, "state"), "TMPDIR": os.path.join(work, "tmp")}
    os.makedirs(env["TMPDIR"], exist_ok=True)
    os.makedirs(env["XDG_STATE_HOME"], exist_ok=True)
    env.update(extra)
    return env


def journals(work):
    folder = os.path.join(work, "state", "zarn")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def with_terminal(slave, rows):
    """A child's set-up: a session of its own whose controlling terminal is
    the pseudo-terminal, rows high."""
    def setup():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    return setup


def ask_run(args, cwd, env, answer, rows=24, before_answer=None):
    """zarn args with its terminal on a pseudo-terminal; standard output and
    error on pipes.  Waits for the question, calls before_answer, types
    answer.  Returns (terminal text, out, err, status)."""
    master, slave = pty.openpty()
    child = subprocess.Popen([ZARN] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=cwd, env=env,
                             preexec_fn=with_terminal(slave, rows), pass_fds=(slave,))
    os.close(slave)
    shown = b""
    deadline = time.time() + 30
    while QUESTION not in shown:
        ready, _, _ = select.select([master], [], [], max(0.1, deadline - time.time()))
        if not ready or time.time() > deadline:
            child.kill()
            fail(f"{args}: no question on the terminal", shown.decode("utf-8", "replace"))
        try:
            chunk = os.read(master, 4096)
        except OSError:
            chunk = b""
        if not chunk:
            child.kill()
            fail(f"{args}: the terminal closed before the question", shown.decode("utf-8", "replace"))
        shown += chunk
    if before_answer:
        before_answer()
    os.write(master, answer)
    out, err = child.communicate(timeout=30)
    os.close(master)
    return shown.decode("utf-8", "replace"), out.decode("utf-8", "replace"), err.decode("utf-8", "replace"), child.returncode


def expect(condition, message, detail=""):
    if not condition:
        fail(message, detail)


def terminal_tests(work):
    # Answers: yes renames; no, the end of input and Ctrl-C rename nothing
    # and journal nothing.
    cases = [
        (b"y\n", 0, ["notes.txt", "readme.txt"], 1),
        (b" YES \n", 0, ["notes.txt", "readme.txt"], 1),
        (b"n\n", 0, ["NOTES.TXT", "README.TXT"], 0),
        (b"\n", 0, ["NOTES.TXT", "README.TXT"], 0),
        (b"\x04", 0, ["NOTES.TXT", "README.TXT"], 0),
        (b"\x03", 128 + signal.SIGINT, ["NOTES.TXT", "README.TXT"], 0),
    ]
    for i, (answer, status, names, journal_count) in enumerate(cases):
        case = os.path.join(work, f"answer{i}")
        tree = os.path.join(case, "tree")
        make_tree(tree, ["README.TXT", "NOTES.TXT"])
        shown, out, err, got = ask_run(["--confirm", "*"], tree, base_env(case), answer)
        detail = f"answer {answer!r}\n--- out ---\n{out}\n--- err ---\n{err}"
        expect(got == status, f"answer {answer!r}: status {got}, not {status}", detail)
        expect(listing(tree) == names, f"answer {answer!r}: the folder holds {listing(tree)}", detail)
        expect(len(journals(case)) == journal_count, f"answer {answer!r}: journals {journals(case)}", detail)
        # The plan is check mode's report, shown before the question.
        expect(line("README.TXT", "readme.txt") in out and "can be converted. (check/debug mode)" in out,
               f"answer {answer!r}: the plan is not shown", detail)
        if answer == b"y\n":
            expect(out.count(line("README.TXT", "readme.txt")) == 2 and
                   "TOTAL 2 name(s) have been converted." in out,
                   "yes: the run's report and summary do not follow the plan", detail)
        if status:
            expect("interrupted by SIGINT" in err, "Ctrl-C: no line says the run was interrupted", detail)

    # The tree changed between the question and the answer: an entry
    # replaced by another of the same name, one removed, a planned new name
    # taken, a new entry; only the entry left as planned is renamed.
    case = os.path.join(work, "changed")
    tree = os.path.join(case, "tree")
    make_tree(tree, ["KEPT.TXT", "REPLACED.TXT", "REMOVED.TXT", "TAKEN.TXT"])

    def change():
        # The new REPLACED.TXT is made before the old one goes, so that it
        # cannot get the old one's inode number.
        make_tree(tree, ["replacing", "NEW.TXT", "taken.txt"])
        os.replace(os.path.join(tree, "replacing"), os.path.join(tree, "REPLACED.TXT"))
        os.unlink(os.path.join(tree, "REMOVED.TXT"))

    shown, out, err, got = ask_run(["--confirm", "*"], tree, base_env(case), b"y\n", before_answer=change)
    detail = f"--- out ---\n{out}\n--- err ---\n{err}"
    expect(got == 0, f"changed tree: status {got}", detail)
    expected = ["NEW.TXT", "REPLACED.TXT", "TAKEN.TXT", "kept.txt", "taken.txt"]
    expect(listing(tree) == expected, f"changed tree: the folder holds {listing(tree)}, not {expected}", detail)
    for name in ("REPLACED.TXT", "REMOVED.TXT", "TAKEN.TXT"):
        expect(line(name) in err, f"changed tree: no failure line for {name}", detail)
    expect("NEW.TXT" not in out + err, "changed tree: an entry made after the plan is in the report", detail)
    expect("TOTAL 1 name(s) have been converted." in out and "Unable to change 3 name(s)!" in out,
           "changed tree: the summary does not count one rename and three failures", detail)

    # A plan longer than the terminal goes through the pager.
    case = os.path.join(work, "paged")
    tree = os.path.join(case, "tree")
    make_tree(tree, [f"FILE{n:02}.TXT" for n in range(20)])
    paged = os.path.join(case, "paged.txt")
    pager = os.path.join(case, "pager.sh")
    with open(pager, "w") as f:
        f.write(f"#!/bin/sh\ncat > '{paged}'\n")
    os.chmod(pager, 0o755)
    shown, out, err, got = ask_run(["--confirm", "*"], tree, base_env(case, PAGER=pager), b"n\n", rows=10)
    with open(paged) as f:
        through = f.read()
    detail = f"--- paged ---\n{through}\n--- out ---\n{out}"
    expect(line("FILE19.TXT", "file19.txt") in through and "can be converted." in through,
           "a plan longer than the terminal does not go through the pager", detail)
    expect("FILE19.TXT" not in out, "a paged plan is also on standard output", detail)
    expect(got == 0 and listing(tree)[0] == "FILE00.TXT", "paged plan answered no: something renamed", detail)

    # No terminal to ask on: error 1, nothing read or renamed.
    case = os.path.join(work, "noterminal")
    tree = os.path.join(case, "tree")
    make_tree(tree, ["README.TXT"])
    r = subprocess.run([ZARN, "--confirm", "*"], cwd=tree, env=base_env(case), stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, start_new_session=True, timeout=30)
    expect(r.returncode == 1 and "--confirm asks on the terminal, and there is none" in r.stderr,
           f"no terminal: status {r.returncode}", r.stderr)
    expect(listing(tree) == ["README.TXT"] and not journals(case), "no terminal: something renamed or journalled")

    # --no-confirm takes back a --confirm of the option variable.
    r = subprocess.run([ZARN, "--no-confirm", "*"], cwd=tree, env=base_env(case, ZARNOPT="--confirm"),
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, start_new_session=True, timeout=30)
    expect(r.returncode == 0 and listing(tree) == ["readme.txt"], "--no-confirm does not cancel --confirm", r.stderr)
    print("confirm on a terminal: yes, no, end of input, Ctrl-C, a changed tree, the pager, no terminal")


EDITOR_SCRIPT = r'''#!/usr/bin/env python3
import os, re, shutil, sys
path = sys.argv[-1]
text = open(path, encoding="utf-8", errors="surrogateescape").read()
for pair in os.environ.get("SWAP", "").split(";"):
    if pair:
        old, new = pair.split("=")
        text = text.replace(old, new)
if os.environ.get("EMPTY"):
    text = ""
open(path, "w", encoding="utf-8", errors="surrogateescape").write(text)
shutil.copy(path, os.environ["SEEN"])
'''


def edit_run(case, tree, args, editor, **extra):
    env = base_env(case, EDITOR=editor, SEEN=os.path.join(case, "seen.txt"), **extra)
    r = subprocess.run([ZARN, "--edit"] + args, cwd=tree, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, start_new_session=True, timeout=60)
    return r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace"), r.returncode


def line_number(case, text):
    with open(os.path.join(case, "seen.txt"), encoding="utf-8", errors="replace") as f:
        for n, line in enumerate(f, 1):
            if text in line:
                return n
    return 0


def edit_tests(work):
    script = os.path.join(work, "editor.py")
    with open(script, "w") as f:
        f.write(EDITOR_SCRIPT)
    os.chmod(script, 0o755)
    # editor, its environment, the tree, the options, then what must hold:
    # status, the folder afterwards, and a text standard error must hold.
    cases = [
        ("drop a line", "sed -i '/B\\.TXT/d'", {}, ["A.TXT", "B.TXT"], ["*"], 0, ["B.TXT", "a.txt"], ""),
        ("change case", script, {"SWAP": "-> Iphone\\x20Manual.Txt=-> iPhone\\x20manual.txt;"
                                          "-> Mcdonald.Txt=-> McDonald.txt"},
         ["IPHONE MANUAL.TXT", "MCDONALD.TXT"], ["-mm", "*"], 0, ["McDonald.txt", "iPhone manual.txt"], ""),
        ("beyond case", script, {"SWAP": "-> b.txt=-> c.txt"}, ["A.TXT", "B.TXT"], ["*"], 1, ["A.TXT", "B.TXT"],
         "line {} of the plan gives a new name that differs from the old one beyond letter case"),
        ("unplanned", script, {"SWAP": "B.TXT ->=Z.TXT ->"}, ["A.TXT", "B.TXT"], ["*"], 1, ["A.TXT", "B.TXT"],
         "line {} of the plan names no planned rename"),
        ("twice", script, {"SWAP": "A.TXT -> a.txt=A.TXT -> a.txt\nA.TXT -> A.txt"}, ["A.TXT", "B.TXT"], ["*"], 1,
         ["A.TXT", "B.TXT"], "line {} of the plan names a rename a second time"),
        ("line feed", script, {"SWAP": "-> a\\x0ab.txt=-> a\\x0aB.txt"}, ["A\nB.TXT"], ["*"], 0, ["a\nB.txt"], ""),
        ("failing editor", "false", {}, ["A.TXT"], ["*"], 1, ["A.TXT"], "the editor ended with status 1"),
        ("emptied plan", script, {"EMPTY": "1"}, ["A.TXT"], ["*"], 0, ["A.TXT"], ""),
        # An entry replaced while the plan was edited is left alone, and -v
        # says why after its failure line.
        ("replaced verbose", "rm -f B.TXT; touch B.TXT; true", {}, ["A.TXT", "B.TXT"], ["-v", "*"], 0,
         ["B.TXT", "a.txt"], "/B.TXT: another entry than the one planned is there now"),
    ]
    for name, editor, extra, names, args, status, after, err_text in cases:
        case = os.path.join(work, name.replace(" ", "_"))
        tree = os.path.join(case, "tree")
        make_tree(tree, names)
        out, err, got = edit_run(case, tree, args, editor, **extra)
        detail = f"--- out ---\n{out}\n--- err ---\n{err}"
        expect(got == status, f"{name}: status {got}, not {status}", detail)
        expect(listing(tree) == after, f"{name}: the folder holds {listing(tree)}, not {after}", detail)
        if "{}" in err_text:
            # The line the refusal names is the line the editor changed.
            changed = extra["SWAP"].split("=")[1].split("\n")[-1]
            err_text = err_text.format(line_number(case, changed))
        expect(err_text in err, f"{name}: standard error does not say {err_text!r}", detail)
        expect(not os.listdir(os.path.join(case, "tmp")), f"{name}: the plan's file is left behind", detail)
        if status != 0 or name == "emptied plan":
            expect(not journals(case), f"{name}: a journal is kept though nothing was renamed", detail)
        if name == "emptied plan":
            expect("No rename is left in the plan: nothing is renamed." in out, "emptied plan: no line says so", detail)
        if name == "line feed":
            expect(line_number(case, "A\\x0aB.TXT -> a\\x0aB.txt") > 0, "a line feed is not escaped in the plan")
        if name == "change case":
            expect(line("IPHONE MANUAL.TXT", "iPhone manual.txt") in out, "change case: the report shows another name",
                   detail)

    # A plan carried out as edited, unchanged, reports as a run without a
    # plan does, at every quiet level: below a renamed directory, with a
    # rename that fails on a name taken, and with directories of no change.
    for quiet in ([], ["-q"], ["-qq"]):
        reports = []
        for extra in ([], ["--edit"]):
            case = os.path.join(work, "same_report" + "".join(quiet) + "".join(extra))
            tree = os.path.join(work, "same_report_tree")
            make_tree(os.path.join(tree, "SUB", "DEEP"), ["Y.TXT", "SP ACE.TXT"])
            make_tree(os.path.join(tree, "SUB"), ["X.TXT"])
            make_tree(os.path.join(tree, "EMPTY", "NONE"), [])
            make_tree(tree, ["A.TXT", "a.txt", "B.TXT", "mixed.Txt"])
            env = base_env(case, EDITOR="true")
            r = subprocess.run([ZARN] + extra + quiet + ["-a", "-r", "*"], cwd=tree, env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True, timeout=60)
            reports.append((r.returncode, r.stdout, r.stderr))
            subprocess.run(["rm", "-rf", tree], check=True)
        expect(reports[0] == reports[1], f"{quiet}: the report of a carried-out plan is not a run's",
               f"--- run ---\n{reports[0]}\n--- plan ---\n{reports[1]}")

    # A run killed while it carries out a plan: the next run recovers its
    # journal, and undo puts back every name it changed.
    case = os.path.join(work, "killed")
    tree = os.path.join(case, "tree")
    names = [f"F{n:05}.TXT" for n in range(4000)]
    make_tree(tree, names)
    env = base_env(case, EDITOR="true")
    child = subprocess.Popen([ZARN, "--edit", "-qq", "--jobs=1", "*"], cwd=tree, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    deadline = time.time() + 30
    # Killed once the journal says a step is done, while the run goes on.
    def steps_done():
        for name in journals(case):
            with open(os.path.join(case, "state", "zarn", name), "rb") as f:
                if b"\nok " in f.read():
                    return True
        return False
    while not steps_done() and child.poll() is None and time.time() < deadline:
        time.sleep(0.001)
    child.kill()
    child.wait()
    after = listing(tree)
    expect(len(after) == len(names) and all(n.upper() in names for n in after),
           "killed: an entry is lost or left under another name", str(after[:10]))
    r = subprocess.run([ZARN, "-qq", "NOTHING-MATCHES"], cwd=tree, env=env, capture_output=True, text=True,
                       timeout=60)
    r = subprocess.run([ZARN, "-qq", "--undo"], cwd=tree, env=env, capture_output=True, text=True, timeout=60)
    expect(r.returncode == 0 and listing(tree) == names, "killed: undo does not put back every name",
           r.stderr + str(listing(tree)[:10]))
    print("edit: a line dropped, case changed, refusals with line numbers, a line feed, a failing editor, "
          "an emptied plan, the report of a run, a killed run recovered")


def main():
    global ZARN
    if len(sys.argv) != 3 or sys.argv[2] not in ("terminal", "edit"):
        sys.exit(__doc__)
    ZARN = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        (terminal_tests if sys.argv[2] == "terminal" else edit_tests)(work)


main()
