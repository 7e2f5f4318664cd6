#!/usr/bin/env bash
# zarn against the floor, run in turns: each round runs every command once,
# each on a fresh, synced copy of the tree, so that slow spells of the
# machine (journal commits, other processes' disk traffic) fall on all of
# them alike.  Reports each command's median wall and CPU time and its
# ratio to the floor, taken per round and then the median over the rounds.
#
# Usage: bench/paired.sh N [ROUNDS]   (after bench/run.sh N has made the tree)
# Environment: ZARN=path (default: the build of bench/run.sh), BENCH_OUT=dir,
#   ONLY=regex (run only the commands whose names match), ZARN_B=path (a
#   second zarn binary, run in the same rounds: its commands begin "B:")
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/out}
n=$1
rounds=${2:-9}
zarn=$(realpath "${ZARN:-$out/build-zarn/zarn}")
tree=$out/tree-$n
work=$out/work-$n
log=$out/results/paired-$n
[ -f "$tree.json" ] || { echo "no tree of $n entries: run bench/run.sh $n first" >&2; exit 1; }
mkdir -p "$log"
# zarn writes its journal, as every real run does, but not into a home.
export XDG_STATE_HOME=$out/state
mkdir -p "$XDG_STATE_HOME"
: >"$log/times"

# name | check | basis | command
runs=(
    "floor|job|floor|$out/floor ."
    "floor, names in order|job|floor|$out/floor -s ."
    "zarn -a -r -qq '*'|job|floor|$zarn -a -r -qq '*'"
    "zarn --no-journal -a -r -qq '*'|job|floor|$zarn --no-journal -a -r -qq '*'"
    "zarn -a -r '*' (full report)|job|floor|$zarn -a -r '*' >/dev/null"
    "floor, walk only|unchanged|walk|$out/floor -n ."
    "zarn -c -a -r -qq '*'|unchanged|walk|$zarn -c -a -r -qq '*'"
)
# Two builds of zarn (other flags, say) compared in the same rounds.
if [ -n "${ZARN_B:-}" ]; then
    zarn_b=$(realpath "$ZARN_B")
    runs+=(
        "B: zarn -a -r -qq '*'|job|floor|$zarn_b -a -r -qq '*'"
        "B: zarn -a -r '*' (full report)|job|floor|$zarn_b -a -r '*' >/dev/null"
        "B: zarn -c -a -r -qq '*'|unchanged|walk|$zarn_b -c -a -r -qq '*'"
    )
fi

for ((r = 1; r <= rounds; r++)); do
    for entry in "${runs[@]}"; do
        IFS='|' read -r name check basis cmd <<<"$entry"
        [[ $name =~ ${ONLY:-.} ]] || continue
        rm -rf "$work"
        "$out/copy_tree" "$tree" "$work"
        sync
        (cd "$work" && /usr/bin/time -f '%e %U %S' -o "$log/one" sh -c "$cmd" >/dev/null 2>&1) || true
        flag=
        [ "$check" = unchanged ] && flag=--unchanged
        verdict=$(python3 "$here/check_tree.py" "$tree" "$work" $flag || true)
        printf '%d\t%s\t%s\t%s\t%s\n' "$r" "$name" "$basis" "$(tail -1 "$log/one")" "$verdict" >>"$log/times"
    done
done
rm -rf "$work"

python3 - "$log/times" "$n" <<'EOF'
import collections, statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
n = int(sys.argv[2])
wall, cpu, basis, wrong = {}, {}, {}, collections.Counter()
order = []
per_round = collections.defaultdict(dict)
for r, name, b, times, verdict in rows:
    e, u, s = map(float, times.split())
    if name not in order:
        order.append(name)
    basis[name] = b
    wall.setdefault(name, []).append(e)
    cpu.setdefault(name, []).append(u + s)
    per_round[r][name] = (e, u + s)
    if not verdict.startswith("ok"):
        wrong[name] += 1
base_name = {"floor": "floor", "walk": "floor, walk only"}
print("| command (%d entries, %d rounds) | median wall s | median CPU s | wall ratio | CPU ratio | correct |" % (n, len(per_round)))
print("|---|---:|---:|---|---|---|")
for name in order:
    b = base_name[basis[name]]
    wr = statistics.median(per_round[r][name][0] / per_round[r][b][0] for r in per_round)
    cr = statistics.median(per_round[r][name][1] / per_round[r][b][1]
                           for r in per_round if per_round[r][b][1] > 0)
    label = "floor" if basis[name] == "floor" else "walk-only floor"
    print("| %s | %.3f | %.3f | %.2f × %s | %.2f × %s | %s |" % (
        name, statistics.median(wall[name]), statistics.median(cpu[name]),
        wr, label, cr, label, "yes" if not wrong[name] else "**wrong** (%d runs)" % wrong[name]))
EOF
