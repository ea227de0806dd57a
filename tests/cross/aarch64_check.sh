#!/usr/bin/env bash
# Cross-builds tovrek and the number tests for aarch64 (where long double is
# not the 80-bit format, so the software extended arithmetic does the work),
# runs the number tests under qemu-user, runs the end-to-end tests on the
# aarch64 binary, then runs both builds of tovrek on the bundled layouts and
# on generated ones and requires byte-identical libraries, messages and
# statuses (compare_builds.sh).
#
#   tests/cross/aarch64_check.sh HOST_BUILD_DIR [WORK_DIR]
#
# HOST_BUILD_DIR is an x86-64 build of this tree (tovrek and layout_generator
# built). Needs g++-aarch64-linux-gnu and qemu-user (or qemu-user-static).
# AARCH64_LAYOUTS (default 2000) sets how many layouts are generated,
# AARCH64_SEED (default 1) which ones.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
host_build=$(cd "${1:?usage: aarch64_check.sh HOST_BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$host_build/aarch64}
layouts=${AARCH64_LAYOUTS:-2000}
seed=${AARCH64_SEED:-1}
jobs=$(nproc 2>/dev/null || echo 2)

host_tovrek=$host_build/src/driver/tovrek
generator=$host_build/tests/cross/layout_generator
for program in "$host_tovrek" "$generator"; do
  [ -x "$program" ] || { echo "aarch64_check: $program is not built" >&2; exit 2; }
done
command -v aarch64-linux-gnu-g++ >/dev/null || { echo "aarch64_check: g++-aarch64-linux-gnu is missing" >&2; exit 2; }
qemu=$(command -v qemu-aarch64 || command -v qemu-aarch64-static) ||
  { echo "aarch64_check: qemu-user is missing" >&2; exit 2; }
sysroot=/usr/aarch64-linux-gnu
toolchain=$top/cmake/toolchain-aarch64.cmake
mkdir -p "$work"

# GoogleTest from the Debian sources, built for the target.
if [ ! -f "$work/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$work/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/gtest" >/dev/null
  cmake --build "$work/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null
fi

cmake -S "$top" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DGTest_DIR="$work/gtest/lib/cmake/GTest" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$jobs" --target tovrek numbers_test >/dev/null
arm_tovrek=$work/build/src/driver/tovrek
run_arm() { "$qemu" -L "$sysroot" "$@"; }

echo "aarch64_check: number tests under qemu"
run_arm "$work/build/tests/numbers/numbers_test" --gtest_brief=1

# The end-to-end tests, built for the host but run on the aarch64 binary
# through a wrapper that starts it under qemu.
wrapper=$work/tovrek-aarch64
printf '#!/bin/sh\nexec "%s" -L "%s" "%s" "$@"\n' "$qemu" "$sysroot" "$arm_tovrek" > "$wrapper"
chmod +x "$wrapper"
if [ -f "$top/tests/end_to_end/end_to_end_test.cpp" ]; then
  echo "aarch64_check: end-to-end tests on the aarch64 binary"
  "${CXX:-c++}" -std=c++17 -O1 -I"$top/tests/support" -I"$top/src/driver" -I"$top/src/textfile" \
    -I"$top/src/bytes" -I"$top/tests/end_to_end" \
    -DTOVREK_BINARY="\"$wrapper\"" -DTOVREK_EXAMPLES="\"$top/examples\"" \
    "$top"/tests/end_to_end/*.cpp "$top/tests/support/temp_dir.cpp" "$top/tests/support/message_bytes.cpp" \
    -lgtest -lgtest_main -pthread -o "$work/end_to_end_aarch64"
  "$work/end_to_end_aarch64" --gtest_brief=1
fi

# The cases: every bundled layout, then the generated ones.
cases=$work/cases
rm -rf "$cases"
mkdir -p "$cases"
"$here/gather_cases.sh" "$top" "$host_build" "$cases" "$layouts" "$seed"
BUILD_A=$host_tovrek BUILD_B="$qemu -L $sysroot $arm_tovrek" "$here/compare_builds.sh" "$cases" "$work" ||
  { echo "aarch64_check: FAILED" >&2; exit 1; }
echo "aarch64_check: x86-64 and aarch64 agree byte for byte"
