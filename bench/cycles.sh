#!/bin/sh
# User-mode cycles and instructions of two tovrek builds on one layout, in
# alternating rounds on one cpu, as medians and the ratio B / A. Each round
# writes a new library, the last one removed before the run. Run by hand:
#
#   bench/cycles.sh TOVREK_A TOVREK_B LAYOUT [ROUNDS] [CPU] [-- EXTRA WORDS]
#
# EXTRA WORDS follow the layout and the library (a part name and /A for the
# append form, which then appends to a fresh copy of a small library).
# Needs perf (Debian: linux-perf) where it can count cycles:u.
set -eu

[ $# -ge 3 ] || { echo "usage: cycles.sh TOVREK_A TOVREK_B LAYOUT [ROUNDS] [CPU] [-- WORDS]" >&2; exit 2; }
a=$1 b=$2 layout=$3
shift 3
rounds=11 cpu=2
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then cpu=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi
words="$*"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n' > "$work/old.lib"

# One run's "cycles instructions".
measure() {
    rm -f "$work/out.lib"
    case "$words" in *"/"[Aa]*) cp "$work/old.lib" "$work/out.lib" ;; esac
    # shellcheck disable=SC2086
    taskset -c "$cpu" perf stat -x, -e cycles:u,instructions:u -o "$work/stat" \
        "$1" "$layout" "$work/out.lib" $words
    awk -F, '$3 ~ /^cycles/ {c = $1} $3 ~ /^instructions/ {i = $1} END {print c, i}' "$work/stat"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

: > "$work/a"
: > "$work/b"
i=0
while [ "$i" -lt "$rounds" ]; do
    measure "$a" >> "$work/a"
    measure "$b" >> "$work/b"
    i=$((i + 1))
done
bytes=$(wc -c < "$layout")
for side in a b; do
    c=$(cut -d' ' -f1 "$work/$side" | median)
    n=$(cut -d' ' -f2 "$work/$side" | median)
    eval "${side}_cycles=$c ${side}_instructions=$n"
done
awk -v ac="$a_cycles" -v bc="$b_cycles" -v ai="$a_instructions" -v bi="$b_instructions" -v bytes="$bytes" 'BEGIN {
    printf "A: %d cycles:u, %.2f instructions per byte\n", ac, ai / bytes
    printf "B: %d cycles:u, %.2f instructions per byte\n", bc, bi / bytes
    printf "B / A: cycles %.4f, instructions %.4f\n", bc / ac, bi / ai
}'
