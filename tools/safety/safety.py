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

The stop test sends SIGINT, SIGTERM or SIGHUP at a random point of a
converting run (each time on a fresh copy): the run must end with status
128 + the signal, its summary must count the names renamed, every change it
reports must be on disk, and every entry must be under its old or its new
name, none under a temporary name; with --exfat on an image of exFAT.

With --jobs N every run of zarn that converts (and the run after each
kill) is given --jobs=N: the same checks hold for a run with N workers.

Usage:
  safety.py check --zarn BIN [--seed S] [--size N] [--sets a,b,...]
                  [--unprivileged] [--dir D] [--jobs N]
  safety.py kill  --zarn BIN [--seed S] [--size N] [--kills K] [--exfat|--ntfs] [--dir D]
                  [--jobs N]
  safety.py stop  --zarn BIN [--seed S] [--size N] [--kills K] [--exfat] [--dir D] [--jobs N]
  safety.py tree  --dir D [--seed S] [--size N]
"""

import argparse
import contextlib
import fcntl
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

class Caps:
    """What the file system under a tree can hold.  The generator leaves out
    what it cannot (links, attributes, names it refuses), so that the same
    seeded tree, less those, can be tried on every file system."""

    def __init__(self, xattrs=True, links=True, utf8_names=False, refused=b"", case_blind=False,
                 stable_inodes=True):
        self.xattrs = xattrs              # user..LONGNAME can be written
        self.links = links                # symbolic links, hard links, fifos
        self.utf8_names = utf8_names      # names must be valid UTF-8 (kept as UTF-16)
        self.refused = set(refused)       # bytes no name may hold
        self.case_blind = case_blind      # names that differ only in case are one
        self.stable_inodes = stable_inodes  # an entry keeps its inode number when renamed

    def fit(self, name):
        """The name made acceptable: bytes of another code page read as
        Latin-1 (so the name stays non-ASCII), refused bytes as '_'."""
        if self.utf8_names:
            try:
                name.decode("utf-8")
            except UnicodeDecodeError:
                name = name.decode("latin-1").encode("utf-8")
        if self.refused:
            name = bytes(ord("_") if c in self.refused else c for c in name)
        return name


LOCAL = Caps()

LETTERS_UP = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
ODD = [b" ", b"!", b":", b"-", b"_", b"~", b"\x80", b"\xc4", b"\xe9", b"\xff", b"\xc3\x84",
       b"\\", b"*", b"?", b"["]


class Generator:
    def __init__(self, root, seed, caps=LOCAL):
        self.root = root
        self.rng = random.Random(seed)
        self.caps = caps
        self.target = os.path.join(root, b"target")
        self.sentinel = os.path.join(root, b"sentinel")
        self.readonly = []   # set read-only at the end, deepest first
        self.taken = set()   # on a case-blind file system: every path made, in lower case

    def fit(self, path):
        """path with each component below the root fitted to the file
        system; None when a case-blind file system holds it already."""
        if self.caps is LOCAL:
            return path
        rel = os.path.relpath(path, self.root)
        path = os.path.join(self.root, *[self.caps.fit(c) for c in rel.split(b"/")])
        if self.caps.case_blind:
            if lower(path) in self.taken:
                return None
            self.taken.add(lower(path))
        return path

    def mkdir(self, path):
        path = self.fit(path)
        if path is not None:
            os.makedirs(path, exist_ok=True)
        return path

    def set_long_name(self, path, value):
        if self.caps.xattrs and path is not None:
            os.setxattr(path, LONGNAME, value, follow_symlinks=False)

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
        data = self.content() if data is None else data
        path = self.fit(path)
        if path is None:
            return None
        with open(path, "wb") as f:
            f.write(data)
        if long_name is not None:
            self.set_long_name(path, long_name)
        return path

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
                made_path = self.mkdir(path)
                if made_path is not None:
                    dirs.append(made_path)
                if rng.random() < 0.1:
                    self.set_long_name(made_path, self.random_long_name(name))
            else:
                made_path = self.file(path, long_name=self.random_long_name(name)
                                      if rng.random() < 0.3 else None)
                # A case variant beside it now and then.
                if rng.random() < 0.1:
                    variant = lower(name) if rng.random() < 0.5 else name.swapcase()
                    if not os.path.lexists(os.path.join(parent, variant)):
                        self.file(os.path.join(parent, variant))
                        made += 1
                if rng.random() < 0.03 and made_path is not None:
                    self.readonly.append(made_path)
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
        self.mkdir(path)
        rest = PATH_MAX - 1 - len(path) - 1
        name = b"DEEPEST" + b"X" * (rest - len(b"DEEPEST.TXT")) + b".TXT"
        return self.file(os.path.join(path, name))

    def links(self, rel):
        """Symbolic links of every kind, hard links and a fifo."""
        t, s = self.target, self.sentinel
        # Symbolic links: to the sentinel's file and directory, dangling,
        # loops, and one to a directory of the tree.
        self.mkdir(rel(b"LINKS"))
        os.symlink(b"../../sentinel/FILE.TXT", rel(b"LINKS", b"TO FILE.TXT"))
        os.symlink(b"../../sentinel/DIR", rel(b"LINKS", b"TODIR"))
        os.symlink(s, rel(b"LINKS", b"ABSDIR"))
        os.symlink(b"NOWHERE.TXT", rel(b"LINKS", b"DANGLING.LNK"))
        os.symlink(b"LOOP", rel(b"LINKS", b"LOOP"))
        os.symlink(b"LOOPB", rel(b"LINKS", b"LOOPA"))
        os.symlink(b"LOOPA", rel(b"LINKS", b"LOOPB"))
        os.symlink(b"../CASE", rel(b"LINKS", b"CASELINK"))

        # Hard links, in one directory and across two.
        self.mkdir(rel(b"HARD"))
        self.file(rel(b"HARD", b"ORIGINAL.TXT"), long_name=long_name_value(b"SAME.TXT"))
        os.link(rel(b"HARD", b"ORIGINAL.TXT"), rel(b"HARD", b"SECOND.TXT"))
        os.link(rel(b"HARD", b"ORIGINAL.TXT"), rel(b"CASE", b"THIRD.TXT"))

        # A fifo is an entry too.
        os.mkfifo(rel(b"HARD", b"PIPE.FIFO"))

    def build(self, size):
        t, s = self.target, self.sentinel
        os.makedirs(t)
        os.makedirs(s)
        rel = lambda *p: os.path.join(t, *p)

        # The sentinel: what the links point into, attributes included.
        self.file(os.path.join(s, b"FILE.TXT"), long_name=long_name_value(b"SENTINEL FILE.TXT"))
        self.mkdir(os.path.join(s, b"DIR"))
        self.mkdir(os.path.join(s, b"DIR", b"SUB"))
        self.file(os.path.join(s, b"DIR", b"INSIDE.TXT"), long_name=long_name_value(b"INSIDE.TXT"))
        self.file(os.path.join(s, b"DIR", b"SUB", b"DEEP.DOC"))
        self.set_long_name(os.path.join(s, b"DIR"), long_name_value(b"SENTINEL DIR"))

        # Names that collide in letter case, files and directories (on a
        # file system that ignores case, the first of each only).
        self.mkdir(rel(b"CASE"))
        for n in (b"README.TXT", b"readme.txt", b"ReadMe.txt", b"NOTES.DOC", b"Notes.DOC"):
            self.file(rel(b"CASE", n), long_name=long_name_value(b"README.TXT"))
        for n in (b"DOCS", b"docs", b"Docs"):
            if self.mkdir(rel(b"CASE", n)) is not None:
                self.file(rel(b"CASE", n, b"IN " + n + b".TXT"))

        # Dot files, odd bytes, the longest names.
        self.mkdir(rel(b".DOTDIR"))
        for n in (b".PROFILE", b".hidden.TXT", b"..TWO", b"A:B.TXT", b"MY FILE.TXT",
                  b"HELLO!WORLD.TXT", b"\xc4PFEL.TXT", b"CAF\xc9.DOC", b"\xc3\x84RGER.TXT",
                  b"123.456", b"READ.ME.NOW", b"X" * 251 + b".TXT", b"Y" * 255,
                  b"A\\B.TXT", b"..\\..\\UP.TXT", b"STAR*.TXT", b"Q?.TXT", b"[AB].TXT"):
            self.file(rel(b".DOTDIR", n))
        if self.mkdir(rel(b".DOTDIR", b"BACK\\SLASH.DIR")) is not None:
            self.file(rel(b".DOTDIR", b"BACK\\SLASH.DIR", b"INSIDE.TXT"))
        self.file(rel(b".DOTDIR", b"LONG ONE.TXT"),
                  long_name=long_name_value(b"A Long: Name/With*Bad?Chars\xe9.txt"))

        # Empty directories.
        for n in (b"EMPTY", b"empty.d", b"EMPTY.DIR"):
            self.mkdir(rel(n))

        if self.caps.links:
            self.links(rel)

        # Read-only files and directories.
        self.mkdir(rel(b"RO"))
        self.mkdir(rel(b"RO", b"LOCKED"))
        self.file(rel(b"RO", b"LOCKED", b"INSIDE.TXT"), long_name=long_name_value(b"INSIDE.TXT"))
        self.file(rel(b"RO", b"FIXED.TXT"), long_name=long_name_value(b"FIXED.TXT"))
        self.readonly += [rel(b"RO", b"FIXED.TXT"), rel(b"RO", b"LOCKED")]

        self.deep_chain(rel(b"DEEP"))
        self.random_tree(t, size, 4)
        self.random_tree(s, max(size // 10, 5), 2)

        for path in reversed(self.readonly):
            mode = os.lstat(path).st_mode
            os.chmod(path, stat.S_IMODE(mode) & ~0o222)


def make_tree(root, seed, size, caps=LOCAL):
    Generator(root, seed, caps).build(size)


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


def snapshot(top, by_path=False):
    """Every entry below top: (parent inode, inode, name, what, mode, value),
    and the relative path of each, for messages.  With by_path, for a file
    system that ignores case and renumbers an entry it renames, the path in
    lower case stands for the inode number."""
    entries = []
    stack = [top]
    ident = lambda path, st: lower(os.path.relpath(path, top)) if by_path else st.st_ino
    while stack:
        d = stack.pop()
        parent = ident(d, os.lstat(d))
        for name in os.listdir(d):
            path = os.path.join(d, name)
            st = os.lstat(path)
            what = describe(path, st)
            entries.append({"parent": parent, "ino": ident(path, st), "name": name, "what": what,
                            "mode": st.st_mode, "value": read_long_name(path),
                            "path": os.path.relpath(path, top)})
            if what[0] == "dir":
                stack.append(path)
    return entries


def plain_snapshot(top, by_path=False):
    """The sentinel as a comparable whole."""
    return sorted((e["path"], e["ino"], e["what"], e["mode"], e["value"])
                  for e in snapshot(top, by_path))


def path_snapshot(top):
    """Every entry below top by its path: what it holds and its value."""
    return sorted((e["path"], e["what"], e["value"]) for e in snapshot(top))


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


def name_allowed(old, new, entry, kinds, form, seen=None):
    """Whether new is a permitted new name of old; seen gives the name as
    zarn was shown it, where a driver lists another case than is kept."""
    if new == old:
        return True
    if seen:
        old = seen(old)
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


def match_entries(before, after, kinds, form, how, seen=None):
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
            fit = [o for o in olds if name_allowed(o["name"], n["name"], o, kinds, form, seen)]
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


BROKEN_LINK = re.compile(rb"^zarn: (.*) -> .* (would )?no longer resolves?$")
BROKEN_COUNT = re.compile(rb"^zarn: (\d+) links? (would )?no longer resolves?; --fix-links rewrites such links$")


def other_stderr_lines(stderr, problems):
    """The lines of standard error that are neither failure lines nor the
    links the run broke (or a check run says it would); each link a run
    names must lead nowhere now, and the count line must count them."""
    other, named = [], 0
    count = None
    for line in stderr.split(b"\n"):
        if not line or line.endswith(b"(Unable to change!)"):
            continue
        m = BROKEN_LINK.match(line)
        if m:
            named += 1
            path = m.group(1)
            # A name shown in quoted form is not checked on disk, nor what
            # a check run foresees.
            if not m.group(2) and os.path.lexists(path) and (not os.path.islink(path) or os.path.exists(path)):
                problems.append("named as broken but still resolves: %r" % path)
            continue
        m = BROKEN_COUNT.match(line)
        if m and count is None:
            count = int(m.group(1))
            continue
        other.append(line)
    if named != (count or 0):
        problems.append("%d broken links named, count line says %r" % (named, count))
    return other


def check_output(result, renamed, values, option_set, shows_stored_case=True):
    args, kinds, form, how = OPTION_SETS[option_set]
    problems = []
    if result.returncode != 0:
        problems.append("exit status %d" % result.returncode)
    failure_lines = result.stderr.count(b" => (Unable to change!)\n")
    other = other_stderr_lines(result.stderr, problems)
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
    elif not shows_stored_case:
        # The view lists names in another case than they are kept: a
        # change may give the name it had.
        if renamed + values > total:
            problems.append("%d names and %d attributes changed, summary says %d"
                            % (renamed, values, total))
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


def needs_xattrs(option_set):
    args, kinds, form, how = OPTION_SETS[option_set]
    return how != "none" or form == "long"


class Skip(Exception):
    pass


# ---- Where a tree lies ----------------------------------------------------------

class Place:
    """Where trees are made and checked (the store) and where zarn runs on
    them (the view).  Here both are one folder of the local file system; the
    file-system matrix has places where the view is another mount of the
    same files: sshfs over a local folder, NTFS through lowntfs-3g with
    ignore_case (the store is the same image through plain ntfs-3g, which
    shows names as they are kept), a read-only bind mount."""

    caps = LOCAL
    shows_stored_case = True   # the view lists names in the case they are kept
    store_while_running = True  # the store can be read while zarn runs on the view
    seen = None                # a name as the view lists it, where that is another case
    keep = False               # keep the trees, to look at them
    run_args = ()              # given to every converting run besides its option set

    def __init__(self, folder=None, state=None):
        self.folder = folder   # where trees are made; None: the temporary dir
        self.state = state     # the journals' folder; None: one beside each tree

    def new_root(self, prefix="zarn-safety-"):
        folder = self.folder and os.fsdecode(self.folder)
        root = tempfile.mkdtemp(prefix=prefix, dir=folder).encode()
        os.chmod(root, 0o755)
        return root

    def view(self, path):
        """path of the store as zarn sees it."""
        return path

    def store(self, path):
        """path as zarn sees it, in the store."""
        return path

    @contextlib.contextmanager
    def running(self):
        """The view mounted, for the time zarn runs."""
        yield

    def state_for(self, root):
        if self.state:
            return self.state
        state = os.path.join(root, b"state")
        os.mkdir(state, 0o700)
        return state


# ---- The report ------------------------------------------------------------------

def report_name(text):
    """A name as the report writes it, back to its bytes."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i:i + 1]
        nxt = text[i + 1:i + 2]
        if c == b"\\" and nxt == b"\\":
            out += b"\\"
            i += 2
        elif c == b"\\" and nxt in (b"n", b"r", b"t"):
            out += {b"n": b"\n", b"r": b"\r", b"t": b"\t"}[nxt]
            i += 2
        elif c == b"\\" and re.fullmatch(rb"x[0-9a-f]{2}", text[i + 1:i + 4]):
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out += c
            i += 1
    return bytes(out)


def report_changes(stdout, undo=False):
    """The changes a report names, in its order: (directory, old, new), each
    name without the '/' that marks a directory.  The report of an undo
    heads each directory with its path alone."""
    changes = []
    folder = None
    lines = stdout.split(b"\n")
    for i, line in enumerate(lines):
        if line.startswith(b"/") and i > 0 and lines[i - 1] == b"":
            # "/DIR/*" opens a directory; "/DIR/SUB/" heads the line of SUB itself.
            line = report_name(line)
            if line.endswith(b"/*"):
                folder = line[:-1]
            elif not undo and i + 1 < len(lines) and re.match(rb" .*/ *=> ", lines[i + 1]):
                folder = os.path.dirname(line.rstrip(b"/")) + b"/"
            else:
                folder = line
            continue
        m = re.match(rb" (.*?) *=> (.*)$", line)
        if m and not line.startswith(b" .LONGNAME:") and folder is not None and m.group(2) != b"(Unable to change!)":
            changes.append((folder, report_name(m.group(1)).rstrip(b"/"),
                            report_name(m.group(2)).rstrip(b"/")))
    return changes


def failure_names(stderr):
    return {report_name(m.group(1)).rstrip(b"/")
            for m in re.finditer(rb"^ (.*?) *=> \(Unable to change!\)$", stderr, re.M)}


def check_reported_on_disk(stdout, place, undo=False):
    """Every change the report names is on disk: the entry under its new
    name, spelt as reported, also where the view lists another case.
    Returns how many changes were named."""
    changes = report_changes(stdout, undo)
    problems = []
    for i, (folder, old, new) in enumerate(changes):
        path = os.path.join(folder, new)
        # Directories renamed later in the run (an undo renames a directory
        # after its contents) carry the entry along.
        for later, lold, lnew in changes[i + 1:]:
            was = os.path.join(later, lold) + b"/"
            if (path + b"/").startswith(was):
                path = os.path.join(later, lnew) + path[len(was) - 1:]
        path = place.store(path)
        parent, name = os.path.split(path)
        try:
            present = name in os.listdir(parent)
        except OSError:
            present = False
        if not present:
            problems.append("reported %r => %r, but %r is not on disk" % (old, new, path))
    if problems:
        raise Failure("\n".join(problems[:10]))
    return len(changes)


def mixed_case(name):
    return any(65 <= c <= 90 for c in name) and any(97 <= c <= 122 for c in name)


def check_collisions(after, stderr, option_set):
    """An entry left beside another that holds its converted name (a
    collision) is a failure line.  Only for names the option set surely
    converts: of one case, or any with -f."""
    args, kinds, form, how = OPTION_SETS[option_set]
    if form not in ("lower", "upper"):
        return 0
    convert = lower if form == "lower" else upper
    failed = failure_names(stderr)
    names = {}
    for e in after:
        names.setdefault(e["parent"], set()).add(e["name"])
    problems = []
    collisions = 0
    for e in after:
        new = convert(e["name"])
        if new == e["name"] or kind_letter(e) not in kinds or new not in names[e["parent"]]:
            continue
        if mixed_case(e["name"]) and "-f" not in args:
            continue
        collisions += 1
        if e["name"] not in failed:
            problems.append("%r collides with %r, but no failure line names it"
                            % (e["path"], new))
    if problems:
        raise Failure("\n".join(problems[:10]))
    return collisions


def check_once(zarn, root, seed, size, option_set, unprivileged, place=Place()):
    args, kinds, form, how = OPTION_SETS[option_set]
    caps = place.caps
    make_tree(root, seed, size, caps)
    target = os.path.join(root, b"target")
    sentinel = os.path.join(root, b"sentinel")
    state = place.state_for(root)
    if unprivileged:
        chown_tree(root, NOBODY)
    by_path = not caps.stable_inodes
    before = snapshot(target, by_path)
    sentinel_before = plain_snapshot(sentinel, by_path)
    with place.running():
        if option_set in FROM_SENTINEL:
            result = run_zarn(zarn, args + list(place.run_args) +
                              [os.fsdecode(place.view(target)) + "/*"],
                              place.view(sentinel), unprivileged, state)
        else:
            result = run_zarn(zarn, args + list(place.run_args) + ["*"], place.view(target),
                              unprivileged, state)
    after = snapshot(target, by_path)
    try:
        if plain_snapshot(sentinel, by_path) != sentinel_before:
            raise Failure("the sentinel tree changed")
        renamed, values = match_entries(before, after, kinds, form, how, place.seen)
        failures = check_output(result, renamed, values, option_set, place.shows_stored_case)
        if form != "none":
            check_reported_on_disk(result.stdout, place)
        check_collisions(after, result.stderr, option_set)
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


def command_check(opts, place=None):
    """Every option set on a fresh tree each; prints a line per set and
    returns 1 when any failed.  Only the sets that need user attributes are
    skipped where the file system keeps none."""
    if place is None:
        place = Place(opts.dir, opts.state)
        place.keep = opts.keep
        place.run_args = jobs_args(opts)
        probe = place.new_root()
        if not user_xattrs_work(probe):
            place.caps = Caps(xattrs=False)
        os.rmdir(probe)
    sets = opts.sets.split(",") if opts.sets else list(OPTION_SETS)
    failed = 0
    for option_set in sets:
        if needs_xattrs(option_set) and not place.caps.xattrs:
            print("skip %-17s the file system of %s keeps no user attributes"
                  % (option_set, place.folder or tempfile.gettempdir()))
            continue
        root = place.new_root()
        try:
            renamed, values, failures = check_once(opts.zarn, root, opts.seed, opts.size,
                                                   option_set, opts.unprivileged, place)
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
    seconds more, then kills it.  Returns whether it was still running.
    The pipe holds one page, so that a fast run on a small tree waits for
    the reader instead of ending before the kill."""
    out, into = os.pipe()
    try:
        fcntl.fcntl(into, fcntl.F_SETPIPE_SZ, 4096)
    except (AttributeError, OSError):
        pass
    p = subprocess.Popen([zarn] + args + ["*"], cwd=target, env=zarn_env(state),
                         stdin=subprocess.DEVNULL, stdout=into, stderr=subprocess.DEVNULL)
    os.close(into)
    stdout = os.fdopen(out, "rb")
    seen = 0
    while seen < lines:
        line = stdout.readline()
        if not line:
            break
        seen += b" => " in line
    time.sleep(pause)
    p.send_signal(signal.SIGKILL)
    stdout.close()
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
    held = {}
    if temp_allowed:
        for key in [k for k in after if os.path.basename(k).startswith(TEMP_PREFIX)]:
            temps[key] = after.pop(key)
        # A folder under a temporary name holds its entries below it.
        for key in [k for k in after if any(k.startswith(t + b"/") for t in temps)]:
            held[key] = after.pop(key)
        held.update(temps)
        missing = set(before) - set(after)
        contents = sorted(c for _, c in held.values() if c is not None)
        if len(missing) != len(held) or \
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


def kill_once(zarn, place, seed, size, rng, k, case_args=(), temp_allowed=False):
    """One kill at a random point of a converting run on a fresh tree of
    place, then one more run, which must finish what the killed one left:
    every entry under its old or its new name, no temporary name left.
    With temp_allowed (a file system that ignores case), the kill may leave
    entries under temporary names, which the next run must put back.
    Prints a line per step; raises Failure."""
    case_args = list(case_args)
    run_args = case_args + list(place.run_args)
    root = place.new_root(prefix="zarn-kill-")
    state = place.state_for(root)
    try:
        target = kill_tree(root, seed, size)
        with place.running():
            view = place.view(target)
            # Read the store where it can be: a FUSE mount may renumber entries.
            look = target if place.store_while_running else view
            original = snapshot(look)
            original_paths = paths_by_case_key(look)
            # A kill at the last few lines would find the run ended: the
            # pipe and the output buffer hold some lines.
            left = len(original) if case_args else upper_left(original)
            lines = rng.randint(0, max(left - 300, 0))
            killed = run_and_kill(zarn, view, lines, rng.uniform(0, 0.05), state,
                                  ["-a", "-r"] + run_args)
            now = snapshot(look)
            temps = check_by_path(original_paths, paths_by_case_key(look), temp_allowed)
            if not temp_allowed:
                match_entries(original, now, "fd", "lower", "none")
            print("kill %d after %d change lines (%s): every one of %d entries under its old or "
                  "new name, %d under a temporary name; %d still to rename"
                  % (k + 1, lines, "killed" if killed else "had ended", len(original), temps,
                     upper_left(now)))
            result = run_zarn(zarn, ["-a", "-r", "-qq"] + run_args + ["*"], view, False, state)
            now = snapshot(look)
            check_by_path(original_paths, paths_by_case_key(look))
            if not temp_allowed:
                match_entries(original, now, "fd", "lower", "none")
            if result.returncode != 0 or upper_left(now):
                raise Failure("the run after the kill: status %d, %d upper-case names left"
                              % (result.returncode, upper_left(now)))
            if result.stderr.count(b" recovered ") != temps:
                raise Failure("%d temporary names, but the next run said: %r"
                              % (temps, result.stderr[-500:]))
        print("ok   the run after kill %d put back %d entries and converted every name left"
              % (k + 1, temps))
        return temps
    finally:
        if not place.keep:
            remove_tree(root)


def stop_once(zarn, place, seed, size, rng, k, sig):
    """One stop signal at a random point of a converting run on a fresh tree
    of place (after 1 to 30,000 bytes of its report).  Prints a line;
    raises Failure."""
    root = place.new_root(prefix="zarn-stop-")
    state = place.state_for(root)
    try:
        target = kill_tree(root, seed, size)
        original = paths_by_case_key(target)
        p = subprocess.Popen([zarn, "-a", "-r"] + list(place.run_args) + ["*"], cwd=target,
                             env=zarn_env(state), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out = p.stdout.read(rng.choice([1, 2000, 8192, 30000]))
        p.send_signal(sig)
        out += p.stdout.read()
        err = p.stderr.read()
        status = p.wait()
        name = signal.Signals(sig).name
        problems = []
        # A run that ended before the signal came is a whole run.
        if status == 0 and err == b"":
            name = "no signal (had ended)"
        elif status != 128 + sig or err != b"zarn: interrupted by %s\n" % name.encode():
            problems.append("status %d, standard error %r" % (status, err[-300:]))
        now = paths_by_case_key(target)
        check_by_path(original, dict(now))
        renamed = sum(1 for key, (rel, _) in now.items()
                      if os.path.basename(rel) != os.path.basename(original[key][0]))
        reported = check_reported_on_disk(out, place)
        m = re.search(rb"\n TOTAL (\d+) name\(s\)", out)
        total = int(m.group(1)) if m else -1
        if reported != renamed or total != renamed:
            problems.append("%d names renamed, %d change lines, the summary says %d"
                            % (renamed, reported, total))
        if problems:
            raise Failure("stop %d (%s): %s" % (k + 1, name, "; ".join(problems)))
        print("ok   stop %d (%s): %d of %d entries renamed, each with its change line"
              % (k + 1, name, renamed, len(original)))
    finally:
        if not place.keep:
            remove_tree(root)


@contextlib.contextmanager
def fresh_place(opts, prefix, fs_kind, what):
    """A fresh folder for one stop or kill (with fs_kind, a fresh image of
    it mounted there) with its own state folder unless --state gives one;
    the place, or None when the image cannot be mounted (said as a skip of
    what).  Unmounted and removed afterwards."""
    mount_root = tempfile.mkdtemp(prefix=prefix, dir=opts.dir).encode()
    fs = fs_kind(mount_root) if fs_kind else None
    try:
        if fs and not fs.mount():
            print("skip the %s test on %s: cannot mount an image (needs %s)"
                  % (what, fs.name, fs.needs))
            yield None, fs
            return
        state = opts.state
        if not state:
            state = os.path.join(mount_root, b"state")
            os.mkdir(state, 0o700)
        place = Place(fs.point if fs else mount_root, state)
        place.keep = opts.keep
        place.run_args = jobs_args(opts)
        yield place, fs
    finally:
        if fs:
            fs.unmount()
        if not opts.keep:
            remove_tree(mount_root)


def command_stop(opts):
    """Each stop on a fresh copy of the tree (with --exfat on a fresh image),
    with SIGINT, SIGTERM and SIGHUP in turn."""
    rng = random.Random(opts.seed)
    signals = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
    for k in range(opts.kills):
        with fresh_place(opts, "zarn-stop-", ExfatMount if opts.exfat else None, "stop") as (place, _):
            if not place:
                return 0
            try:
                stop_once(opts.zarn, place, opts.seed + k, opts.size, rng, k, signals[k % 3])
            except Failure as e:
                print("FAIL " + str(e))
                return 1
    return 0


def command_kill(opts):
    """Each kill on a fresh copy of the tree (with --exfat or --ntfs on a
    fresh image), at a random point of the run."""
    rng = random.Random(opts.seed)
    fs_kind = ExfatMount if opts.exfat else NtfsMount if opts.ntfs else None
    for k in range(opts.kills):
        with fresh_place(opts, "zarn-kill-", fs_kind, "kill") as (place, fs):
            if not place:
                return 0
            try:
                kill_once(opts.zarn, place, opts.seed, opts.size, rng, k,
                          fs.case_args if fs else [], temp_allowed=bool(fs))
            except Failure as e:
                print("FAIL kill %d: %s" % (k + 1, e))
                return 1
    return 0


def jobs_args(opts):
    return ["--jobs=%d" % opts.jobs] if opts.jobs else []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["check", "kill", "stop", "tree"])
    parser.add_argument("--zarn", help="the zarn binary")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", type=int, default=200, help="random entries in the tree")
    parser.add_argument("--sets", help="option sets, comma-separated: " + ",".join(OPTION_SETS))
    parser.add_argument("--unprivileged", action="store_true",
                        help="run zarn as uid %d on a tree it owns (needs root)" % NOBODY)
    parser.add_argument("--kills", type=int, default=5, help="kills (or stop signals) to try")
    parser.add_argument("--exfat", action="store_true",
                        help="kill test on an exFAT image, which ignores case (needs root)")
    parser.add_argument("--ntfs", action="store_true",
                        help="kill test on an NTFS image through lowntfs-3g -o ignore_case, which "
                             "ignores case and renames through a temporary name (needs root)")
    parser.add_argument("--dir", help="where the trees are made (default: the temporary dir)")
    parser.add_argument("--state", help="the journals' folder (default: one beside each tree)")
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    parser.add_argument("--jobs", type=int, help="give every converting run --jobs=N (N workers)")
    opts = parser.parse_args()
    # The longest path is measured from the tree's absolute path.
    opts.dir = opts.dir and os.path.abspath(opts.dir)
    opts.state = opts.state and os.path.abspath(opts.state)
    if opts.command == "tree":
        make_tree(os.fsencode(opts.dir), opts.seed, opts.size)
        return 0
    if not opts.zarn:
        parser.error("--zarn is needed")
    opts.zarn = os.path.abspath(opts.zarn)
    if opts.ntfs and opts.command == "stop":
        parser.error("the stop test reads names as zarn sees them, which NTFS with ignore_case "
                     "shows in another case: use --exfat")
    commands = {"check": command_check, "kill": command_kill, "stop": command_stop}
    return commands[opts.command](opts)


if __name__ == "__main__":
    sys.exit(main())
