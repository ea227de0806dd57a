#!/usr/bin/env bash
# tovrek-check's verdict on a layout is tovrek's: 2 exactly when tovrek,
# converting the layout into a new library, ends with 255. Over the
# generated layouts, each also with one byte changed at a random place (so
# that many are refused, at every kind of line), the fuzz seeds and the
# bundled layouts.
#
#   verdict_agrees.sh TOVREK TOVREK_CHECK GENERATOR SOURCE_TOP COUNT SEED
set -euo pipefail
tovrek=$1 check=$2 generator=$3 top=$4 count=$5 seed=$6
# On a memory file system where there is one: every run of tovrek syncs.
work=$(mktemp -d -p "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
mkdir "$work/cases"
"$generator" --dir "$work/cases" "$count" "$seed" >/dev/null
RANDOM=$seed
for f in "$work"/cases/*; do
  size=$(stat -c %s "$f")
  [ "$size" -gt 0 ] || continue
  at=$(( (RANDOM * 32768 + RANDOM) % size ))
  bytes=(2d 65 00 1a 0a 20 2c 3d 41 39)
  byte=${bytes[$((RANDOM % ${#bytes[@]}))]}
  { head -c "$at" "$f"; printf "\\x$byte"; tail -c +$((at + 2)) "$f"; } >"$f.changed"
done
i=0
while IFS= read -r -d '' fixture; do
  cp "$fixture" "$work/cases/bundled_$i"
  i=$((i + 1))
done < <({ find "$top/examples" -name "*.pcb" -type f -print0; find "$top/tests/fuzz/conversion_seeds" -type f -print0; } | sort -z)

checked=0 refused=0 failures=0
for f in "$work"/cases/*; do
  rm -f "$work/new.lib"
  set +e
  "$tovrek" "$f" "$work/new.lib" 2>/dev/null
  converted=$?
  "$check" --quiet "$f"
  verdict=$?
  set -e
  checked=$((checked + 1))
  [ "$converted" -eq 255 ] && refused=$((refused + 1))
  if { [ "$converted" -eq 255 ] && [ "$verdict" -ne 2 ]; } ||
     { [ "$converted" -ne 255 ] && [ "$verdict" -eq 2 ]; } ||
     { [ "$converted" -ne 0 ] && [ "$converted" -ne 255 ]; }; then
    echo "verdict_agrees: tovrek $converted, tovrek-check $verdict on $(basename "$f"):" >&2
    xxd -p "$f" | head -c 2000 >&2
    echo >&2
    failures=$((failures + 1))
  fi
done
echo "verdict_agrees: $checked layouts, $refused refused by tovrek, $failures disagreements"
# The changed copies must refuse some, or the refusals went untested.
[ "$refused" -gt 0 ] && [ "$refused" -lt "$checked" ] || { echo "verdict_agrees: too few kinds of verdict" >&2; exit 1; }
[ "$failures" -eq 0 ]
