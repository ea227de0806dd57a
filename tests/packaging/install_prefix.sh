#!/usr/bin/env bash
# `cmake --install` into a scratch prefix gives exactly the installed tree,
# and the installed tovrek converts the installed example like the build's.
#   install_prefix.sh CMAKE BUILD_DIR SOURCE_DIR TOVREK VERSION
set -u
. "$(dirname "$0")/common.sh"
cmake=$1 build=$2 source=$3 tovrek=$4 version=$5
make_scratch
prefix=$scratch/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"

# GNUInstallDirs may choose lib64 and the like, but these are fixed.
expected='bin/tovrek
bin/tovrek-check
share/doc/tovrek/README.md
share/doc/tovrek/changelog.gz
share/doc/tovrek/copyright
share/doc/tovrek/examples/board.lib
share/doc/tovrek/examples/board.pcb
share/man/man1/tovrek-check.1.gz
share/man/man1/tovrek.1.gz'
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files:
$actual
expected:
$expected"
[ -x "$prefix/bin/tovrek" ] || fail "bin/tovrek is not executable"
"$prefix/bin/tovrek-check" --quiet "$prefix/share/doc/tovrek/examples/board.pcb" ||
    fail "the installed tovrek-check does not take the example"
if command -v readelf >/dev/null; then
    readelf -S -W "$prefix/bin/tovrek" | grep -qE '\.symtab|\.debug_' && fail "bin/tovrek is not stripped"
fi
same_documents "$source" "$prefix/share" "$version"

convert_example "$tovrek" "$source/examples/board.pcb" "$scratch/build-run"
convert_example "$prefix/bin/tovrek" "$prefix/share/doc/tovrek/examples/board.pcb" "$scratch/installed-run"
same_conversion "$scratch/build-run" "$scratch/installed-run"

if command -v man >/dev/null; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/tovrek.1.gz" 2>&1) ||
        fail "man -l on the installed page failed: $out"
    grep -q 'TOVREK(1)' <<<"$out" || fail "man -l did not render the installed page"
    # man finds the page by name when the prefix is on its path.
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH="$prefix/share/man" man tovrek 2>&1) ||
        fail "man tovrek with MANPATH=prefix/share/man failed: $out"
    grep -q 'TOVREK(1)' <<<"$out" || fail "man tovrek did not find the installed page"
fi

# The README's removal: the manifest names every file the install put in
# place, so that removing them and the documents' folder leaves nothing.
xargs -d '\n' rm -f < "$build/install_manifest.txt" || fail "removing the manifest's files failed"
rm -rf "$prefix/share/doc/tovrek"
left=$(cd "$prefix" && find . -type f)
[ -z "$left" ] || fail "files the manifest does not name:
$left"
exit 0
