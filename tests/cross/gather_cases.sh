#!/usr/bin/env bash
# Gathers the layouts two builds are compared on: every layout bundled with
# the sources (examples and test fixtures), COUNT generated ones, and one of
# about BIG_MB megabytes (BIG_MB unset or 0: none).
#
#   gather_cases.sh SOURCE_TOP HOST_BUILD_DIR CASES_DIR COUNT SEED
set -euo pipefail
top=$1 host_build=$2 cases=$3 count=$4 seed=$5
generator=$host_build/tests/cross/layout_generator
[ -x "$generator" ] || { echo "gather_cases: $generator is not built" >&2; exit 2; }
mkdir -p "$cases"
n=0
while IFS= read -r -d '' fixture; do
  cp "$fixture" "$cases/fixture_$(printf %03d $n).pcb"
  n=$((n + 1))
done < <(find "$top/examples" "$top/tests" -name '*.pcb' -type f -print0 2>/dev/null | sort -z)
"$generator" --dir "$cases" "$count" "$seed"
# Each record of the plain layout is about 30 bytes.
if [ "${BIG_MB:-0}" -gt 0 ]; then
  "$generator" --plain $((BIG_MB * 1000000 / 30)) >"$cases/big.pcb"
fi
