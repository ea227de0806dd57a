#!/bin/sh
# End-to-end throughput of tovrek against the floor of reading the layout twice
# (cat layout layout > /dev/null), on generated layouts of 2, 20 and 200 MB.
# Run by hand from a build configured with -DTOVREK_BENCH=ON:
#
#   bench/throughput.sh BUILD_DIR [ROUNDS] [SIZES_MB...]
#
# The two commands are timed in alternation, ROUNDS times (default 5), and the
# best time of each is kept, so that a moment of load on a shared machine does
# not decide. Each round writes a new library, the last one removed before the
# clock starts: replacing it would make the round wait on the disk for the
# last round's library, which ext4 starts writing out when a file emptied by
# its open is closed. That case is timed on its own in the same rounds, as
# replace_s: a library replaced by the run that follows the one that wrote it.
# Peak memory is the maximum resident size from /usr/bin/time.
# With TOVREK_BENCH_AWK=1 the two-pass awk script (bench/two_pass.awk) is
# timed beside them.
set -eu

build=${1:?usage: throughput.sh BUILD_DIR [ROUNDS] [SIZES_MB...]}
rounds=${2:-5}
shift
[ $# -gt 0 ] && shift
sizes=${*:-2 20 200}

here=$(cd "$(dirname "$0")" && pwd)
tovrek=$build/src/driver/tovrek
maker=$build/bench/layout_maker
[ -x "$tovrek" ] || { echo "no $tovrek" >&2; exit 2; }
[ -x "$maker" ] || { echo "no $maker (configure with -DTOVREK_BENCH=ON)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Peak resident kilobytes and minor page faults of a command, each the median
# of five runs, as "K F". The kernel keeps the resident count per processor and
# adds it up in steps of about 128 KB, so one reading of the peak can be off by
# that much; the page faults count every page first touched, exactly.
memory_of() {
    for i in 1 2 3 4 5; do
        /usr/bin/time -f '%M %R' -o "$work/time" "$@" > /dev/null 2>&1 || true
        cat "$work/time"
    done > "$work/memory"
    k=$(awk '{ print $1 }' "$work/memory" | sort -n | sed -n 3p)
    f=$(awk '{ print $2 }' "$work/memory" | sort -n | sed -n 3p)
    echo "$k $f"
}

# Finer wall time than %e: nanoseconds from date around the command.
seconds_of() {
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    echo "$start $end" | awk '{ printf "%.4f", ($2 - $1) / 1e9 }'
}

best() { # best of the list in $1
    echo "$1" | tr ' ' '\n' | awk 'NF { if (min == "" || $1 < min) min = $1 } END { print min }'
}

# The peak memory of a run on a layout of ten records, for comparison.
printf '[DrawItems]\r\n' > "$work/small.pcb"
i=0
while [ $i -lt 10 ]; do
    printf 'LINE:XS=%d.25,YS=1.5,XE=%d,YE=7.125,w0.2\r\n' $i $((i * 3)) >> "$work/small.pcb"
    i=$((i + 1))
done
small=$(memory_of "$tovrek" "$work/small.pcb" "$work/small.lib")
echo "$small" | awk '{ printf "on a 10-record layout: peak memory %d KB, %d page faults (medians of 5 runs)\n", $1, $2 }'
printf '%8s %10s %10s %12s %8s %10s %8s %8s %8s %8s %10s %8s\n' size_MB cat_s tovrek_s tovrek_MB/s ratio per_MB_ms peak_KB ratio faults more replace_s ratio

for size in $sizes; do
    layout=$work/layout-$size.pcb
    "$maker" $((size * 1000000)) > "$layout"
    bytes=$(wc -c < "$layout")
    cat "$layout" "$layout" > /dev/null # warm the page cache
    "$tovrek" "$layout" "$work/replaced.lib"
    cat_times=""
    tovrek_times=""
    replace_times=""
    awk_times=""
    r=0
    while [ $r -lt "$rounds" ]; do
        cat_times="$cat_times $(seconds_of sh -c "cat '$layout' '$layout' > /dev/null")"
        rm -f "$work/out.lib"
        tovrek_times="$tovrek_times $(seconds_of "$tovrek" "$layout" "$work/out.lib")"
        replace_times="$replace_times $(seconds_of "$tovrek" "$layout" "$work/replaced.lib")"
        if [ "${TOVREK_BENCH_AWK:-0}" = 1 ]; then
            awk_times="$awk_times $(seconds_of awk -f "$here/two_pass.awk" "$layout" "$layout")"
        fi
        r=$((r + 1))
    done
    peak=$(memory_of "$tovrek" "$layout" "$work/out.lib")
    cat_best=$(best "$cat_times")
    tovrek_best=$(best "$tovrek_times")
    replace_best=$(best "$replace_times")
    echo "$size $bytes $cat_best $tovrek_best $peak $small $replace_best" | awk '{
        cat_rate = 2 * $2 / $3; tovrek_rate = 2 * $2 / $4
        printf "%8d %10.4f %10.4f %12.1f %8.3f %10.3f %8d %8.3f %8d %8d %10.4f %8.3f\n",
               $1, $3, $4, tovrek_rate / 1e6, tovrek_rate / cat_rate, 1000 * $4 / ($2 / 1e6),
               $5, $5 / $7, $6, $6 - $8, $9, $3 / $9 }'
    if [ -n "$awk_times" ]; then
        awk_best=$(best "$awk_times")
        echo "$bytes $cat_best $tovrek_best $awk_best" | awk '{
            printf "         two-pass awk: %.4f s, %.1f MB/s, %.4f of cat, tovrek %.1f times faster\n",
                   $4, 2 * $1 / $4 / 1e6, $2 / $4, $4 / $3 }'
    fi
    rm -f "$layout" "$work/out.lib" "$work/replaced.lib"
done
echo "ratio: tovrek's rate over cat's (the layout read twice); per_MB_ms should stay flat as size grows;"
echo "peak ratio: over the 10-record run; more: page faults (4 KB pages) beyond the 10-record run;"
echo "replace_s: the run writing over the library of the run before it, and its rate over cat's."
