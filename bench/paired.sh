#!/usr/bin/env bash
# zarn against the floor, run in turns: each round runs every command once,
# each on a fresh, synced copy of the tree, so that slow spells of the
# machine (journal commits, other processes' disk traffic) fall on all of
# them alike.  Reports each command's median wall and CPU time, its ratio
# to the floor and to the floor on two threads, each taken per round and
# then the median over the rounds with the least and most of any round
# beside it, and the peak memory per entry.
#
# Usage: bench/paired.sh N [ROUNDS]   (default 9 rounds)
# Environment:
#   ZARN=path      zarn (default: the build of bench/run.sh)
#   BENCH_OUT=dir  trees, builds and results (default bench/out)
#   ONLY=regex     run only the commands whose names match
#   ZARN_B=path    a second zarn, run in the same rounds ("B:" rows)
#   FLAT=1         the tree is one directory of N files (tree-flat-N)
#   WORLD=1        the names are Greek, Cyrillic and Chinese, not ASCII
#                  (tree-world-N; gen_tree.py --world)
#   BENCH_FS=tmpfs the work copy and zarn's journal on a tmpfs, so that the
#                  table shows the work of the processor alone; the tmpfs
#                  is BENCH_TMPFS (default /dev/shm)
#   JOBS_ROWS=0|1  leave out or force the rows that give zarn --jobs=1
#                  (default: run them when zarn takes --jobs)
# A missing tree is generated (gen_tree.py); the floor and the copier are
# built when older than their sources.
#
# The load average at the start and the end is printed above the table:
# with the kernel's autogroup scheduling, a busy machine gives each session
# one share of the processors however many threads it runs, so the rows on
# two threads show their gain only when the machine is otherwise idle.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/out}
n=$1
rounds=${2:-9}
zarn=$(realpath "${ZARN:-$out/build-zarn/zarn}")
shape=
[ "${FLAT:-0}" = 1 ] && shape=flat-
# Names beyond ASCII are letters only in a UTF-8 locale.
[ "${WORLD:-0}" = 1 ] && shape=${shape}world- && export LC_ALL=C.UTF-8
tree=$out/tree-$shape$n
log=$out/results/paired-$shape$n${BENCH_FS:+-$BENCH_FS}
mkdir -p "$log"

for prog in floor copy_tree; do
    if [ ! "$out/$prog" -nt "$here/$prog.c" ]; then
        cc -O2 -Wall -Wextra -pthread -o "$out/$prog" "$here/$prog.c"
    fi
done
if [ ! -f "$tree.json" ]; then
    rm -rf "$tree"
    echo "== generating $tree" >&2
    python3 "$here/gen_tree.py" "$n" "$tree" $([ "${FLAT:-0}" = 1 ] && echo --flat) \
        $([ "${WORLD:-0}" = 1 ] && echo --world) >&2
fi

# Where the runs happen: beside the trees, or on a tmpfs.
case ${BENCH_FS:-} in
"") place=$out ;;
tmpfs)
    fs=${BENCH_TMPFS:-/dev/shm}
    [ "$(stat -f -c %T "$fs")" = tmpfs ] || { echo "$fs is not a tmpfs" >&2; exit 1; }
    place=$(mktemp -d "$fs/zarn-bench.XXXXXX")
    trap 'rm -rf "$place"' EXIT
    ;;
*) echo "BENCH_FS: only tmpfs is known" >&2; exit 1 ;;
esac
work=$place/work-$shape$n
# zarn writes its journal, as every real run does, but not into a home.
export XDG_STATE_HOME=$place/state
mkdir -p "$XDG_STATE_HOME"

# Whether a zarn takes --jobs: a check run of a name that is not there
# succeeds, and an unknown switch fails.
takes_jobs() {
    case ${JOBS_ROWS:-} in 0) return 1 ;; 1) return 0 ;; esac
    local probe
    probe=$(mktemp -d)
    (cd "$probe" && "$1" --jobs=1 -c -qq nonexistent >/dev/null 2>&1)
    local status=$?
    rm -rf "$probe"
    return $status
}

# name | check | basis | command.  Rows without --jobs run with zarn's
# default number of jobs.
runs=(
    "floor|job|floor|$out/floor ."
    "floor, two threads|job|floor|$out/floor -j 2 ."
    "floor, names in order|job|floor|$out/floor -s ."
    "zarn -a -r -qq '*'|job|floor|$zarn -a -r -qq '*'"
    "zarn --no-journal -a -r -qq '*'|job|floor|$zarn --no-journal -a -r -qq '*'"
    "zarn on one CPU (taskset -c 0)|job|floor|taskset -c 0 $zarn -a -r -qq '*'"
    "zarn -a -r '*' (full report)|job|floor|$zarn -a -r '*' >/dev/null"
    "floor, walk only|unchanged|walk|$out/floor -n ."
    "zarn -c -a -r -qq '*'|unchanged|walk|$zarn -c -a -r -qq '*'"
)
if takes_jobs "$zarn"; then
    runs+=("zarn --jobs=1 -a -r -qq '*'|job|floor|$zarn --jobs=1 -a -r -qq '*'")
fi
# Two builds of zarn (other flags, say) compared in the same rounds.
if [ -n "${ZARN_B:-}" ]; then
    zarn_b=$(realpath "$ZARN_B")
    runs+=(
        "B: zarn -a -r -qq '*'|job|floor|$zarn_b -a -r -qq '*'"
        "B: zarn --no-journal -a -r -qq '*'|job|floor|$zarn_b --no-journal -a -r -qq '*'"
        "B: zarn -a -r '*' (full report)|job|floor|$zarn_b -a -r '*' >/dev/null"
        "B: zarn -c -a -r -qq '*'|unchanged|walk|$zarn_b -c -a -r -qq '*'"
    )
    if takes_jobs "$zarn_b"; then
        runs+=("B: zarn --jobs=1 -a -r -qq '*'|job|floor|$zarn_b --jobs=1 -a -r -qq '*'")
    fi
fi

# One timed run in the work copy: wall seconds (the shell's clock, finer
# than time's hundredths), user and system seconds and peak KiB.
timed() {   # command
    local start=$EPOCHREALTIME
    (cd "$work" && /usr/bin/time -f '%U %S %M' -o "$log/one" sh -c "$1" >/dev/null 2>&1) || true
    local end=$EPOCHREALTIME
    printf '%s %s' "$(awk "BEGIN { printf \"%.4f\", $end - $start }")" "$(tail -1 "$log/one")"
}

# Each command once on an empty directory: the memory it needs whatever
# the tree, taken off its peak before dividing by the entries.
: >"$log/empty"
for entry in "${runs[@]}"; do
    IFS='|' read -r name check basis cmd <<<"$entry"
    [[ $name =~ ${ONLY:-.} ]] || continue
    rm -rf "$work" && mkdir "$work"
    printf '%s\t%s\n' "$name" "$(timed "$cmd")" >>"$log/empty"
done

: >"$log/times"
load_start=$(cut -d' ' -f1 /proc/loadavg)
for ((r = 1; r <= rounds; r++)); do
    for entry in "${runs[@]}"; do
        IFS='|' read -r name check basis cmd <<<"$entry"
        [[ $name =~ ${ONLY:-.} ]] || continue
        rm -rf "$work"
        "$out/copy_tree" "$tree" "$work"
        sync
        times=$(timed "$cmd")
        flag=
        [ "$check" = unchanged ] && flag=--unchanged
        verdict=$(python3 "$here/check_tree.py" "$tree" "$work" $flag || true)
        printf '%d\t%s\t%s\t%s\t%s\n' "$r" "$name" "$basis" "$times" "$verdict" >>"$log/times"
    done
done
rm -rf "$work"
load="load average $load_start at the start, $(cut -d' ' -f1 /proc/loadavg) at the end"

# Each ratio is taken within a round, then the median over the rounds is
# given with the least and the most of them.
python3 - "$log" "$n" "${shape}tree${BENCH_FS:+ on $BENCH_FS}" "$load" <<'EOF' | tee "$log/table.md"
import collections, statistics, sys
log, n, what, load = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
empty = {}
for line in open(log + "/empty"):
    name, times = line.rstrip("\n").split("\t")
    empty[name] = int(times.split()[3])
order, basis, wrong = [], {}, collections.Counter()
per_round = collections.defaultdict(dict)   # round -> name -> (wall, cpu, KiB)
for line in open(log + "/times"):
    r, name, b, times, verdict = line.rstrip("\n").split("\t")
    e, u, s, m = times.split()
    if name not in order:
        order.append(name)
    basis[name] = b
    per_round[r][name] = (float(e), float(u) + float(s), int(m))
    if not verdict.startswith("ok"):
        wrong[name] += 1

def column(name, i):
    return [per_round[r][name][i] for r in per_round if name in per_round[r]]

def ratio(name, base, i):
    """The median of the per-round ratios, with their least and most."""
    rs = sorted(per_round[r][name][i] / per_round[r][base][i] for r in per_round
                if name in per_round[r] and base in per_round[r] and per_round[r][base][i] > 0)
    if not rs:
        return "–"
    return "%.2f (%.2f–%.2f)" % (statistics.median(rs), rs[0], rs[-1])

base_name = {"floor": "floor", "walk": "floor, walk only"}
print("%d entries, %s, %d rounds; ratios: median of the rounds (least–most); "
      "floor2: the floor on two threads; rows without --jobs: zarn's default jobs; %s" % (n, what, len(per_round), load))
print()
print("| command | wall s | CPU s | wall × basis | CPU × basis | wall × floor2 | peak B/entry | correct |")
print("|---|---:|---:|---|---|---|---:|---|")
for name in order:
    b = base_name[basis[name]]
    label = "floor" if basis[name] == "floor" else "walk-only floor"
    floor2 = ratio(name, "floor, two threads", 0) if basis[name] == "floor" else "–"
    peak = (statistics.median(column(name, 2)) - empty[name]) * 1024 / n
    print("| %s | %.3f | %.3f | %s × %s | %s | %s | %.0f | %s |" % (
        name, statistics.median(column(name, 0)), statistics.median(column(name, 1)),
        ratio(name, b, 0), label, ratio(name, b, 1), floor2, peak,
        "yes" if not wrong[name] else "**wrong** (%d runs)" % wrong[name]))
EOF
