#!/usr/bin/env bash
# zarn over a slow link: a folder of this machine through sshfs, whose ssh
# is bench/slow_ssh.py (the local sftp-server, every byte held back
# SLOW_LINK_MS each way).  Each run gets a freshly made tree in the folder
# behind the mount and a fresh mount (so no run finds what an earlier one
# left in sshfs's caches), is timed on its own and checked after the
# unmount.  Each round runs every command once, in turns, the order
# reversed every other round, so that slow spells of the machine fall on
# all of them alike; the ratios to the binary before are taken per round,
# then the median over the rounds, with the least and the most.
#
# Usage: bench/slow_link.sh [ROUNDS]   (default 9; as root, for the mounts)
# Environment:
#   ZARN=path        zarn (default: build/zarn of this checkout)
#   ZARN_B=path      the binary before, run in the same rounds ("B:" rows)
#   SLOW_LINK_MS=ms  delay each way (default 1, a round trip of 2 ms)
#   SHAPES="F×N ..." trees: F folders of N names each, 0 folders for N
#                    names in the top folder (default "20x100 0x500")
#   JOBS="N ..."     more rows, zarn --jobs=N for each N
#   FLOOR="N ..."    rows of bench/link_floor.c with N renames in flight
#                    (default 16, zarn's workers on such a mount)
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-9}
zarn=$(realpath "${ZARN:-$here/../build/zarn}")
export SLOW_LINK_MS=${SLOW_LINK_MS:-1}
shapes=${SHAPES:-20x100 0x500}

[ "$(id -u)" = 0 ] || { echo "slow_link.sh: needs root, for the sshfs mounts" >&2; exit 1; }
command -v sshfs >/dev/null || { echo "slow_link.sh: needs sshfs" >&2; exit 1; }

place=$(mktemp -d /tmp/zarn-slow-link.XXXXXX)
back=$place/back
mnt=$place/mnt
log=$place/times
mkdir -p "$mnt" "$place/state"
export XDG_STATE_HOME=$place/state
cleanup() {
    mountpoint -q "$mnt" && { umount "$mnt" 2>/dev/null || umount -l "$mnt"; }
    rm -rf "$place"
}
trap cleanup EXIT

rows=("zarn -a -r -qq '*'|$zarn -a -r -qq '*'"
      "zarn --jobs=1 -a -r -qq '*'|$zarn --jobs=1 -a -r -qq '*'")
for n in ${JOBS:-}; do rows+=("zarn --jobs=$n -a -r -qq '*'|$zarn --jobs=$n -a -r -qq '*'"); done
if [ -n "${FLOOR-16}" ]; then
    cc -O2 -pthread -o "$place/link_floor" "$here/link_floor.c"
    for n in ${FLOOR-16}; do rows+=("floor -j $n|$place/link_floor -j $n ."); done
fi
if [ -n "${ZARN_B:-}" ]; then
    zarn_b=$(realpath "$ZARN_B")
    rows+=("B: zarn -a -r -qq '*'|$zarn_b -a -r -qq '*'"
           "B: zarn --jobs=1 -a -r -qq '*'|$zarn_b --jobs=1 -a -r -qq '*'")
fi

# F folders (DIR01, ...) of N files (FILE001.TXT, ...), or N files in the
# top folder; every name is upper case, so every one is renamed.
make_tree() {   # folders names
    rm -rf "$back" && mkdir "$back"
    if [ "$1" = 0 ]; then
        (cd "$back" && touch $(seq -f 'FILE%03g.TXT' 1 "$2"))
    else
        for d in $(seq -f 'DIR%02g' 1 "$1"); do
            mkdir "$back/$d" && (cd "$back/$d" && touch $(seq -f 'FILE%03g.TXT' 1 "$2"))
        done
    fi
}

check_tree() {   # folders names
    local expect=$(($1 + ($1 > 0 ? $1 : 1) * $2))
    local all upper
    all=$(find "$back" -mindepth 1 | wc -l)
    upper=$(find "$back" -mindepth 1 -name '*[A-Z]*' | wc -l)
    if [ "$all" = "$expect" ] && [ "$upper" = 0 ]; then echo ok; else echo "wrong: $all entries, $upper upper"; fi
}

: >"$log"
load_start=$(cut -d' ' -f1 /proc/loadavg)
for shape in $shapes; do
    folders=${shape%x*}
    names=${shape#*x}
    for ((r = 1; r <= rounds; r++)); do
        order=("${rows[@]}")
        if ((r % 2 == 0)); then
            order=()
            for ((i = ${#rows[@]} - 1; i >= 0; i--)); do order+=("${rows[i]}"); done
        fi
        for row in "${order[@]}"; do
            name=${row%%|*}
            cmd=${row#*|}
            make_tree "$folders" "$names"
            rm -rf "$place/state" && mkdir "$place/state"
            sshfs -o ssh_command="$here/slow_ssh.py" "localhost:$back" "$mnt"
            start=$EPOCHREALTIME
            (cd "$mnt" && sh -c "$cmd" >/dev/null 2>&1) || true
            end=$EPOCHREALTIME
            umount "$mnt"
            printf '%s\t%d\t%s\t%s\t%s\n' "$shape" "$r" "$name" \
                "$(awk "BEGIN { printf \"%.3f\", $end - $start }")" "$(check_tree "$folders" "$names")" >>"$log"
        done
    done
done
load="load average $load_start at the start, $(cut -d' ' -f1 /proc/loadavg) at the end"

python3 - "$log" "$SLOW_LINK_MS" "$load" <<'PYEOF'
import collections, statistics, sys
log, ms, load = sys.argv[1], float(sys.argv[2]), sys.argv[3]
runs = collections.defaultdict(lambda: collections.defaultdict(dict))  # shape -> round -> name -> s
order, wrong = collections.defaultdict(list), collections.Counter()
for line in open(log):
    shape, r, name, wall, verdict = line.rstrip("\n").split("\t")
    runs[shape][r][name] = float(wall)
    if name not in order[shape]:
        order[shape].append(name)
    if verdict != "ok":
        wrong[shape, name] += 1

def spread(values):
    values = sorted(values)
    return "%.2f (%.2f–%.2f)" % (statistics.median(values), values[0], values[-1])

for shape, rounds in runs.items():
    folders, names = (int(x) for x in shape.split("x"))
    what = ("%d names in %d folders of %d, %d renames" % (folders * names, folders, names, folders * (names + 1))
            if folders else "%d names in one folder, %d renames" % (names, names))
    print("%s; sshfs, %.3g ms each way; %d rounds; medians with the least and most; %s" % (what, ms, len(rounds), load))
    print()
    print("| command | wall s | now ÷ before, per round | ÷ floor, per round | correct |")
    print("|---|---|---|---|---|")
    names_here = sorted(order[shape], key=lambda n: (n.startswith("B: "), order[shape].index(n)))
    floor = next((n for n in names_here if n.startswith("floor")), None)
    for name in names_here:
        to_floor = "–"
        if floor and name != floor:
            to_floor = spread([rounds[r][name] / rounds[r][floor] for r in rounds
                               if name in rounds[r] and floor in rounds[r]])
        walls = [rounds[r][name] for r in rounds if name in rounds[r]]
        before = "B: " + name
        ratio = "–"
        if not name.startswith("B: ") and before in order[shape]:
            ratio = spread([rounds[r][name] / rounds[r][before] for r in rounds
                            if name in rounds[r] and before in rounds[r]])
        print("| %s | %s | %s | %s | %s |" % (name.replace("|", "\\|"), spread(walls), ratio, to_floor,
                                        "yes" if not wrong[shape, name] else "**wrong** (%d runs)" % wrong[shape, name]))
    print()
PYEOF
