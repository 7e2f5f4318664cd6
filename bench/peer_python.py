#!/usr/bin/env python3
"""The benchmark job as a Python user writes it: os.walk bottom-up and
os.rename, never replacing an entry that is already there.

Every name below DIR that holds an ASCII upper-case letter and no
lower-case one becomes its lower-case form.

Usage: peer_python.py DIR
"""

import os
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: peer_python.py DIR")
    failed = 0
    # Bytes keep the names exactly as the file system holds them, and
    # bytes.lower() changes ASCII letters only.
    for dirpath, dirnames, filenames in os.walk(os.fsencode(sys.argv[1]),
                                                topdown=False):
        for name in filenames + dirnames:
            lower = name.lower()
            if lower == name or name != name.upper():
                continue
            old = os.path.join(dirpath, name)
            new = os.path.join(dirpath, lower)
            if os.path.lexists(new):
                print("%s: already exists" % os.fsdecode(new), file=sys.stderr)
                failed += 1
                continue
            os.rename(old, new)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
