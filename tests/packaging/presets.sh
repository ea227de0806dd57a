#!/usr/bin/env bash
# CMakePresets.json parses and offers the developer, sanitizer, release and
# static presets, each building into an ignored build-*/ folder.
#   presets.sh CMAKE SOURCE_DIR
set -u
. "$(dirname "$0")/common.sh"
cmake=$1 source=$2
listing=$(cd "$source" && "$cmake" --list-presets=all 2>&1) || fail "cmake --list-presets: $listing"
for kind in configure build; do
    for name in dev asan release static; do
        awk -v kind="$kind" -v name="\"$name\"" '
            /^Available / { in_kind = ($2 == kind) }
            in_kind && $1 == name { found = 1 }
            END { exit !found }' <<<"$listing" || fail "no $kind preset $name:
$listing"
    done
done
grep -q '"binaryDir": "${sourceDir}/build-${presetName}"' "$source/CMakePresets.json" ||
    fail "presets must build under build-<name>/, which git ignores"
exit 0
