#!/usr/bin/env bash
# Runs two builds of tovrek on every layout of a folder, each in four forms,
# and requires byte-identical statuses, standard output, error streams and
# libraries, and no file that one build leaves and the other not:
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

# Each form's words for each build, worked out once: words_A_FORM and
# words_B_FORM, blank-separated (no word has a blank).
forms="named_after named append shift_jis"
for form in $forms; do
  a= b=
  while IFS= read -r -d '' word; do
    a+="${a:+ }$word"
    b+="${b:+ }$(b_word "$word")"
  done < <(form_words "$form")
  printf -v "words_A_$form" '%s' "$a"
  printf -v "words_B_$form" '%s' "$b"
  export "words_A_$form" "words_B_$form"
done

# Runs one build (A or B) of one form in DIR; leaves status, out.bin,
# err.bin and the library, under build A's name for it. Runs in the shell
# itself, not in one of its own: every process started costs, and there are
# thousands of runs.
run_build() {
  local build=$1 form=$2 dir=$3 command words=() library words_name=words_$1_$2 a_name=words_A_$2
  read -r -a words <<<"${!words_name}"
  if [ "$form" = append ]; then
    printf '[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n\032\032\032' >"$dir/parts.lib"
  fi
  if [ "$build" = A ]; then command=$BUILD_A; else command=$BUILD_B; fi
  local status=0
  cd "$dir" || return 1
  # The library is the file a retry of wine's puts back (tests/cross/wine_run.sh).
  # shellcheck disable=SC2086 # the command is split into its words
  TOVREK_WINE_KEEP=${words[1]} $command "${words[@]}" </dev/null >out.bin 2>err.bin || status=$?
  echo "$status" >status
  read -r -a library <<<"${!a_name}"
  if [ "${words[1]}" != "${library[1]}" ] && [ -e "${words[1]}" ]; then mv -- "${words[1]}" "${library[1]}"; fi
}

# What a run left, for the log of a CI machine whose folders are gone.
show_run() {
  local dir=$2 library a_name=words_A_$3
  read -r -a library <<<"${!a_name}"
  library=$dir/${library[1]}
  printf '  %s: status %s, output %s bytes, library %s, errors: ' "$1" \
    "$(cat "$dir/status")" "$(wc -c <"$dir/out.bin")" \
    "$([ -e "$library" ] && echo "$(wc -c <"$library") bytes" || echo none)"
  head -c 300 "$dir/err.bin" | cat -v | tr '\n' '|'
  echo
}

# Runs both builds of a layout in its four forms, each in a folder of its
# own (RUNS/NAME.A/FORM, RUNS/NAME.B/FORM), and holds the two trees equal,
# file for file: a file one build leaves and the other not differs too.
compare_case() {
  local layout=$1 name base form dirs=() line file
  name=${layout##*/}
  name=${name%.pcb}
  base=$work/runs/$name
  for form in $forms; do dirs+=("$base.A/$form" "$base.B/$form"); done
  mkdir -p "${dirs[@]}"
  tee "${dirs[@]/%//board.pcb}" <"$layout" >/dev/null
  for form in $forms; do
    run_build A "$form" "$base.A/$form"
    run_build B "$form" "$base.B/$form"
  done
  cd "$work" || return 1
  if diff -rq "$base.A" "$base.B" >/dev/null; then
    rm -rf "$base.A" "$base.B"
    return 0
  fi
  for form in $forms; do
    line=$(diff -rq "$base.A/$form" "$base.B/$form" | head -n 1)
    [ -n "$line" ] || continue
    case $line in
    "Files $base.A/$form/"*) file=${line#"Files $base.A/$form/"} file=${file%% and *} ;;
    "Only in $base.A/$form"*) file="${line##*: } (A's only)" ;;
    "Only in $base.B/$form"*) file="${line##*: } (B's only)" ;;
    *) file=$line ;;
    esac
    # One write, so that the cases running at once do not mix their lines.
    printf '%s\n' "DIFFERENT: $name ($form) $file; see $base.A/$form and $base.B/$form" \
      "$(show_run A "$base.A/$form" "$form")" "$(show_run B "$base.B/$form" "$form")" >&2
  done
  return 1
}

# Several layouts for each shell, which itself takes a while to start.
compare_cases() {
  local layout failed=0
  for layout; do compare_case "$layout" || failed=1; done
  return "$failed"
}
export -f compare_case compare_cases show_run run_build
export work forms BUILD_A BUILD_B B_NAMES_IN_UTF8

count=$(find "$cases" -name '*.pcb' | wc -l)
echo "compare_builds: $count layouts in 4 forms, $BUILD_A against $BUILD_B"
if ! find "$cases" -name '*.pcb' -print0 | sort -z |
    xargs -0 -P "$jobs" -n 8 bash -c 'compare_cases "$@"' compare_cases; then
  echo "compare_builds: FAILED" >&2
  exit 1
fi
echo "compare_builds: all $count layouts identical in all 4 forms"
