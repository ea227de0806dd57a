#!/bin/sh
# Two commands run in turn, A B A B ..., pinned to one cpu, and the median
# of the pairs' ratios A / B of wall time and of cpu time (task-clock: user
# plus system), so that a drift of the machine's speed during the rounds
# falls on both sides of each ratio. Run by hand:
#
#   bench/alternate.sh ROUNDS CPU 'COMMAND A' 'COMMAND B'
#
# Each command is one string for sh -c. Needs perf (Debian: linux-perf) and
# taskset (util-linux).
set -eu
[ $# -eq 4 ] || { echo "usage: alternate.sh ROUNDS CPU 'COMMAND A' 'COMMAND B'" >&2; exit 2; }
rounds=$1 cpu=$2 a=$3 b=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run's "wall_ns cpu_ms".
measure() {
    start=$(date +%s%N)
    taskset -c "$cpu" perf stat -x, -e task-clock -o "$work/stat" sh -c "$1" >/dev/null ||
        { echo "alternate.sh: failed: $1" >&2; exit 1; }
    end=$(date +%s%N)
    awk -F, -v wall=$((end - start)) '$3 ~ /^task-clock/ {print wall, $1}' "$work/stat"
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: > "$work/pairs"
i=0
while [ "$i" -lt "$rounds" ]; do
    x=$(measure "$a")
    y=$(measure "$b")
    echo "$x $y" | awk '{printf "%.6f %.6f\n", $1 / $3, $2 / $4}' >> "$work/pairs"
    i=$((i + 1))
done
printf 'A / B over %s pairs on cpu %s: wall %s, cpu %s\n' "$rounds" "$cpu" \
    "$(cut -d' ' -f1 "$work/pairs" | median)" "$(cut -d' ' -f2 "$work/pairs" | median)"
