#!/bin/sh
# Gives one benchmark run a fresh copy of the tree (run by hyperfine's
# --prepare, so none of this is timed).  When the copy of the previous run
# is still there, its result is checked first and the verdict appended to
# the log, so that every timed run is checked, not only the last one.
#
# Usage: prep.sh TREE WORK CHECK LOG   (CHECK: "job" or "unchanged")
set -eu
tree=$1 work=$2 check=$3 log=$4
here=$(dirname "$0")
if [ -e "$work" ]; then
    flag=
    [ "$check" = unchanged ] && flag=--unchanged
    python3 "$here/check_tree.py" "$tree" "$work" $flag >>"$log" || true
    rm -rf "$work"
fi
# copy_tree (built by run.sh beside the trees) makes the copy in a fraction
# of the time cp -a takes.
"$(dirname "$tree")/copy_tree" "$tree" "$work"
# Let the copy's metadata reach the disk now rather than during the run.
sync
