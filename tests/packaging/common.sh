# Helpers shared by the packaging tests (sourced, not run).
# Every script exits 0 on success, 1 on a failed check, 77 when it cannot run
# here (CTest reports that as skipped).

fail() {
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}

skip() {
    printf 'SKIP: %s\n' "$*" >&2
    exit 77
}

# A scratch folder removed when the script ends.
make_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovrek-packaging.XXXXXX") || fail "mktemp"
    trap 'rm -rf "$scratch"' EXIT
}

# convert_example BINARY LAYOUT WORKDIR: runs BINARY on LAYOUT in WORKDIR
# (created), writing parts.lib there, and keeps the status and the error
# stream beside it, so that two runs can be compared file by file.
convert_example() {
    mkdir -p "$3" || fail "mkdir $3"
    cp "$2" "$3/board.pcb" || fail "copy $2"
    status=0
    (cd "$3" && "$1" board.pcb parts.lib >stdout 2>stderr) || status=$?
    echo "$status" >"$3/status"
}

# same_conversion DIR_A DIR_B: both runs succeeded, printed nothing, and wrote
# the same, plausible library.
same_conversion() {
    for d in "$1" "$2"; do
        [ "$(cat "$d/status")" = 0 ] || fail "$d: status $(cat "$d/status")"
        [ ! -s "$d/stdout" ] || fail "$d: wrote to standard output"
        [ ! -s "$d/stderr" ] || fail "$d: wrote to the error stream"
        head -c 13 "$d/parts.lib" | cmp -s - <(printf '[Libraries]\r\n') ||
            fail "$d/parts.lib does not begin with the header line"
        tail -c 8 "$d/parts.lib" | cmp -s - <(printf 'ENDGR:\r\n') ||
            fail "$d/parts.lib does not end with the ENDGR line"
    done
    cmp "$1/parts.lib" "$2/parts.lib" || fail "the two libraries differ"
}

# gzip_reproducible FILE: a gzip file that holds neither the name nor the time
# of what it compressed, so that two builds of it are the same bytes.
gzip_reproducible() {
    gzip -t "$1" || fail "$1 is not a whole gzip file"
    local header
    header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "${header:0:6}" = 1f8b08 ] || fail "$1: not deflate in gzip: $header"
    (( (0x${header:6:2} & 0x08) == 0 )) || fail "$1 keeps a file name (compress with gzip -n)"
    [ "${header:8:8}" = 00000000 ] || fail "$1 keeps a time (compress with gzip -n)"
}

# same_documents SOURCE_DIR SHARE_DIR VERSION: the documents installed under
# SHARE_DIR (PREFIX/share, or usr/share of the package) are those of the tree.
same_documents() {
    local source=$1 share=$2 version=$3 doc=$2/doc/tovrek
    gzip_reproducible "$share/man/man1/tovrek.1.gz"
    gzip -dc "$share/man/man1/tovrek.1.gz" | cmp - "$source/doc/tovrek.1" || fail "man page differs"
    cmp "$source/README.md" "$doc/README.md" || fail "README differs"
    for example in board.pcb board.lib; do
        cmp "$source/examples/$example" "$doc/examples/$example" || fail "examples/$example differs"
    done

    head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright is not in the machine-readable format"
    grep -qx 'Copyright: 2026 the tovrek authors' "$doc/copyright" || fail "copyright names no holder"
    # The licence paragraph, its one-blank indent and " ." lines undone, is
    # LICENSE from its grant on.
    sed -n '/^License: Expat$/,/^$/{/^ /p}' "$doc/copyright" | sed -e 's/^ //' -e 's/^\.$//' |
        cmp - <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") ||
        fail "the licence text of copyright is not that of LICENSE"

    gzip_reproducible "$doc/changelog.gz"
    gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^tovrek ($version) " ||
        fail "the changelog's latest entry is not version $version: $(gzip -dc "$doc/changelog.gz" | head -n 1)"
}
