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
