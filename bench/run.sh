#!/usr/bin/env bash
# zarn's benchmark: the same job done by zarn, by the floor program and by
# the tools a user would pick instead, on fresh copies of one generated
# tree per size.  The job: every all-upper-case name below the top
# directory becomes lower case; mixed and lower-case names stay.
#
# Usage: bench/run.sh [N...]            (default: 10000 100000)
# Environment:
#   ZARN=path     the zarn binary (default: built here from this checkout)
#   RUNS=k        timed runs per tool (default 5; 3 from 1,000,000 entries)
#   BENCH_OUT=dir trees, results and builds (default bench/out, ignored by git)
#   ONLY=regex    run only the tools whose names match
#   SKIP=regex    leave out the tools whose names match
#                 (the results of tools left out are kept from earlier runs)
#
# For every tool: hyperfine times RUNS runs, each on a fresh copy made by
# --prepare (not timed), and every run's result is checked against the
# original tree (check_tree.py); one more run under /usr/bin/time gives the
# peak resident memory and is checked too.  The table goes to standard
# output and to $BENCH_OUT/table.md.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=${BENCH_OUT:-$here/out}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
mkdir -p "$out/results"

# --- what the benchmark needs, installed only when missing ---------------
updated=
need() {   # command package
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ -z "$updated" ]; then
        apt-get update -qq
        updated=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$2" >/dev/null
}
need hyperfine hyperfine
need rename rename
need fdfind fd-find
need convmv convmv
[ -x /usr/bin/time ] || need /usr/bin/time time
need cc gcc
need python3 python3

# --- the floor, the copier and zarn ---------------------------------------
floor=$out/floor
cc -O2 -Wall -Wextra -pthread -o "$floor" "$here/floor.c"
cc -O2 -Wall -Wextra -o "$out/copy_tree" "$here/copy_tree.c"
if [ -z "${ZARN:-}" ]; then
    cmake -S "$repo" -B "$out/build-zarn" -G Ninja -DZARN_TESTS=OFF >/dev/null
    cmake --build "$out/build-zarn" -j2 --target zarn >/dev/null
    ZARN=$out/build-zarn/zarn
fi
zarn=$(realpath "$ZARN")

# --- the tools ---------------------------------------------------------
# tool NAME CHECK BASIS COMMAND; the command runs in the tree's top directory.
# CHECK "job": the job's result is wanted; "unchanged": nothing may change.
# BASIS "floor": compared with the floor's full run; "walk": with its walk only.
names=() checks=() bases=() cmds=()
tool() { names+=("$1"); checks+=("$2"); bases+=("$3"); cmds+=("$4"); }
tool "floor (C, renameat2)" job floor "$floor ."
tool "floor, walk only" unchanged walk "$floor -n ."
tool "zarn -a -r -qq '*'" job floor "$zarn -a -r -qq '*'"
tool "zarn -a -r '*' (full report)" job floor "$zarn -a -r '*' >/dev/null"
tool "zarn -c -a -r -qq '*' (check mode)" unchanged walk "$zarn -c -a -r -qq '*'"
tool "Python os.walk + os.rename" job floor "python3 $here/peer_python.py ."
tool "find -depth + rename -d" job floor \
    "find . -mindepth 1 -depth -name '*[A-Z]*' ! -name '*[a-z]*' -exec rename -d 'y/A-Z/a-z/' {} +"
# fd lists directories with a trailing '/', and in no useful order: the
# '/' goes, and a reverse sort puts every entry before its directory.
tool "fdfind + sort -r + rename -d" job floor \
    "fdfind -HI -s --regex '^[^a-z]*[A-Z][^a-z]*\$' -0 | sed -z 's:/\$::' | sort -rz | rename -0 -d 'y/A-Z/a-z/'"
tool "convmv -r --lower --notest" job floor \
    "convmv -r --lower --notest . >/dev/null 2>&1"

for n in "${sizes[@]}"; do
    tree=$out/tree-$n
    work=$out/work-$n
    if [ ! -f "$tree.json" ]; then
        rm -rf "$tree"
        echo "== generating $n entries" >&2
        python3 "$here/gen_tree.py" "$n" "$tree" >&2
    fi
    runs=${RUNS:-$([ "$n" -ge 1000000 ] && echo 3 || echo 5)}
    res=$out/results/$n
    mkdir -p "$res"
    : >"$res/tools"
    for i in "${!names[@]}"; do
        printf '%02d\t%s\t%s\t%s\n' "$i" "${names[$i]}" "${checks[$i]}" "${bases[$i]}" >>"$res/tools"
    done
    for i in "${!names[@]}"; do
        name=${names[$i]} check=${checks[$i]} cmd=${cmds[$i]}
        id=$(printf '%02d' "$i")
        [[ $name =~ ${ONLY:-.} ]] || continue
        [[ -n ${SKIP:-} && $name =~ $SKIP ]] && continue
        rm -f "$res/$id".*
        echo "== $n: $name" >&2
        rm -rf "$work"
        hyperfine --runs "$runs" --ignore-failure --style basic \
            --prepare "$here/prep.sh '$tree' '$work' $check '$res/$id.check'" \
            --command-name "$name" --export-json "$res/$id.json" \
            "cd '$work' && $cmd" >&2
        # The last timed run, then one run for the peak memory, both checked.
        "$here/prep.sh" "$tree" "$work" "$check" "$res/$id.check"
        (cd "$work" && /usr/bin/time -f %M -o "$res/$id.rss" sh -c "$cmd" >/dev/null 2>&1) || true
        flag=
        [ "$check" = unchanged ] && flag=--unchanged
        python3 "$here/check_tree.py" "$tree" "$work" $flag >>"$res/$id.check" || true
        rm -rf "$work"
    done
done

python3 "$here/report.py" "$out" "${sizes[@]}" | tee "$out/table.md"
