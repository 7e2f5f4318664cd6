#!/usr/bin/env python3
"""Build the benchmark tree: a legacy tree of DOS-style names.

The tree has N entries below its top directory, about 100 in every
directory, and three levels of subdirectories.  About 80 % of the names
are all upper case (FILE0001.TXT, DIR001), 10 % all lower case and 10 %
mixed case.  The same N and seed always give the same tree, so a run can
be compared with a fresh copy of it (see check_tree.py).

With --flat the tree is one directory of N files and nothing below it:
the case of a directory far larger than a real one, where what a run does
per name in one listing shows alone.

With --world the names are not ASCII: Greek and Cyrillic stems, some with
Chinese characters after them (which have no case), and Greek, Cyrillic
or ASCII extensions, in the same shares of upper, lower and mixed case.
Run it in a UTF-8 locale; the tree's floor is taken the same way.

Every name in a directory carries the entry's own number, so no two names
of one directory differ only in case: converting the upper-case names can
never collide with a name that is already there.

Usage: gen_tree.py N DIR [--seed S] [--flat] [--world]
Writes DIR (which must not exist) and DIR.json with the tree's figures.
"""

import argparse
import json
import os
import random
import sys

PER_DIR = 100
LEVELS = 3

FILE_STEMS = ["FILE", "DATA", "READ", "MEMO", "LTR_", "RPT-", "INV$", "BAK~",
              "NOTE", "PROG", "TEMP", "SAVE"]
EXTS = ["TXT", "DOC", "DAT", "BAS", "EXE", "COM", "INI", "BAT", "C", "H",
        "BAK", "LST", "1", "001"]
DIR_STEMS = ["DIR", "OLD", "SRC", "ARC", "USR"]

# The non-ASCII names of --world: every stem ends in a letter other than Σ,
# so that its lower-case form is the same whether a word ends there or not.
WORLD_FILE_STEMS = ["ΑΡΧΕΙΟ", "ΕΓΓΡΑΦΟ", "ΣΗΜΕΙΩΣΗ", "ΦΑΚΕΛΟ", "ФАЙЛ", "ДАННЫЕ",
                    "ОТЧЁТ", "ЗАМЕТКА", "ΑΡΧΕΙΟ資料", "ОТЧЁТ報告", "ДАННЫЕ文書",
                    "ΕΙΚΟΝΑ写真"]
WORLD_EXTS = ["ΚΕΙΜ", "ДОК", "ТХТ", "ΔΕΔ", "TXT", "DOC", "資料"]
WORLD_DIR_STEMS = ["ΦΑΚΕΛΟ", "ПАПКА", "ΠΑΛΙΑ", "АРХИВ目录"]


def is_all_upper(name):
    """True when the name holds an ASCII upper-case letter and no lower-case one."""
    return name != name.lower() and name == name.upper()


def fanout_for(n):
    """Subdirectories per directory that keep directories near PER_DIR entries."""
    best, best_err = 1, None
    for f in range(1, 200):
        containers = sum(f ** k for k in range(LEVELS + 1))
        dirs = containers - 1
        if dirs >= n:
            break
        err = abs(n / containers - PER_DIR)
        if best_err is None or err < best_err:
            best, best_err = f, err
    return best


def make_name(rng, index, width, is_dir, world=False):
    """One name with the entry's number in it, in a case drawn 80/10/10."""
    r = rng.random()
    if is_dir:
        base = "%s%0*d" % (rng.choice(WORLD_DIR_STEMS if world else DIR_STEMS), width, index)
        if rng.random() < 0.2:
            base += "." + rng.choice(["ΠΑΛΙΑ", "OLD", "1"] if world else ["OLD", "BAK", "1"])
    else:
        base = "%s%0*d.%s" % (rng.choice(WORLD_FILE_STEMS if world else FILE_STEMS), width, index,
                              rng.choice(WORLD_EXTS if world else EXTS))
    if r < 0.8:
        return base, "upper"
    if r < 0.9:
        return base.lower(), "lower"
    # Mixed forms: a capitalised name, a lower-case extension after an
    # upper-case body, and a capitalised body before an upper-case extension.
    low = base.lower()
    capitalised = low[0].upper() + low[1:]
    style = rng.randrange(3)
    if style == 0 or "." not in base:
        return capitalised, "mixed"
    body, ext = base.rsplit(".", 1)
    if style == 1:
        name = body + "." + ext.lower()
    else:
        name = body[0] + body[1:].lower() + "." + ext
    if name == name.upper() or name == name.lower():   # an extension without letters
        name = capitalised
    return name, "mixed"


def generate(n, top, seed, flat=False, world=False):
    rng = random.Random(seed)
    f = 0 if flat else fanout_for(n)
    containers = []                     # (path, depth, subdirectory count)
    dirs = sum(f ** k for k in range(1, LEVELS + 1))
    files = n - dirs
    n_containers = dirs + 1
    base, extra = divmod(files, n_containers)
    stats = {"n": n, "seed": seed, "fanout": f, "dirs": dirs, "files": files,
             "upper": 0, "lower": 0, "mixed": 0, "name_bytes": 0}

    os.mkdir(top)
    queue = [(top, 0)]
    k = 0
    while queue:
        path, depth = queue.pop()
        nfiles = base + (1 if k < extra else 0)
        k += 1
        nsub = f if depth < LEVELS else 0
        count = nfiles + nsub
        width = max(3, len(str(count)))
        # Subdirectories are spread among the files by their numbers.
        subdir_at = set(rng.sample(range(count), nsub))
        for i in range(count):
            is_dir = i in subdir_at
            name, kind = make_name(rng, i, width if is_dir else max(4, width),
                                   is_dir, world)
            assert kind != "upper" or is_all_upper(name)
            assert kind == "upper" or not is_all_upper(name)
            stats[kind] += 1
            stats["name_bytes"] += len(name.encode())
            p = os.path.join(path, name)
            if is_dir:
                os.mkdir(p)
                queue.append((p, depth + 1))
            else:
                os.close(os.open(p, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
    assert k == n_containers
    assert stats["upper"] + stats["lower"] + stats["mixed"] == n
    return stats


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("n", type=int)
    ap.add_argument("dir")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--flat", action="store_true",
                    help="one directory of N files, no subdirectories")
    ap.add_argument("--world", action="store_true",
                    help="Greek, Cyrillic and Chinese names instead of ASCII ones")
    args = ap.parse_args()
    if args.n < 100:
        sys.exit("gen_tree.py: N must be at least 100")
    top = args.dir.rstrip("/")
    stats = generate(args.n, top, args.seed, args.flat, args.world)
    with open(top + ".json", "w") as fh:
        json.dump(stats, fh, indent=1)
        fh.write("\n")
    print("%(n)d entries: %(dirs)d directories, %(files)d files; "
          "%(upper)d upper, %(lower)d lower, %(mixed)d mixed; fan-out %(fanout)d"
          % stats)


if __name__ == "__main__":
    main()
