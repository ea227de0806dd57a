#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the sanitizers, and lets
# CTest run each one for its short smoke time (FUZZ_SECONDS, default 20).
#
#   tests/fuzz/fuzz_smoke.sh [BUILD_DIR]        (default build-fuzz)
#
# Needs clang++ and its libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
cxx=${FUZZ_CXX:-$(command -v clang++ || true)}
[ -n "$cxx" ] || { echo "fuzz_smoke: clang++ is missing" >&2; exit 2; }

CXX=$cxx cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVREK_FUZZ=ON -DTOVREK_SANITIZE=ON -Dsmoke_seconds="$seconds" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target conversion_fuzzer coordinate_fuzzer journal_fuzzer check_fuzzer >/dev/null
findings=$build/tests/fuzz/findings
find "$findings" -type f -delete 2>/dev/null || true
if (cd "$build" && ctest -L fuzz --output-on-failure -j 2); then
  exit 0
fi
# Whatever a run found, named and in hex, so that it can be replayed from
# the log alone: xxd -r -p HEX > FILE && build-fuzz/tests/fuzz/TARGET FILE
for file in $(find "$findings" -type f | sort); do
  printf '\nfuzz_smoke: %s found %s (%s bytes):\n' "$(basename "$(dirname "$file")")" \
    "$(basename "$file")" "$(wc -c <"$file")"
  od -An -v -tx1 "$file" | tr -d ' \n' | fold -w 64
  echo
done
exit 1
