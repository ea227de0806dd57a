#!/usr/bin/env bash
# Runs two builds of tovrek on every layout of a folder, each in four forms,
# and requires byte-identical statuses, standard output, error streams and
# libraries:
#   board.pcb parts.lib              a new library named after itself
#   board.pcb parts.lib U1           a new library with a part name
#   board.pcb parts.lib R2 /A        an append to a library that ends in DOS
#                                    padding
#   board.pcb BUHIN.lib              a new library whose name, and so the
#                                    part's, is Shift-JIS (BUHIN: the bytes
#                                    of the word for a part, 0x95 0x94 0x95 0x69)
# Each run has a folder of its own, so that the arguments, and with them the
# messages, are the same for both builds.
#
#   compare_builds.sh CASES_DIR WORK_DIR
#
# The builds are commands in the environment, each split into words as the
# shell splits them: BUILD_A (the reference, this machine's build) and
# BUILD_B. With B_NAMES_IN_UTF8=1, build B is given its arguments in UTF-8
# and names its files so: wine with a Japanese locale, whose programs see
# the arguments as the Shift-JIS bytes a Japanese Windows passes.
# COMPARE_JOBS (default: the processors) runs that many cases at once.
set -euo pipefail

cases=$(cd "${1:?usage: compare_builds.sh CASES_DIR WORK_DIR}" && pwd)
work=${2:?usage: compare_builds.sh CASES_DIR WORK_DIR}
: "${BUILD_A:?BUILD_A names the reference build}" "${BUILD_B:?BUILD_B names the build compared}"
jobs=${COMPARE_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/runs"
mkdir -p "$work/runs"

# The arguments of a form, as bytes.
form_words() {
  case $1 in
  named_after) printf '%s\0' board.pcb parts.lib ;;
  named) printf '%s\0' board.pcb parts.lib U1 ;;
  append) printf '%s\0' board.pcb parts.lib R2 /A ;;
  shift_jis) printf '%s\0' board.pcb "$(printf '\x95\x94\x95\x69.lib')" ;;
  esac
}

# The same words as build B takes them.
b_word() {
  if [ "${B_NAMES_IN_UTF8:-0}" = 1 ]; then
    printf '%s' "$1" | iconv -f CP932 -t UTF-8
  else
    printf '%s' "$1"
  fi
}

# Runs one build (A or B) of one form in DIR; leaves status, out.bin,
# err.bin and the library, renamed library.bin.
run_build() {
  local build=$1 form=$2 dir=$3 command words=() word library
  while IFS= read -r -d '' word; do
    if [ "$build" = B ]; then word=$(b_word "$word"); fi
    words+=("$word")
  done < <(form_words "$form")
  if [ "$form" = append ]; then
    printf '[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n\032\032\032' >"$dir/parts.lib"
  fi
  if [ "$build" = A ]; then command=$BUILD_A; else command=$BUILD_B; fi
  local status=0
  # shellcheck disable=SC2086 # the command is split into its words
  (cd "$dir" && $command "${words[@]}" </dev/null >out.bin 2>err.bin) || status=$?
  echo "$status" >"$dir/status"
  library=$dir/${words[1]}
  if [ -e "$library" ]; then mv "$library" "$dir/library.bin"; fi
}

# What a run left, for the log of a CI machine whose folders are gone.
show_run() {
  local dir=$2
  printf '  %s: status %s, output %s bytes, library %s, errors: ' "$1" \
    "$(cat "$dir/status")" "$(wc -c <"$dir/out.bin")" \
    "$([ -e "$dir/library.bin" ] && echo "$(wc -c <"$dir/library.bin") bytes" || echo none)"
  head -c 300 "$dir/err.bin" | cat -v | tr '\n' '|'
  echo
}

compare_case() {
  local layout=$1 name base form build file
  name=$(basename "$layout" .pcb)
  for form in named_after named append shift_jis; do
    base=$work/runs/$name.$form
    for build in A B; do
      mkdir -p "$base.$build"
      cp "$layout" "$base.$build/board.pcb"
      run_build "$build" "$form" "$base.$build"
    done
    for file in status out.bin err.bin library.bin; do
      [ -e "$base.A/$file" ] || [ -e "$base.B/$file" ] || continue
      if ! cmp -s "$base.A/$file" "$base.B/$file"; then
        echo "DIFFERENT: $name ($form) $file; see $base.A and $base.B" >&2
        show_run A "$base.A" >&2
        show_run B "$base.B" >&2
        return 1
      fi
    done
    rm -rf "$base.A" "$base.B"
  done
}
export -f compare_case show_run run_build form_words b_word
export work BUILD_A BUILD_B B_NAMES_IN_UTF8

count=$(find "$cases" -name '*.pcb' | wc -l)
echo "compare_builds: $count layouts in 4 forms, $BUILD_A against $BUILD_B"
if ! find "$cases" -name '*.pcb' -print0 | sort -z |
    xargs -0 -P "$jobs" -n 1 bash -c 'compare_case "$0"'; then
  echo "compare_builds: FAILED" >&2
  exit 1
fi
echo "compare_builds: all $count layouts identical in all 4 forms"
