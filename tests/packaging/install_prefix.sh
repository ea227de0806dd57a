#!/usr/bin/env bash
# `cmake --install` into a scratch prefix gives exactly the installed tree,
# and the installed tovrek converts the installed example like the build's.
#   install_prefix.sh CMAKE BUILD_DIR SOURCE_DIR TOVREK
set -u
. "$(dirname "$0")/common.sh"
cmake=$1 build=$2 source=$3 tovrek=$4
make_scratch
prefix=$scratch/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"

# GNUInstallDirs may choose lib64 and the like, but these four are fixed.
expected='bin/tovrek
share/doc/tovrek/README.md
share/doc/tovrek/examples/board.pcb
share/man/man1/tovrek.1'
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files:
$actual
expected:
$expected"
[ -x "$prefix/bin/tovrek" ] || fail "bin/tovrek is not executable"
cmp "$source/doc/tovrek.1" "$prefix/share/man/man1/tovrek.1" || fail "man page differs"
cmp "$source/README.md" "$prefix/share/doc/tovrek/README.md" || fail "README differs"
cmp "$source/examples/board.pcb" "$prefix/share/doc/tovrek/examples/board.pcb" || fail "example differs"

convert_example "$tovrek" "$source/examples/board.pcb" "$scratch/build-run"
convert_example "$prefix/bin/tovrek" "$prefix/share/doc/tovrek/examples/board.pcb" "$scratch/installed-run"
same_conversion "$scratch/build-run" "$scratch/installed-run"

if command -v man >/dev/null; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/tovrek.1" 2>&1) ||
        fail "man -l on the installed page failed: $out"
    grep -q 'TOVREK(1)' <<<"$out" || fail "man -l did not render the installed page"
    # man finds the page by name when the prefix is on its path.
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH="$prefix/share/man" man tovrek 2>&1) ||
        fail "man tovrek with MANPATH=prefix/share/man failed: $out"
    grep -q 'TOVREK(1)' <<<"$out" || fail "man tovrek did not find the installed page"
fi
exit 0
