#!/usr/bin/env bash
# Runs a Windows program under wine, as the Windows build's tests and checks
# do:   wine_run.sh WINE PROGRAM.exe [ARG ...]
#
# Wine's notes on what it does not implement go nowhere (WINEDEBUG=-all), so
# that the error stream holds only what the program wrote. Once in a few
# thousand starts wine fails before the program runs, with status 1, nothing
# on standard output and either its own "wine: ..." line or nothing at all on
# the error stream (seen on a loaded two-core machine: an append's library
# left as it was). tovrek never ends with 1 (it ends with 0, 255 or the
# status of a stop) and a test program that fails prints its results first,
# so such a start is tried again, at most twice, and each retry is counted
# as a line in the file TOVREK_WINE_RETRIES names (when set). Nothing else
# is retried: the program's own status, output and errors pass through
# untouched.
set -u
wine=$1
shift
export WINEDEBUG=-all
tries=0
while :; do
  out=$(mktemp) err=$(mktemp)
  "$wine" "$@" >"$out" 2>"$err" <&0
  status=$?
  if [ "$status" = 1 ] && [ ! -s "$out" ] && { [ ! -s "$err" ] || grep -q '^wine: ' "$err"; } &&
    [ "$tries" -lt 2 ]; then
    tries=$((tries + 1))
    [ -n "${TOVREK_WINE_RETRIES:-}" ] &&
      printf 'retry %d of %s: %s\n' "$tries" "$1" "$(head -n 1 "$err" | grep . || echo '(no message)')" >>"$TOVREK_WINE_RETRIES"
    rm -f "$out" "$err"
    continue
  fi
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  exit "$status"
done
