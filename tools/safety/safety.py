#!/usr/bin/env python3
"""Data-safety checks for zarn on generated trees.

A seeded generator builds, beside each other, a target tree full of awkward
entries (names that collide in letter case, dot files, ':', spaces, '!',
bytes from 0x80, empty directories, symbolic links of every kind, hard
links, read-only entries, long paths up to the system's limit, .LONGNAME
attributes) and a sentinel tree that the target's links point into.  zarn
runs in the target with an option set; afterwards the checker compares the
trees with what they held before:

  - the same entries (matched by inode) with the same contents, link texts,
    modes and counts; every new name is a permitted form of its old one
    (only letter case, the option set's case, or the fixed long name);
  - attributes changed only in letter case, and only where converted;
  - the sentinel tree exactly as it was (nothing reached through a link);
  - no temporary name left behind;
  - as many "(Unable to change!)" lines as the summary's failure figure,
    nothing else on standard error, the names changed as the summary counts
    them, and exit status 0.

The kill test builds a plain tree of mostly upper-case names, kills a
converting run with SIGKILL at a random point (each time on a fresh copy),
and checks that every entry is under its old or its new name and nothing
else, or under a temporary name of a case change cut in two; the run after
each kill must put those back and finish the job.  With --exfat or --ntfs
the tree lies on an image of a file system that ignores case (as root),
where a case-only change goes through a temporary name.

Usage:
  safety.py check --zarn BIN [--seed S] [--size N] [--sets a,b,...]
                  [--unprivileged] [--dir D]
  safety.py kill  --zarn BIN [--seed S] [--size N] [--kills K] [--exfat|--ntfs] [--dir D]
  safety.py tree  --dir D [--seed S] [--size N]
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

LONGNAME = b"user..LONGNAME"
PATH_MAX = 4096          # with the terminator
TEMP_PREFIX = b".zarn-"  # temporary names of the case-changing rename
NOBODY = 65534


# ---- Names ------------------------------------------------------------------

def lower(name):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in name)


def upper(name):
    return bytes(c - 32 if 97 <= c <= 122 else c for c in name)


BAD_FOR_HPFS = set(range(1, 0x20)) | set(range(0x80, 0x100)) | set(b'"*/:<>?\\|')


def fix_long_name(text):
    return bytes(ord("!") if c in BAD_FOR_HPFS else c for c in text)


def long_name_value(text):
    """A .LONGNAME value: type 0xFFFD, the text's length, the text."""
    return b"\xfd\xff" + len(text).to_bytes(2, "little") + text


def long_name_text(value):
    """The long name a value gives, or None when it is not used."""
    if value is None or len(value) <= 4:
        return None
    text = value[4:].split(b"\0", 1)[0]
    return text if len(text) <= 255 else None


# ---- The generator ------------------------------------------------------------

LETTERS_UP = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
ODD = [b" ", b"!", b":", b"-", b"_", b"~", b"\x80", b"\xc4", b"\xe9", b"\xff", b"\xc3\x84",
       b"\\", b"*", b"?", b"["]


class Generator:
    def __init__(self, root, seed):
        self.root = root
        self.rng = random.Random(seed)
        self.target = os.path.join(root, b"target")
        self.sentinel = os.path.join(root, b"sentinel")
        self.readonly = []   # set read-only at the end, deepest first

    def random_name(self):
        rng = self.rng
        n = rng.randint(1, 12)
        chars = []
        for _ in range(n):
            r = rng.random()
            if r < 0.75:
                chars.append(bytes([rng.choice(LETTERS_UP)]))
            elif r < 0.85:
                chars.append(bytes([rng.choice(b"0123456789")]))
            else:
                chars.append(rng.choice(ODD))
        body = b"".join(chars)
        ext = b""
        if rng.random() < 0.7:
            ext = b"." + bytes(rng.choice(LETTERS_UP) for _ in range(rng.randint(1, 3)))
        if rng.random() < 0.05:
            body = b"." + body
        name = body + ext
        style = rng.random()
        if style < 0.15:
            name = lower(name)
        elif style < 0.3:
            name = bytes(c ^ 32 if (65 <= c <= 90 or 97 <= c <= 122) and rng.random() < 0.5 else c
                         for c in name)
        return name

    def content(self):
        return self.rng.randbytes(self.rng.randint(0, 64))

    def file(self, path, data=None, long_name=None):
        with open(path, "wb") as f:
            f.write(self.content() if data is None else data)
        if long_name is not None:
            os.setxattr(path, LONGNAME, long_name, follow_symlinks=False)

    def random_long_name(self, name):
        """Mostly a case variant of the name with characters that HPFS
        refuses; sometimes a value meant to break things."""
        rng = self.rng
        r = rng.random()
        if r < 0.06:
            return rng.choice([b"\xfd\xff", b"\xfd\xff\x01\x00", long_name_value(b""),
                               long_name_value(b"."), long_name_value(b".."),
                               long_name_value(b"A" * 300), long_name_value(b"DIR/../X"),
                               long_name_value(b"ZERO\0AFTER.TXT")])
        text = bytes(c ^ 32 if 97 <= c <= 122 and rng.random() < 0.5 else c for c in upper(name))
        if rng.random() < 0.5:
            text = text.replace(b"_", b":").replace(b"-", b"*") + rng.choice(
                [b"", b" LONG", b"?", b"/X", b"<>|", b"\"Q\"", b"\xe4"])
        return long_name_value(text[:255])

    def random_tree(self, top, count, depth):
        """count entries below top, in directories up to depth levels."""
        rng = self.rng
        dirs = [top]
        made = 0
        while made < count:
            parent = rng.choice(dirs)
            name = self.random_name()
            path = os.path.join(parent, name)
            if os.path.lexists(path):
                continue
            r = rng.random()
            level = parent[len(top):].count(b"/")
            if r < 0.15 and level < depth:
                os.mkdir(path)
                dirs.append(path)
                if rng.random() < 0.1:
                    os.setxattr(path, LONGNAME, self.random_long_name(name))
            else:
                self.file(path, long_name=self.random_long_name(name) if rng.random() < 0.3 else None)
                # A case variant beside it now and then.
                if rng.random() < 0.1:
                    variant = lower(name) if rng.random() < 0.5 else name.swapcase()
                    if not os.path.lexists(os.path.join(parent, variant)):
                        self.file(os.path.join(parent, variant))
                        made += 1
                if rng.random() < 0.03:
                    self.readonly.append(path)
            made += 1
        return dirs

    def deep_chain(self, top):
        """Directories down to a file whose absolute path is exactly the
        longest a path can be; the chain passes 259 bytes on its way."""
        path = top
        level = 0
        while len(path) + 1 + 200 + 1 + 20 < PATH_MAX - 1:
            path = os.path.join(path, b"LEVEL%03d" % level + b"D" * 192)
            level += 1
        os.makedirs(path)
        rest = PATH_MAX - 1 - len(path) - 1
        name = b"DEEPEST" + b"X" * (rest - len(b"DEEPEST.TXT")) + b".TXT"
        self.file(os.path.join(path, name))
        return os.path.join(path, name)

    def build(self, size):
        t, s = self.target, self.sentinel
        os.makedirs(t)
        os.makedirs(s)
        rel = lambda *p: os.path.join(t, *p)

        # The sentinel: what the links point into, attributes included.
        self.file(os.path.join(s, b"FILE.TXT"), long_name=long_name_value(b"SENTINEL FILE.TXT"))
        os.makedirs(os.path.join(s, b"DIR", b"SUB"))
        self.file(os.path.join(s, b"DIR", b"INSIDE.TXT"), long_name=long_name_value(b"INSIDE.TXT"))
        self.file(os.path.join(s, b"DIR", b"SUB", b"DEEP.DOC"))
        os.setxattr(os.path.join(s, b"DIR"), LONGNAME, long_name_value(b"SENTINEL DIR"))

        # Names that collide in letter case, files and directories.
        os.mkdir(rel(b"CASE"))
        for n in (b"README.TXT", b"readme.txt", b"ReadMe.txt", b"NOTES.DOC", b"Notes.DOC"):
            self.file(rel(b"CASE", n), long_name=long_name_value(b"README.TXT"))
        for n in (b"DOCS", b"docs", b"Docs"):
            os.mkdir(rel(b"CASE", n))
            self.file(rel(b"CASE", n, b"IN " + n + b".TXT"))

        # Dot files, odd bytes, the longest names.
        os.mkdir(rel(b".DOTDIR"))
        for n in (b".PROFILE", b".hidden.TXT", b"..TWO", b"A:B.TXT", b"MY FILE.TXT",
                  b"HELLO!WORLD.TXT", b"\xc4PFEL.TXT", b"CAF\xc9.DOC", b"\xc3\x84RGER.TXT",
                  b"123.456", b"READ.ME.NOW", b"X" * 251 + b".TXT", b"Y" * 255,
                  b"A\\B.TXT", b"..\\..\\UP.TXT", b"STAR*.TXT", b"Q?.TXT", b"[AB].TXT"):
            self.file(rel(b".DOTDIR", n))
        os.mkdir(rel(b".DOTDIR", b"BACK\\SLASH.DIR"))
        self.file(rel(b".DOTDIR", b"BACK\\SLASH.DIR", b"INSIDE.TXT"))
        self.file(rel(b".DOTDIR", b"LONG ONE.TXT"),
                  long_name=long_name_value(b"A Long: Name/With*Bad?Chars\xe9.txt"))

        # Empty directories.
        for n in (b"EMPTY", b"empty.d", b"EMPTY.DIR"):
            os.mkdir(rel(n))

        # Symbolic links: to the sentinel's file and directory, dangling,
        # loops, and one to a directory of the tree.
        os.mkdir(rel(b"LINKS"))
        os.symlink(b"../../sentinel/FILE.TXT", rel(b"LINKS", b"TO FILE.TXT"))
        os.symlink(b"../../sentinel/DIR", rel(b"LINKS", b"TODIR"))
        os.symlink(self.sentinel, rel(b"LINKS", b"ABSDIR"))
        os.symlink(b"NOWHERE.TXT", rel(b"LINKS", b"DANGLING.LNK"))
        os.symlink(b"LOOP", rel(b"LINKS", b"LOOP"))
        os.symlink(b"LOOPB", rel(b"LINKS", b"LOOPA"))
        os.symlink(b"LOOPA", rel(b"LINKS", b"LOOPB"))
        os.symlink(b"../CASE", rel(b"LINKS", b"CASELINK"))

        # Hard links, in one directory and across two.
        os.mkdir(rel(b"HARD"))
        self.file(rel(b"HARD", b"ORIGINAL.TXT"), long_name=long_name_value(b"SAME.TXT"))
        os.link(rel(b"HARD", b"ORIGINAL.TXT"), rel(b"HARD", b"SECOND.TXT"))
        os.link(rel(b"HARD", b"ORIGINAL.TXT"), rel(b"CASE", b"THIRD.TXT"))

        # A fifo is an entry too.
        os.mkfifo(rel(b"HARD", b"PIPE.FIFO"))

        # Read-only files and directories.
        os.makedirs(rel(b"RO", b"LOCKED"))
        self.file(rel(b"RO", b"LOCKED", b"INSIDE.TXT"), long_name=long_name_value(b"INSIDE.TXT"))
        self.file(rel(b"RO", b"FIXED.TXT"), long_name=long_name_value(b"FIXED.TXT"))
        self.readonly += [rel(b"RO", b"FIXED.TXT"), rel(b"RO", b"LOCKED")]

        self.deep_chain(rel(b"DEEP"))
        self.random_tree(t, size, 4)
        self.random_tree(s, max(size // 10, 5), 2)

        for path in reversed(self.readonly):
            mode = os.lstat(path).st_mode
            os.chmod(path, stat.S_IMODE(mode) & ~0o222)


def make_tree(root, seed, size):
    Generator(root, seed).build(size)


# ---- Snapshots ----------------------------------------------------------------

def describe(path, st):
    """What an entry holds, apart from its name."""
    if stat.S_ISLNK(st.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            return ("file", hashlib.sha256(f.read()).hexdigest())
    if stat.S_ISDIR(st.st_mode):
        return ("dir", None)
    return ("other", stat.S_IFMT(st.st_mode))


def read_long_name(path):
    try:
        return os.getxattr(path, LONGNAME, follow_symlinks=False)
    except OSError:
        return None


def snapshot(top):
    """Every entry below top: (parent inode, inode, name, what, mode, value),
    and the relative path of each, for messages."""
    entries = []
    stack = [top]
    while stack:
        d = stack.pop()
        parent = os.lstat(d).st_ino
        for name in os.listdir(d):
            path = os.path.join(d, name)
            st = os.lstat(path)
            what = describe(path, st)
            entries.append({"parent": parent, "ino": st.st_ino, "name": name, "what": what,
                            "mode": st.st_mode, "value": read_long_name(path),
                            "path": os.path.relpath(path, top)})
            if what[0] == "dir":
                stack.append(path)
    return entries


def plain_snapshot(top):
    """The sentinel as a comparable whole."""
    return sorted((e["path"], e["ino"], e["what"], e["mode"], e["value"]) for e in snapshot(top))


# ---- Option sets ----------------------------------------------------------------

# name: (arguments, kinds whose names may change, form of a changed name,
#        how .LONGNAME values may change)
OPTION_SETS = {
    "lower_all":      (["-a", "-r"], "fd", "lower", "none"),
    "lower_force":    (["-a", "-r", "-f"], "fd", "lower", "none"),
    "upper":          (["-u", "-r"], "f", "upper", "none"),
    "more_mixed":     (["-mm", "-r"], "f", "case", "none"),
    "dirs":           (["-d", "-r"], "d", "lower", "none"),
    "long_and_real":  (["-L+", "-r"], "f", "lower", "lower"),
    "long_replace":   (["-L!", "-r"], "f", "long", "none"),
    "long_replace_all": (["-L!", "-a", "-r"], "fd", "long", "none"),
    "check":          (["-c", "-a", "-r"], "", "none", "none"),
    "absolute":       (["-a", "-r"], "fd", "lower", "none"),
}

# Sets run from inside the sentinel with the target as an absolute path.
FROM_SENTINEL = {"absolute"}


def kind_letter(entry):
    return "d" if entry["what"][0] == "dir" else "f"


def name_allowed(old, new, entry, kinds, form):
    if new == old:
        return True
    if kind_letter(entry) not in kinds:
        return False
    if form == "lower":
        return new == lower(old)
    if form == "upper":
        return new == upper(old)
    if form == "case":
        return lower(new) == lower(old)
    if form == "long":
        text = long_name_text(entry["value"])
        # A '\\' is a byte of the name like any other: the whole name is
        # replaced.
        return text is not None and new == fix_long_name(text)
    return False


def value_allowed(before, after, entry, kinds, how):
    if after == before:
        return True
    if how != "lower" or kind_letter(entry) not in kinds or before is None or after is None:
        return False
    text = long_name_text(before)
    if text is None or len(after) != len(before) or after[:4] != before[:4]:
        return False
    return after[4:] == lower(text) + b"\0" * (len(before) - 4 - len(text))


# ---- The checker ----------------------------------------------------------------

class Failure(Exception):
    pass


def match_entries(before, after, kinds, form, how):
    """Pairs the entries of both snapshots; returns (names changed, values
    changed).  Raises Failure on anything that is not permitted."""
    problems = []
    if len(before) != len(after):
        problems.append("entry count %d became %d" % (len(before), len(after)))
    key = lambda e: (e["what"], e["mode"])
    if sorted(map(key, before), key=repr) != sorted(map(key, after), key=repr):
        problems.append("contents, link texts, kinds or modes differ")

    groups = {}
    for side, entries in (("old", before), ("new", after)):
        for e in entries:
            groups.setdefault((e["parent"], e["ino"]), {"old": [], "new": []})[side].append(e)
    renamed = 0
    changed_values = set()   # inodes: hard links share one attribute
    for group in groups.values():
        olds, news = list(group["old"]), list(group["new"])
        if len(olds) != len(news):
            problems.append("entries %r became %r" % ([e["path"] for e in olds],
                                                     [e["path"] for e in news]))
            continue
        # Unchanged names first, then any permitted pairing.
        for n in list(news):
            same = [o for o in olds if o["name"] == n["name"]]
            if same:
                olds.remove(same[0])
                news.remove(n)
                if not value_allowed(same[0]["value"], n["value"], same[0], kinds, how):
                    problems.append("attribute of %r changed: %r -> %r"
                                    % (n["path"], same[0]["value"], n["value"]))
                if same[0]["value"] != n["value"]:
                    changed_values.add(n["ino"])
        for n in news:
            fit = [o for o in olds if name_allowed(o["name"], n["name"], o, kinds, form)]
            if not fit:
                problems.append("%r is no permitted new name of %r"
                                % (n["path"], [o["path"] for o in olds]))
                continue
            olds.remove(fit[0])
            renamed += 1
            if not value_allowed(fit[0]["value"], n["value"], fit[0], kinds, how):
                problems.append("attribute of %r changed" % n["path"])
            if fit[0]["value"] != n["value"]:
                changed_values.add(n["ino"])
            if n["name"].startswith(TEMP_PREFIX):
                problems.append("temporary name left: %r" % n["path"])
    if problems:
        raise Failure("\n".join(problems[:20]))
    return renamed, len(changed_values)


def chown_tree(top, uid):
    for d, dirs, files in os.walk(top):
        os.lchown(d, uid, uid)
        for n in dirs + files:
            os.lchown(os.path.join(d, n), uid, uid)


def zarn_env(state):
    """The environment of a run: its journals go to state, never to a home."""
    return {"PATH": "/usr/local/bin:/usr/bin:/bin", "LC_ALL": "C",
            "XDG_STATE_HOME": os.fsdecode(state)}


def run_zarn(zarn, args, cwd, unprivileged, state):
    cmd = [zarn] + args
    if unprivileged:
        cmd = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"] + cmd
    env = zarn_env(state)
    return subprocess.run(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def check_output(result, renamed, values, option_set):
    args, kinds, form, how = OPTION_SETS[option_set]
    problems = []
    if result.returncode != 0:
        problems.append("exit status %d" % result.returncode)
    failure_lines = result.stderr.count(b" => (Unable to change!)\n")
    other = [l for l in result.stderr.split(b"\n") if l and not l.endswith(b"(Unable to change!)")]
    if other:
        problems.append("unexpected on standard error: %r" % other[:5])
    m = re.search(rb"\x07 Unable to change (\d+) name\(s\)!\n", result.stdout)
    figure = int(m.group(1)) if m else 0
    if failure_lines != figure:
        problems.append("%d failure lines, summary says %d" % (failure_lines, figure))
    m = re.search(rb"\n TOTAL (\d+) name\(s\)", result.stdout)
    total = int(m.group(1)) if m else 0
    if form == "none":
        pass
    elif form == "long":
        if renamed > total:
            problems.append("%d names changed, summary says %d" % (renamed, total))
    elif renamed + values != total:
        problems.append("%d names and %d attributes changed, summary says %d"
                        % (renamed, values, total))
    if problems:
        raise Failure("\n".join(problems))
    return figure


def user_xattrs_work(root):
    probe = os.path.join(root, b"probe")
    open(probe, "wb").close()
    try:
        os.setxattr(probe, LONGNAME, b"x")
        return True
    except OSError:
        return False
    finally:
        os.unlink(probe)


class Skip(Exception):
    pass


def check_once(zarn, root, seed, size, option_set, unprivileged):
    args, kinds, form, how = OPTION_SETS[option_set]
    if not user_xattrs_work(root):
        raise Skip("the file system of %s keeps no user attributes" % os.fsdecode(root))
    make_tree(root, seed, size)
    target = os.path.join(root, b"target")
    sentinel = os.path.join(root, b"sentinel")
    state = os.path.join(root, b"state")
    os.mkdir(state, 0o700)
    if unprivileged:
        chown_tree(root, NOBODY)
    before = snapshot(target)
    sentinel_before = plain_snapshot(sentinel)
    if option_set in FROM_SENTINEL:
        result = run_zarn(zarn, args + [os.fsdecode(target) + "/*"], sentinel, unprivileged, state)
    else:
        result = run_zarn(zarn, args + ["*"], target, unprivileged, state)
    after = snapshot(target)
    try:
        if plain_snapshot(sentinel) != sentinel_before:
            raise Failure("the sentinel tree changed")
        renamed, values = match_entries(before, after, kinds, form, how)
        failures = check_output(result, renamed, values, option_set)
        # The longest path was reached: its file is converted where files
        # are lowered.
        deepest = [e for e in after if e["name"].lower().startswith(b"deepest")]
        if form == "lower" and "f" in kinds and not unprivileged and \
                not deepest[0]["name"].startswith(b"deepest"):
            raise Failure("the file at the longest path was not converted")
        if form == "none" and (renamed or values):
            raise Failure("check mode changed %d names and %d attributes" % (renamed, values))
        if form != "none" and renamed == 0:
            raise Failure("nothing was renamed")
    except Failure as e:
        raise Failure("seed %d, %s%s:\n%s\n--- stdout tail:\n%s\n--- stderr tail:\n%s" % (
            seed, option_set, " (unprivileged)" if unprivileged else "", e,
            result.stdout[-1500:].decode("latin-1"), result.stderr[-1500:].decode("latin-1")))
    return renamed, values, failures


def remove_tree(root):
    # Read-only directories must be opened up before their contents go.
    for d, dirs, files in os.walk(root):
        for n in dirs:
            p = os.path.join(d, n)
            if not os.path.islink(p):
                os.chmod(p, 0o755)
    shutil.rmtree(root)


def command_check(opts):
    sets = opts.sets.split(",") if opts.sets else list(OPTION_SETS)
    failed = 0
    for option_set in sets:
        root = tempfile.mkdtemp(prefix="zarn-safety-", dir=opts.dir).encode()
        os.chmod(root, 0o755)
        try:
            renamed, values, failures = check_once(opts.zarn, root, opts.seed, opts.size,
                                                   option_set, opts.unprivileged)
            print("ok   %-17s seed %d: %d renamed, %d attributes changed, %d failures"
                  % (option_set, opts.seed, renamed, values, failures))
        except Failure as e:
            failed += 1
            print("FAIL " + str(e))
        except Skip as e:
            print("skip %-17s %s" % (option_set, e))
        finally:
            if not opts.keep:
                remove_tree(root)
    return 1 if failed else 0


# ---- The kill test --------------------------------------------------------------

def kill_tree(root, seed, size):
    """A plain tree of about size entries, 100 per directory, most of them
    upper-case (so that nearly every entry is renamed)."""
    rng = random.Random(seed)
    target = os.path.join(root, b"target")
    os.makedirs(target)
    dirs = [target]
    for made in range(size):
        if made % 100 == 99:
            parent = rng.choice(dirs[-30:])
            path = os.path.join(parent, b"DIR%05d" % made)
            os.mkdir(path)
            dirs.append(path)
            continue
        name = b"FILE%05d.%s" % (made, rng.choice([b"TXT", b"DOC", b"DAT"]))
        if rng.random() < 0.1:
            name = lower(name)
        with open(os.path.join(dirs[-1], name), "wb") as f:
            f.write(b"%d" % made)
    return target


def upper_left(entries):
    return sum(1 for e in entries if e["name"] != lower(e["name"]))


def run_and_kill(zarn, target, lines, pause, state, args):
    """Starts a converting run, waits until it has reported lines changes
    (its output comes in blocks, so it is somewhat further on) and pause
    seconds more, then kills it.  Returns whether it was still running."""
    p = subprocess.Popen([zarn] + args + ["*"], cwd=target, env=zarn_env(state),
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    seen = 0
    while seen < lines:
        line = p.stdout.readline()
        if not line:
            break
        seen += b" => " in line
    time.sleep(pause)
    p.send_signal(signal.SIGKILL)
    p.stdout.close()
    return p.wait() == -signal.SIGKILL


def paths_by_case_key(top):
    """Every entry below top by its relative path in lower case (unique on
    the kill test's tree): its path as it is, and the file's content."""
    found = {}
    for d, dirs, files in os.walk(top):
        for n in dirs + files:
            path = os.path.join(d, n)
            rel = os.path.relpath(path, top)
            content = None
            if n in files:
                with open(path, "rb") as f:
                    content = f.read()
            found[lower(rel)] = (rel, content)
    return found


def check_by_path(before, after, temp_allowed=False):
    """The same entries with the same contents, each name old or lower-case:
    for a file system whose inode numbers do not follow a renamed entry.
    With temp_allowed, an entry may instead be under a temporary name (a run
    killed between the two steps of a case change): returns how many are."""
    temps = {}
    if temp_allowed:
        for key in [k for k in after if os.path.basename(k).startswith(TEMP_PREFIX)]:
            temps[key] = after.pop(key)
        missing = set(before) - set(after)
        contents = sorted(c for _, c in temps.values() if c is not None)
        if len(missing) != len(temps) or \
                contents != sorted(before[k][1] for k in missing if before[k][1] is not None):
            raise Failure("temporary names %r do not stand for the missing entries %r"
                          % (sorted(temps)[:5], sorted(missing)[:5]))
        before = {k: v for k, v in before.items() if k not in missing}
    if set(before) != set(after):
        extra = sorted(set(after) - set(before))[:5]
        missing = sorted(set(before) - set(after))[:5]
        raise Failure("entries not under their old or new name: %r; missing: %r" % (extra, missing))
    for key, (rel, content) in before.items():
        now, now_content = after[key]
        if now_content != content:
            raise Failure("%r holds other data" % now)
        for old, new in zip(rel.split(b"/"), now.split(b"/")):
            if new not in (old, lower(old)):
                raise Failure("%r is no permitted new name of %r" % (now, rel))
    return len(temps)


class ExfatMount:
    """An exFAT image mounted through FUSE: a file system that ignores case."""

    name = "exFAT"
    needs = "root, a loop device, FUSE, exfatprogs and exfat-fuse"
    make = 'truncate -s 256M "$0" && mkfs.exfat "$0"'
    mount_command = ["mount", "-o", "loop", "-t", "exfat-fuse"]
    case_args = []

    def __init__(self, root):
        self.image = os.path.join(root, b"x.img")
        self.point = os.path.join(root, b"mnt")
        self.mounted = False

    def mount(self):
        os.mkdir(self.point)
        make = subprocess.run(["sh", "-c", self.make, self.image],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if make.returncode == 0:
            self.mounted = subprocess.run(self.mount_command + [self.image, self.point],
                                          stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0
        return self.mounted

    def unmount(self):
        if self.mounted and subprocess.run(["umount", self.point]).returncode != 0:
            subprocess.run(["umount", "-l", self.point])


class NtfsMount(ExfatMount):
    """An NTFS image through lowntfs-3g with ignore_case: a file system that
    ignores case and takes RENAME_NOREPLACE, so a case change there goes
    through a temporary name."""

    name = "NTFS"
    needs = "root, FUSE and ntfs-3g"
    make = 'truncate -s 256M "$0" && mkntfs -F -Q -q "$0"'
    mount_command = ["lowntfs-3g", "-o", "ignore_case"]
    # It lists every name in lower case, so the runs change names to upper
    # case: every one of them, every run.
    case_args = ["-u"]


def command_kill(opts):
    """Each kill on a fresh copy of the tree, at a random point of the run,
    then one more run, which must finish what the killed one left: every
    entry under its old or its new name, no temporary name left."""
    rng = random.Random(opts.seed)
    for k in range(opts.kills):
        root = tempfile.mkdtemp(prefix="zarn-kill-", dir=opts.dir).encode()
        state = os.path.join(root, b"state")
        os.mkdir(state, 0o700)
        fs = ExfatMount(root) if opts.exfat else NtfsMount(root) if opts.ntfs else None
        try:
            if fs and not fs.mount():
                print("skip the kill test on %s: cannot mount an image (needs %s)"
                      % (fs.name, fs.needs))
                return 0
            target = kill_tree(fs.point if fs else root, opts.seed, opts.size)
            original = snapshot(target)
            original_paths = paths_by_case_key(target)
            case_args = fs.case_args if fs else []
            lines = rng.randint(0, len(original) if case_args else upper_left(original))
            killed = run_and_kill(opts.zarn, target, lines, rng.uniform(0, 0.05), state,
                                  ["-a", "-r"] + case_args)
            now = snapshot(target)
            temps = check_by_path(original_paths, paths_by_case_key(target), temp_allowed=bool(fs))
            if not fs:
                match_entries(original, now, "fd", "lower", "none")
            print("kill %d after %d change lines (%s): every one of %d entries under its old or "
                  "new name, %d under a temporary name; %d still to rename"
                  % (k + 1, lines, "killed" if killed else "had ended", len(original), temps,
                     upper_left(now)))
            result = run_zarn(opts.zarn, ["-a", "-r", "-qq"] + case_args + ["*"], target, False,
                              state)
            now = snapshot(target)
            check_by_path(original_paths, paths_by_case_key(target))
            if not fs:
                match_entries(original, now, "fd", "lower", "none")
            if result.returncode != 0 or upper_left(now):
                raise Failure("the run after the kill: status %d, %d upper-case names left"
                              % (result.returncode, upper_left(now)))
            if result.stderr.count(b" recovered ") != temps:
                raise Failure("%d temporary names, but the next run said: %r"
                              % (temps, result.stderr[-500:]))
            print("ok   the run after kill %d put back %d entries and converted every name left"
                  % (k + 1, temps))
        except Failure as e:
            print("FAIL kill %d: %s" % (k + 1, e))
            return 1
        finally:
            if fs:
                fs.unmount()
            if not opts.keep:
                remove_tree(root)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["check", "kill", "tree"])
    parser.add_argument("--zarn", help="the zarn binary")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", type=int, default=200, help="random entries in the tree")
    parser.add_argument("--sets", help="option sets, comma-separated: " + ",".join(OPTION_SETS))
    parser.add_argument("--unprivileged", action="store_true",
                        help="run zarn as uid %d on a tree it owns (needs root)" % NOBODY)
    parser.add_argument("--kills", type=int, default=5)
    parser.add_argument("--exfat", action="store_true",
                        help="kill test on an exFAT image, which ignores case (needs root)")
    parser.add_argument("--ntfs", action="store_true",
                        help="kill test on an NTFS image through lowntfs-3g -o ignore_case, which "
                             "ignores case and renames through a temporary name (needs root)")
    parser.add_argument("--dir", help="where the trees are made (default: the temporary dir)")
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    opts = parser.parse_args()
    if opts.command == "tree":
        make_tree(os.fsencode(opts.dir), opts.seed, opts.size)
        return 0
    if not opts.zarn:
        parser.error("--zarn is needed")
    opts.zarn = os.path.abspath(opts.zarn)
    return command_check(opts) if opts.command == "check" else command_kill(opts)


if __name__ == "__main__":
    sys.exit(main())
