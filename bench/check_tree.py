#!/usr/bin/env python3
"""Check a converted copy of a benchmark tree against the tree it was copied from.

The job: every all-upper-case name below the top directory, file or
directory, is now its lower-case form; every other name is unchanged; no
entry is lost or added.  With --unchanged (a check-mode run, a walk) the
copy must equal the original name for name.

The expected names are worked out from the original tree directory by
directory, so the comparison is exact: a name left in upper case, a mixed
or lower-case name that was changed, and an entry lost or added are each
counted and reported.

Usage: check_tree.py ORIGINAL COPY [--unchanged]
Prints one line; exit status 0 when the copy is right, 1 when it is wrong.
"""

import argparse
import os
import sys


def is_all_upper(name):
    """True when the name holds an ASCII upper-case letter and no lower-case one."""
    return name != name.lower() and name == name.upper()


def listing(path):
    with os.scandir(path) as it:
        return {e.name: e.is_dir(follow_symlinks=False) for e in it}


def compare(orig, copy, unchanged):
    counts = {"entries": 0, "upper left": 0, "others changed": 0,
              "wrong case": 0, "lost": 0, "unexpected": 0}
    stack = [(orig, copy)]
    while stack:
        o, c = stack.pop()
        have = listing(c)
        missing = []
        for name, is_dir in listing(o).items():
            counts["entries"] += 1
            want = name.lower() if is_all_upper(name) and not unchanged else name
            if have.get(want) == is_dir:
                got = want
            elif have.get(name) == is_dir:
                got = name
                counts["upper left"] += 1
            else:
                missing.append((name, is_dir))
                continue
            del have[got]
            if is_dir:
                stack.append((os.path.join(o, name), os.path.join(c, got)))
        # An entry under neither name: find it under another spelling (a
        # tool that re-cased a name it should have left alone) and go on
        # comparing below it, so that every wrong name is counted.
        by_fold = {}
        for name, is_dir in have.items():
            by_fold.setdefault((name.lower(), is_dir), []).append(name)
        for name, is_dir in missing:
            spellings = by_fold.get((name.lower(), is_dir))
            if not spellings:
                counts["lost"] += 1
                continue
            got = spellings.pop()
            del have[got]
            counts["others changed" if not is_all_upper(name) else "wrong case"] += 1
            if is_dir:
                stack.append((os.path.join(o, name), os.path.join(c, got)))
        counts["unexpected"] += len(have)
    return counts


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("original")
    ap.add_argument("copy")
    ap.add_argument("--unchanged", action="store_true",
                    help="the copy must equal the original (check mode, walk only)")
    args = ap.parse_args()
    counts = compare(args.original, args.copy, args.unchanged)
    problems = ["%d %s" % (v, k)
                for k, v in counts.items() if k != "entries" and v]
    if problems:
        print("WRONG: %d entries; %s" % (counts["entries"], ", ".join(problems)))
        return 1
    print("ok: %d entries" % counts["entries"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
