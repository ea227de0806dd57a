#!/usr/bin/env bash
# Runs a Windows program under wine, as the Windows build's tests and checks
# do:   wine_run.sh WINE PROGRAM.exe [ARG ...]
#
# The program is started by the launcher TOVREK_WINE_LAUNCHER names
# (tests/cross/wine_launcher.cpp, built with the Windows tests), which writes
# on the Windows side how far the program got and the exit code it ended
# with. This script ends with that recorded status, not with wine's: wine can
# fall over while it tears down a process that has ended (an ld.so assertion
# in _dl_fini, status 127), after the program has done its work. The
# program's standard output and error stream pass through as it wrote them;
# only lines that wine itself writes once the program has ended ("wine: ..."
# or "Inconsistency detected by ld.so: ...", at the end of the error stream)
# are taken out. Wine's notes on what it does not implement go nowhere
# (WINEDEBUG=-all).
#
# A start is tried again, at most twice, only where the record proves that
# none of the program's code ran: no record, or one without "started" (wine
# failed before the launcher ran, or before the program was let run). Before
# a retry the files TOVREK_WINE_KEEP names (blank-separated, from the current
# folder) are put back as they were before the first try, those that were
# not there removed; a run whose files other runs change at the same time
# names none. Each retry, and each fault of wine's after the program's end,
# is a line with its reason in the file TOVREK_WINE_RETRIES names (when set).
set -u
wine=$1
shift
export WINEDEBUG=-all
launcher=${TOVREK_WINE_LAUNCHER:-}
[ -n "$launcher" ] && [ -f "$launcher" ] ||
  { echo "wine_run.sh: TOVREK_WINE_LAUNCHER does not name the built wine_launcher.exe" >&2; exit 2; }

# Sets the variable $1 to the path $2 as a Windows program takes it: wine's
# drive Z: is the root.
windows_path() {
  local path=$2
  case $path in /*) ;; *) path=$PWD/$path ;; esac
  printf -v "$1" 'Z:%s' "${path//\//\\}"
}

note() {
  [ -z "${TOVREK_WINE_RETRIES:-}" ] || printf '%s\n' "$*" >>"$TOVREK_WINE_RETRIES"
}

# Takes wine's own lines off the end of the error stream into $cut.
cut_wine_lines() {
  local lines=() last
  cut=
  mapfile -t lines <"$err"
  while [ ${#lines[@]} -gt 0 ]; do
    last=${lines[-1]}
    case $last in
    'wine: '* | 'Inconsistency detected by ld.so: '*) ;;
    *) break ;;
    esac
    cut="$last${cut:+ | }$cut"
    unset 'lines[-1]'
  done
  if [ -n "$cut" ]; then head -n ${#lines[@]} "$err" >"$err.cut" && mv "$err.cut" "$err"; fi
}

keep_files() {
  local i=0 file
  for file in ${TOVREK_WINE_KEEP:-}; do
    if [ -e "$file" ]; then cp -p -- "$file" "$base.kept.$i"; fi
    i=$((i + 1))
  done
}

put_back_files() {
  local i=0 file
  for file in ${TOVREK_WINE_KEEP:-}; do
    if [ -e "$base.kept.$i" ]; then cp -p -- "$base.kept.$i" "$file"; else rm -f -- "$file"; fi
    i=$((i + 1))
  done
}

# The error stream, the records and the kept files are $base.*; standard
# output goes straight through, since nothing but the program writes to it.
base=${TMPDIR:-/tmp}/wine_run.$$.$RANDOM
err=$base.err
trap 'rm -f "$base".*' EXIT
windows_path program "$1"
shift
keep_files
tries=0
while :; do
  record=$base.record.$tries
  windows_path record_name "$record"
  "$wine" "$launcher" "$record_name" "$program" "$@" 2>"$err"
  status=$?
  # The record's lines, each between newlines.
  steps=
  [ ! -e "$record" ] || read -r -d '' steps <"$record"
  steps=$'\n'$steps$'\n'
  case $steps in
  *$'\nexit '*)
    code=${steps##*$'\nexit '}
    code=$((${code%%$'\n'*} & 255))
    cut=
    [ ! -s "$err" ] || cut_wine_lines
    if [ "$status" != "$code" ] || [ -n "$cut" ]; then
      note "after exit $code of $program: wine ended with $status: ${cut:-(no message)}"
    fi
    [ ! -s "$err" ] || cat "$err" >&2
    exit "$code"
    ;;
  *$'\nstarted\n'*)
    [ ! -s "$err" ] || cat "$err" >&2
    echo "wine_run.sh: $program ran, but wine ended ($status) before its end was recorded" >&2
    [ "$status" != 0 ] || status=125
    exit "$status"
    ;;
  esac
  if [ "$tries" -ge 2 ]; then
    [ ! -s "$err" ] || cat "$err" >&2
    [ "$status" != 0 ] || status=125
    exit "$status"
  fi
  tries=$((tries + 1))
  case $steps in
  $'\n\n') why="wine ended with $status before the launcher made its record" ;;
  *$'\nnot started '*)
    why=${steps##*$'\nnot started '}
    why="the program could not be made (error ${why%%$'\n'*})"
    ;;
  *) why="wine ended with $status before the program was let run" ;;
  esac
  first=
  [ ! -s "$err" ] || read -r first <"$err"
  note "retry $tries of $program: $why: ${first:-(no message)}"
  put_back_files
done
