#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes.
#   deb_package.sh build    CPACK BUILD_DIR OUT_DIR    make it into OUT_DIR (fixture)
#   deb_package.sh contents OUT_DIR VERSION SOURCE_DIR its files, documents and control fields
#   deb_package.sh binary   OUT_DIR                    its tovrek is stripped, hardened, loads libc alone
#   deb_package.sh lintian  OUT_DIR                    lintian --pedantic finds no error or warning
#   deb_package.sh run      OUT_DIR SOURCE_DIR TOVREK  unpacked, its tovrek works
#   deb_package.sh shlibdeps CMAKE SOURCE_DIR          without dpkg-shlibdeps no package is made
set -u
. "$(dirname "$0")/common.sh"
mode=$1

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"

the_deb() {
    local debs=("$1"/tovrek_*.deb)
    [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "expected one tovrek_*.deb in $1, found: ${debs[*]}"
    deb=${debs[0]}
}

# unpack_deb: the package's files under $root, in a scratch folder.
unpack_deb() {
    make_scratch
    root=$scratch/root
    dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
}

case $mode in
shlibdeps)
    cmake=$2 source=$3
    out=$(env PATH=/nonexistent "$cmake" -DCPACK_GENERATOR=DEB -P "$source/cmake/packaging_check.cmake" 2>&1) &&
        fail "a Debian package would be made without dpkg-shlibdeps"
    grep -q 'dpkg-shlibdeps' <<<"$out" || fail "the refusal does not say what is missing: $out"
    ;;
build)
    command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps (dpkg-dev) is not installed"
    cpack=$2 build=$3 out=$4
    rm -rf "$out" && mkdir -p "$out" || fail "cannot make $out"
    # -B keeps the package and cpack's staging tree out of the build folder.
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
        fail "cpack failed: $(cat "$out/cpack.log")"
    the_deb "$out"
    ;;
contents)
    out=$2 version=$3 source=$4
    the_deb "$out"
    listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c failed"
    files=$(awk '/^-/ { print $6 }' <<<"$listing" | LC_ALL=C sort)
    expected='./usr/bin/tovrek
./usr/bin/tovrek-check
./usr/share/doc/tovrek/README.md
./usr/share/doc/tovrek/changelog.gz
./usr/share/doc/tovrek/copyright
./usr/share/doc/tovrek/examples/board.lib
./usr/share/doc/tovrek/examples/board.pcb
./usr/share/man/man1/tovrek-check.1.gz
./usr/share/man/man1/tovrek.1.gz'
    [ "$files" = "$expected" ] || fail "the package holds:
$files
expected:
$expected"
    grep -qE '^-rwxr-xr-x .* \./usr/bin/tovrek$' <<<"$listing" || fail "usr/bin/tovrek is not mode 755"
    grep -qE '^-rwxr-xr-x .* \./usr/bin/tovrek-check$' <<<"$listing" || fail "usr/bin/tovrek-check is not mode 755"
    grep -E '^-' <<<"$listing" | grep -vE '^-rw-r--r-- |/usr/bin/tovrek(-check)?$' &&
        fail "a document is not mode 644"
    unpack_deb
    same_documents "$source" "$root/usr/share" "$version"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = tovrek ] || fail "Package: $(field Package)"
    # Exactly the libraries the program loads, as dpkg-shlibdeps finds them:
    # the C library alone.
    grep -qxE 'libc6 \(>= [0-9.]+\)' <<<"$(field Depends)" ||
        fail "Depends: $(field Depends)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
    if command -v dpkg >/dev/null; then
        [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
            fail "Architecture: $(field Architecture)"
    fi
    [ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    [ -n "$(field Description)" ] || fail "no Description"
    ;;
binary)
    out=$2
    the_deb "$out"
    command -v readelf >/dev/null || skip "readelf (binutils) is not installed"
    unpack_deb
    program=$root/usr/bin/tovrek
    sections=$(readelf -S -W "$program") || fail "readelf -S failed"
    grep -qE '\.symtab|\.debug_' <<<"$sections" && fail "usr/bin/tovrek is not stripped"
    readelf -h "$program" | grep -qE 'Type: +DYN' || fail "usr/bin/tovrek is not position-independent"
    readelf -l -W "$program" | grep -q GNU_RELRO || fail "usr/bin/tovrek has no read-only relocations (-z relro)"
    readelf -d -W "$program" | grep -qE 'BIND_NOW|FLAGS_1.* NOW' ||
        fail "usr/bin/tovrek resolves symbols lazily (link with -z now)"
    # The C library is all it loads: each library more is a file the loader
    # opens and maps on every run (the compiler's runtime came in for one
    # 128-bit division).
    needed=$(readelf -d -W "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ "$needed" = libc.so.6 ] || fail "usr/bin/tovrek loads more than the C library: $needed"
    readelf --dyn-syms -W "$program" | grep -q '__stack_chk_fail' ||
        fail "usr/bin/tovrek has no stack canaries (-fstack-protector-strong)"
    ;;
lintian)
    out=$2
    the_deb "$out"
    command -v lintian >/dev/null || skip "lintian is not installed"
    # lintian notes on its error stream that it runs as root; only its tags count.
    report=$(lintian --pedantic --display-info "$deb" 2>/dev/null)
    status=$?
    [ -n "$report" ] && printf '%s\n' "$report"
    grep -qE '^[EW]: ' <<<"$report" && fail "lintian finds errors or warnings"
    [ $status = 0 ] || fail "lintian failed (status $status)"
    ;;
run)
    out=$2 source=$3 tovrek=$4
    the_deb "$out"
    unpack_deb
    [ -x "$root/usr/bin/tovrek" ] || fail "no usr/bin/tovrek in the unpacked package"
    convert_example "$tovrek" "$source/examples/board.pcb" "$scratch/build-run"
    convert_example "$root/usr/bin/tovrek" "$root/usr/share/doc/tovrek/examples/board.pcb" "$scratch/deb-run"
    same_conversion "$scratch/build-run" "$scratch/deb-run"
    if command -v man >/dev/null; then
        out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/tovrek.1.gz" 2>&1) ||
            fail "man -l on the packaged page failed: $out"
        grep -q 'TOVREK(1)' <<<"$out" || fail "man -l did not render the packaged page"
    fi
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
exit 0
