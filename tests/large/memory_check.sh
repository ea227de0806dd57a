#!/usr/bin/env bash
# By hand, not in CI (about 0.6 GB of disk and ten seconds): converts a layout
# of 10^7 records and one of 10 and prints the peak memory of each; fails when
# the big one needs more than 256 KiB above the small one, since the passes
# stream through fixed buffers.
#
#   tests/large/memory_check.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=$(cd "${1:?usage: memory_check.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$build/memory_check}
mkdir -p "$work"
tovrek=$build/src/driver/tovrek
generator=$build/tests/cross/layout_generator

peak_kib() { # peak resident set of one conversion, in KiB
  rm -f "$work/$1.lib"
  /usr/bin/time -f %M -o "$work/$1.rss" "$tovrek" "$work/$1.pcb" "$work/$1.lib"
  cat "$work/$1.rss"
}

"$generator" --plain 10 > "$work/small.pcb"
"$generator" --plain 10000000 > "$work/big.pcb"
small=$(peak_kib small)
big=$(peak_kib big)
lines=$(wc -l < "$work/big.lib")
echo "peak RSS: 10 records ${small} KiB, 10^7 records ${big} KiB (library of $lines lines)"
rm -f "$work/big.pcb" "$work/big.lib"
[ "$lines" -eq 10000003 ] || { echo "memory_check: wrong line count" >&2; exit 1; }
[ "$big" -le $((small + 256)) ] || { echo "memory_check: memory grows with the layout" >&2; exit 1; }
