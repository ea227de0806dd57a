#!/usr/bin/env bash
# Builds the static Linux binary as README says (the static preset, then
# cpack -G TGZ), checks that its archive holds the program, the manual page,
# README and LICENSE and that `file` finds the program statically linked,
# then runs the archive's program against this build on the bundled layouts
# and on generated ones and requires byte-identical libraries, messages and
# statuses (compare_builds.sh).
#
#   tests/cross/static_check.sh HOST_BUILD_DIR [WORK_DIR]
#
# HOST_BUILD_DIR is a normal build of this tree (tovrek and layout_generator
# built). STATIC_LAYOUTS (default 300) sets how many layouts are generated,
# STATIC_SEED (default 1) which ones; COMPARE_JOBS (default: the processors)
# how many jobs build and compare at once.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
host_build=$(cd "${1:?usage: static_check.sh HOST_BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$host_build/static}
layouts=${STATIC_LAYOUTS:-300}
seed=${STATIC_SEED:-1}
jobs=${COMPARE_JOBS:-$(nproc 2>/dev/null || echo 2)}
fail() { echo "static_check: $*" >&2; exit 1; }

host_tovrek=$host_build/src/driver/tovrek
for program in "$host_tovrek" "$host_build/tests/cross/layout_generator"; do
  [ -x "$program" ] || { echo "static_check: $program is not built" >&2; exit 2; }
done
rm -rf "$work"
mkdir -p "$work"

(cd "$top" && cmake --preset static >/dev/null && cmake --build --preset static -j "$jobs" >/dev/null)
static_build=$top/build-static
rm -f "$static_build"/tovrek-*-static.tar.gz
(cd "$static_build" && cpack -G TGZ >/dev/null)
archives=("$static_build"/tovrek-*-static.tar.gz)
[ ${#archives[@]} = 1 ] && [ -f "${archives[0]}" ] || fail "cpack -G TGZ made no tovrek-*-static.tar.gz"
archive=${archives[0]}
echo "static_check: $(basename "$archive")"

listing=$(tar tzf "$archive" | sed 's|^[^/]*/||' | grep -v '/$' | LC_ALL=C sort)
for file in bin/tovrek share/man/man1/tovrek.1.gz share/doc/tovrek/README.md share/doc/tovrek/LICENSE; do
  grep -qxF "$file" <<<"$listing" || fail "the archive lacks $file; it holds:
$listing"
done
tar xzf "$archive" -C "$work"
static_tovrek=$(echo "$work"/tovrek-*-static/bin/tovrek)
cmp -s "$work"/tovrek-*-static/share/doc/tovrek/LICENSE "$top/LICENSE" || fail "the archive's LICENSE is not the tree's"
kind=$(file -b "$static_tovrek")
grep -q 'statically linked' <<<"$kind" || fail "the archive's tovrek is not statically linked: $kind"
if command -v readelf >/dev/null && readelf -d "$static_tovrek" 2>/dev/null | grep -q NEEDED; then
  fail "the archive's tovrek still names libraries to load"
fi

cases=$work/cases
mkdir -p "$cases"
"$here/gather_cases.sh" "$top" "$host_build" "$cases" "$layouts" "$seed"
BUILD_A=$host_tovrek BUILD_B=$static_tovrek "$here/compare_builds.sh" "$cases" "$work" ||
  fail "FAILED"
echo "static_check: the static binary and this build agree byte for byte"
