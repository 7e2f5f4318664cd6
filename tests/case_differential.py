#!/usr/bin/env python3
"""zarn's case rule against Python's own case mappings.

Every letter with case of the Basic Multilingual Plane and of the Deseret
block is made a name of its own, each in a folder of its own (so that no two
new names can meet), and a real run of zarn in C.UTF-8 converts the tree
with -u, -l and -m.  Each new name must be what Python's str.upper,
str.lower and str.title give for the letter, except that İ lowers to i, as
Turkish writes it.  A name that Python would keep must be kept.

Usage: case_differential.py ZARN.  Exit status 0 when every name agrees,
1 with the differences listed, 77 (skipped) without C.UTF-8.
"""
import os
import subprocess
import sys
import tempfile
import unicodedata

DESERET = range(0x10400, 0x10450)

# The run's exceptions to Python's mappings.
TURKISH = {("-l", "\u0130"): "i"}

# Code points whose mappings Python's Unicode data and zarn's differ on
# only because one is of a later version; none so far.
VERSION_SKIPS = {}


def letters():
    """Every character that a case mapping of Python changes."""
    for cp in list(range(0x10000)) + list(DESERET):
        if 0xD800 <= cp < 0xE000:
            continue
        c = chr(cp)
        if c in "/\0":
            continue
        if c.upper() != c or c.lower() != c or c.title() != c:
            yield c


def expected(switch, c):
    if (switch, c) in TURKISH:
        return TURKISH[(switch, c)]
    return {"-u": c.upper, "-l": c.lower, "-m": c.title}[switch]()


def run(zarn, switch, chars):
    """The names the run leaves, in the order of chars."""
    with tempfile.TemporaryDirectory(prefix="zarn-case-") as top:
        for i, c in enumerate(chars):
            os.mkdir(os.path.join(top, str(i)))
            open(os.path.join(top, str(i), c), "w").close()
        env = dict(os.environ, LC_ALL="C.UTF-8")
        result = subprocess.run([zarn, switch, "-r", "-q", "*"], cwd=top, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            sys.exit("zarn %s ended with %d: %s" % (switch, result.returncode,
                                                    result.stderr.decode(errors="replace")))
        return [os.listdir(os.path.join(top, str(i))) for i in range(len(chars))]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    zarn = sys.argv[1]
    probe = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True)
    if not any(n.lower() in ("c.utf-8", "c.utf8") for n in probe.stdout.split()):
        print("no C.UTF-8 locale here")
        return 77
    chars = [c for c in letters() if ord(c) not in VERSION_SKIPS]
    differences = []
    for switch in ("-u", "-l", "-m"):
        for c, names in zip(chars, run(zarn, switch, chars)):
            want = expected(switch, c)
            got = names[0] if len(names) == 1 else repr(names)
            if got != want:
                differences.append("%s U+%04X %s: zarn %r, expected %r" %
                                   (switch, ord(c), unicodedata.name(c, "?"), got, want))
    print("%d letters (Unicode %s), %d differences" %
          (len(chars), unicodedata.unidata_version, len(differences)))
    for line in differences[:50]:
        print(line)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
