#!/usr/bin/env bash
# The Windows build, checked under wine: cross-builds tovrek.exe and the
# modules' tests with mingw-w64 (cmake/toolchain-mingw64.cmake), runs the
# tests, compares tovrek.exe with this machine's build byte for byte on the
# bundled layouts, on generated ones and on a 20 MB one (compare_builds.sh),
# holds the redirected messages of both programs to the Shift-JIS bytes with
# LANG=ja_JP.UTF-8 in the Windows environment, runs 16 appends to one library at once, stops 20 runs with Ctrl-C while
# they write, and makes the zip.
#
#   tests/cross/windows_check.sh HOST_BUILD_DIR [WORK_DIR]
#
# HOST_BUILD_DIR is a build of this tree for this machine (tovrek and
# layout_generator built). Needs g++-mingw-w64-x86-64-posix, wine64 and
# locales (for a Japanese locale made here: under it wine hands programs
# their arguments in code page 932, as a Japanese Windows does).
# WINDOWS_LAYOUTS (default 2000) sets how many layouts are generated,
# WINDOWS_SEED (default 1) which ones. Every program is started through the
# launcher built with the tests (wine_run.sh), which takes its status from
# the Windows side; a start of wine that fails before the program ran is
# tried again, and each retry is a line in WORK_DIR/wine-retries.log.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
host_build=$(cd "${1:?usage: windows_check.sh HOST_BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$host_build/windows}
layouts=${WINDOWS_LAYOUTS:-2000}
seed=${WINDOWS_SEED:-1}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$work"
work=$(cd "$work" && pwd)

host_tovrek=$host_build/src/driver/tovrek
[ -x "$host_tovrek" ] || { echo "windows_check: $host_tovrek is not built" >&2; exit 2; }
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  { echo "windows_check: g++-mingw-w64-x86-64-posix is missing" >&2; exit 2; }
wine=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; }) ||
  { echo "windows_check: wine64 is missing" >&2; exit 2; }
toolchain=$top/cmake/toolchain-mingw64.cmake
say() { echo "windows_check: $*"; }

# A wine of our own, away from the user's: its first start sets it up.
export WINEPREFIX=$work/wine
export WINEDEBUG=-all
export TOVREK_WINE_RETRIES=$work/wine-retries.log
: >"$TOVREK_WINE_RETRIES"
if [ ! -d "$WINEPREFIX" ]; then
  say "setting up wine in $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
fi
locales=$work/locales
if [ ! -d "$locales/ja_JP.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" ||
    { echo "windows_check: cannot make the ja_JP.UTF-8 locale (Debian: locales)" >&2; exit 2; }
fi
japanese=(env LOCPATH="$locales" LC_ALL=ja_JP.UTF-8)

# GoogleTest from the Debian sources, built for Windows.
if [ ! -f "$work/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$work/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/gtest" >/dev/null
  cmake --build "$work/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null
fi

say "building tovrek.exe and the tests"
cmake -S "$top" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DGTest_DIR="$work/gtest/lib/cmake/GTest" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$jobs" >/dev/null
exe=$work/build/src/driver/tovrek.exe
export TOVREK_WINE_LAUNCHER=$work/build/tests/cross/wine_launcher.exe
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
say "tovrek.exe loads only $dlls"
for dll in $dlls; do
  case ${dll,,} in
  kernel32.dll | msvcrt.dll | advapi32.dll) ;;
  *) echo "windows_check: tovrek.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
  esac
done

say "the modules' tests under wine"
ctest --test-dir "$work/build" --output-on-failure -j "$jobs"

say "tovrek.exe against this machine's tovrek"
cases=$work/cases
rm -rf "$cases"
BIG_MB=20 "$here/gather_cases.sh" "$top" "$host_build" "$cases" "$layouts" "$seed"
BUILD_A=$host_tovrek BUILD_B="${japanese[*]} $here/wine_run.sh $wine $exe" B_NAMES_IN_UTF8=1 \
  "$here/compare_builds.sh" "$cases" "$work/compare"

say "LANG=ja_JP.UTF-8 in the Windows environment: redirected, the messages are Shift-JIS bytes still"
# Git for Windows and MSYS set LANG; the program must not follow it, since
# only a console shows text and a file or a pipe keeps the program's bytes.
lang=$work/lang
rm -rf "$lang" && mkdir -p "$lang"
printf '[DrawItems]\r\nFLSH:X=1,Y=2,a\r\nnot a record\r\n' >"$lang/bad.pcb"
seen=$(cd "$lang" && LANG=ja_JP.UTF-8 "${japanese[@]}" "$here/wine_run.sh" "$wine" \
  "$WINEPREFIX/drive_c/windows/system32/cmd.exe" /c "echo %LANG%" | tr -d '\r')
[ "$seen" = ja_JP.UTF-8 ] || { echo "windows_check: the Windows side sees LANG as '$seen'" >&2; exit 1; }
check_exe=$work/build/src/check/tovrek-check.exe
host_check=$host_build/src/check/tovrek-check
n=0
for words in "tovrek bad.pcb out.lib" "tovrek missing.pcb out.lib" "tovrek" \
    "tovrek-check bad.pcb" "tovrek-check missing.pcb" "tovrek-check"; do
  n=$((n + 1))
  set -- $words
  case $1 in tovrek) windows=$exe host=$host_tovrek ;; *) windows=$check_exe host=$host_check ;; esac
  shift
  (cd "$lang" && rm -f out.lib && { "$host" "$@" >host.$n.out 2>host.$n.err || true; })
  (cd "$lang" && rm -f out.lib && { LANG=ja_JP.UTF-8 "${japanese[@]}" "$here/wine_run.sh" "$wine" "$windows" "$@" \
    >windows.$n.out 2>windows.$n.err || true; })
  for stream in out err; do
    cmp -s "$lang/host.$n.$stream" "$lang/windows.$n.$stream" ||
      { echo "windows_check: '$words' under LANG=ja_JP.UTF-8 wrote other bytes to its std$stream:" >&2
        od -An -c "$lang/windows.$n.$stream" | head -n 5 >&2; exit 1; }
  done
done
LC_ALL=C grep -qF $'\x83t\x83H\x81[\x83}\x83b\x83g' "$lang/windows.1.err" ||
  { echo "windows_check: the refused layout's message is not in Shift-JIS" >&2; exit 1; }

# A layout long enough that many appends overlap.
trial=$work/trial
rm -rf "$trial"
mkdir -p "$trial"
"$host_build/tests/cross/layout_generator" --plain 20000 >"$trial/board.pcb"
(cd "$trial" && "$host_tovrek" board.pcb part.lib P /A)
body=$(tail -n +2 "$trial/part.lib" | od -An -v -tx1 | tr -d ' \n')

# What wine_run.sh does when wine falls over, with a wine that does so on
# purpose: once after the program has ended (status 127 and ld.so's line,
# as seen on a loaded machine), and once before the launcher ran, after the
# library was changed, which a retry must put back.
say "wine_run.sh against a wine that falls over"
faulty=$work/faulty
rm -rf "$faulty"
mkdir -p "$faulty"
cat >"$faulty/wine_after" <<EOF
#!/bin/sh
"$wine" "\$@"
echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!" >&2
exit 127
EOF
cat >"$faulty/wine_before" <<EOF
#!/bin/sh
[ -e "$faulty/fell" ] && exec "$wine" "\$@"
: >"$faulty/fell"
echo broken >>parts.lib
echo "wine: could not load kernel32.dll, status c0000135" >&2
exit 1
EOF
chmod +x "$faulty/wine_after" "$faulty/wine_before"
cp "$trial/board.pcb" "$faulty/board.pcb"
printf '[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n' >"$faulty/old.lib"
(cd "$faulty" && cp old.lib parts.lib && "$host_tovrek" board.pcb parts.lib P /A && mv parts.lib want.lib)
for fault in after before; do
  cp "$faulty/old.lib" "$faulty/parts.lib"
  status=0
  (cd "$faulty" && TOVREK_WINE_RETRIES=$faulty/log TOVREK_WINE_KEEP=parts.lib \
    "$here/wine_run.sh" "$faulty/wine_$fault" "$exe" board.pcb parts.lib P /A >out 2>err) || status=$?
  [ "$status" = 0 ] && [ ! -s "$faulty/out" ] && [ ! -s "$faulty/err" ] &&
    cmp -s "$faulty/want.lib" "$faulty/parts.lib" ||
    { echo "windows_check: with wine falling over $fault the run, status $status, errors $(cat "$faulty/err")" >&2; exit 1; }
done
[ "$(grep -c '^after exit 0 .*wine ended with 127' "$faulty/log")" = 1 ] &&
  [ "$(grep -c '^retry 1 .*before the launcher' "$faulty/log")" = 1 ] ||
  { echo "windows_check: the retries log of the faulty wine is not as it should be:" >&2; cat "$faulty/log" >&2; exit 1; }

say "16 appends to one library at once"
printf '[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n\032' >"$trial/parts.lib"
# They share the library, so a retry puts no file back (TOVREK_WINE_KEEP):
# the program had not run, and the others' parts must stay.
pids=()
for i in $(seq 0 15); do
  (cd "$trial" && "$here/wine_run.sh" "$wine" "$exe" board.pcb parts.lib "P$i" /A) &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || { echo "windows_check: an append failed" >&2; exit 1; }
done
# The old part stays first, its end mark cut; then each new part: its GROUP
# line and the lone part's lines, byte for byte.
head -c 33 "$trial/parts.lib" | cmp -s - <(printf '[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\nG') ||
  { echo "windows_check: the old part did not stay first, its end mark cut" >&2; exit 1; }
rm -f "$trial"/piece.*
awk -v RS='GROUP:' -v dir="$trial" 'NR > 2 { printf "GROUP:%s", $0 > (dir "/piece." NR) }' "$trial/parts.lib"
names=$(sed -n 's/^GROUP:\(P[0-9]*\)\r$/\1/p' "$trial/parts.lib" | sort | tr '\n' ' ')
expected=$(for i in $(seq 0 15); do echo "P$i"; done | sort | tr '\n' ' ')
[ "$names" = "$expected" ] || { echo "windows_check: the parts are $names" >&2; exit 1; }
[ "$(ls "$trial"/piece.* | wc -l)" = 16 ] || { echo "windows_check: not 16 parts" >&2; exit 1; }
for piece in "$trial"/piece.*; do
  [ "$(tail -n +2 "$piece" | od -An -v -tx1 | tr -d ' \n')" = "$body" ] ||
    { echo "windows_check: a part is not whole: $piece" >&2; exit 1; }
done
rm -f "$trial"/piece.*

# Ctrl-C while the run writes: wine hands SIGINT to the program as Ctrl-C.
# A try counts once the library has grown (the second pass is writing)
# before the signal came and the run ended by it, with the status Windows
# gives (STATUS_CONTROL_C_EXIT, whose low byte wine exits with). Wine takes
# some 40 ms to bring the event to the program, and one that comes after the
# part is committed ends nothing: the layout is large enough (some 54 MB)
# that its part takes longer to write than that.
say "20 Ctrl-C while tovrek.exe writes its part"
BIG=$trial/stop.pcb
"$host_build/tests/cross/layout_generator" --plain 2000000 >"$BIG"
printf '[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n' >"$trial/old.lib"
old_size=$(stat -c %s "$trial/old.lib")
stopped=0 tries=0
while [ "$stopped" -lt 20 ]; do
  tries=$((tries + 1))
  [ "$tries" -le 60 ] || { echo "windows_check: only $stopped of $tries tries came while writing" >&2; exit 1; }
  form=$((tries % 2))
  if [ "$form" = 1 ]; then
    cp "$trial/old.lib" "$trial/parts.lib"
    words=("$BIG" parts.lib P /A) start=$old_size
  else
    rm -f "$trial/parts.lib"
    words=("$BIG" parts.lib P) start=0
  fi
  (cd "$trial" && exec "$wine" "$exe" "${words[@]}" 2>"$trial/err") &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && [ "$(stat -c %s "$trial/parts.lib" 2>/dev/null || echo 0)" -le "$start" ]; do
    sleep 0.005
  done
  kill -INT "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  if [ "$status" = 1 ] && { [ ! -s "$trial/err" ] || grep -q '^wine: ' "$trial/err"; }; then
    echo "retry of a Ctrl-C try: $(head -n 1 "$trial/err" | grep . || echo '(no message)')" >>"$TOVREK_WINE_RETRIES"
    continue
  fi
  [ "$status" = 58 ] || continue # it ended before the signal came
  if [ "$form" = 1 ]; then
    cmp -s "$trial/old.lib" "$trial/parts.lib" ||
      { echo "windows_check: Ctrl-C left the appended library changed" >&2; exit 1; }
  else
    [ "$(stat -c %s "$trial/parts.lib")" = 0 ] ||
      { echo "windows_check: Ctrl-C left a part in the new library" >&2; exit 1; }
  fi
  [ ! -e "$trial/parts.lib-tovrek-journal" ] || { echo "windows_check: a run Ctrl-C stopped left its journal" >&2; exit 1; }
  stopped=$((stopped + 1))
done
say "$stopped of $tries tries stopped while writing, each library as it was"
# A run Ctrl-C stops removes its journal; one killed outright (as
# TerminateProcess or a power cut would) leaves it, and the next run puts the
# library back before it appends.
killed=no
for try in 1 2 3 4 5 6 7 8 9 10; do
  rm -f "$trial/parts.lib-tovrek-journal"
  cp "$trial/old.lib" "$trial/parts.lib"
  (cd "$trial" && exec "$wine" "$exe" "$BIG" parts.lib P /A 2>/dev/null) &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && [ "$(stat -c %s "$trial/parts.lib")" -le "$old_size" ]; do sleep 0.005; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" || true
  if [ -e "$trial/parts.lib-tovrek-journal" ] && [ "$(stat -c %s "$trial/parts.lib")" -gt "$old_size" ]; then
    killed=yes
    break
  fi
done
[ "$killed" = yes ] || { echo "windows_check: no append was killed while writing" >&2; exit 1; }
(cd "$trial" && TOVREK_WINE_KEEP="parts.lib parts.lib-tovrek-journal" "$here/wine_run.sh" "$wine" "$exe" board.pcb parts.lib P /A)
cat "$trial/old.lib" "$trial/part.lib" | cmp -s - "$trial/parts.lib" ||
  { echo "windows_check: the append after a killed one is not the old library and its part" >&2; exit 1; }
[ ! -e "$trial/parts.lib-tovrek-journal" ] || { echo "windows_check: a journal stayed" >&2; exit 1; }

say "the zip"
(cd "$work/build" && cpack -G ZIP >/dev/null)
zip=$work/build/tovrek-$(sed -n 's/^project(tovrek VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")-win64.zip
cmake -E tar tf "$zip"
for file in tovrek.exe tovrek-check.exe README.txt LICENSE.txt tovrek.txt tovrek-check.txt \
    examples/board.pcb examples/board.lib; do
  cmake -E tar tf "$zip" | grep -qx "tovrek-[0-9.]*-win64/$file" ||
    { echo "windows_check: the zip lacks $file" >&2; exit 1; }
done
# Its texts as Notepad reads them: every line ended by CR LF, the UTF-8 mark
# before any text that is not plain ASCII, no hyphen groff's line breaking
# put in, and README.txt and LICENSE.txt the sources' own lines.
unpacked=$work/zip-contents
rm -rf "$unpacked" && mkdir -p "$unpacked" && (cd "$unpacked" && cmake -E tar xf "$zip")
texts=$(echo "$unpacked"/tovrek-*-win64)
for file in README.txt LICENSE.txt tovrek.txt tovrek-check.txt; do
  t=$texts/$file
  [ "$(tr -cd '\n' < "$t" | wc -c)" = "$(grep -c $'\r$' "$t")" ] ||
    { echo "windows_check: $file has a line without CR LF" >&2; exit 1; }
  if LC_ALL=C grep -q $'[\x80-\xff]' "$t"; then
    [ "$(head -c 3 "$t" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
      { echo "windows_check: $file is not marked as UTF-8" >&2; exit 1; }
  fi
  ! grep -q $'\xe2\x80\x90' "$t" || { echo "windows_check: $file holds a hyphen U+2010" >&2; exit 1; }
done
tail -c +4 "$texts/README.txt" | tr -d '\r' | cmp -s - "$top/README.md" ||
  { echo "windows_check: README.txt is not README.md" >&2; exit 1; }
tr -d '\r' < "$texts/LICENSE.txt" | cmp -s - "$top/LICENSE" ||
  { echo "windows_check: LICENSE.txt is not LICENSE" >&2; exit 1; }

retries=$(grep -c '^retry' "$TOVREK_WINE_RETRIES" || true)
after=$(grep -c '^after exit' "$TOVREK_WINE_RETRIES" || true)
say "all passed; wine failed to start a program $retries times and was started again;" \
  "it fell over $after times after the program had ended (see $TOVREK_WINE_RETRIES)"
