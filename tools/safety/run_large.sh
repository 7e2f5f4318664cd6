#!/usr/bin/env bash
# The data-safety checks on large trees: every option set on trees of SIZE
# random entries for each seed (as root also once as the tree's unprivileged
# owner), then the kill test on a tree of KILL_SIZE entries.
#   tools/safety/run_large.sh [zarn-binary]
# Settings through the environment: SIZE (5000), SEEDS ("1 2 3"),
# KILL_SIZE (50000), KILLS (8), TREE_DIR (the temporary directory), JOBS
# (every converting run with that many workers; unset: zarn's default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zarn=${1:-$here/../../build/zarn}
[ -x "$zarn" ] || { echo "no zarn binary at $zarn (build first, or name it)" >&2; exit 2; }
size=${SIZE:-5000}
seeds=${SEEDS:-1 2 3}
extra=()
[ -n "${TREE_DIR:-}" ] && extra=(--dir "$TREE_DIR")
[ -n "${JOBS:-}" ] && extra+=(--jobs "$JOBS")

status=0
for seed in $seeds; do
    python3 "$here/safety.py" check --zarn "$zarn" --seed "$seed" --size "$size" "${extra[@]}" || status=1
done
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    python3 "$here/safety.py" check --zarn "$zarn" --seed "${seeds%% *}" --size "$size" \
        --unprivileged "${extra[@]}" || status=1
fi
python3 "$here/safety.py" kill --zarn "$zarn" --seed "${seeds%% *}" --size "${KILL_SIZE:-50000}" \
    --kills "${KILLS:-8}" "${extra[@]}" || status=1
exit $status
