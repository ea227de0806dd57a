#!/usr/bin/env bash
# Checks on the manual page tovrek.1.
#   man_page.sh render   PAGE VERSION      groff renders it without a warning; .TH names VERSION
#   man_page.sh man      PAGE VERSION      man -l shows it (needs man-db)
#   man_page.sh messages PAGE MESSAGES_H STRING_LITERALS
#                                          every text the page lists is one the program has, and back
#   man_page.sh example  PAGE TOVREK       the EXAMPLES section is what the program does
#   man_page.sh loop     PAGE TOVREK       its loop over a directory of layouts works as told
set -u
. "$(dirname "$0")/common.sh"

mode=$1
page=$2
[ -r "$page" ] || fail "cannot read $page"

# The lines between the roff comments '.\" NAME begins' and '.\" NAME ends',
# with the page's escapes undone (\& is an empty line, \e a backslash,
# \(aq a straight quote).
page_block() {
    awk -v begin=".\\\\\" $1 begins" -v end=".\\\\\" $1 ends" '
        $0 == begin { inside = 1; next }
        $0 == end { inside = 0 }
        inside' "$page" | sed -e 's/^\\&$//' -e 's/\\-/-/g' -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g"
}

# The tag lines of the message list in DIAGNOSTICS, as format strings: an
# italic argument name stands for the %s it replaces.
page_messages() {
    awk '
        /^\.SH / { in_list = ($0 == ".SH DIAGNOSTICS") }
        /^\.SS / { in_list = 0 }
        in_list && previous == ".TP" && /^\.B / { print substr($0, 4) }
        { previous = $0 }' "$page" |
        sed -e 's/\\fI[^\\]*\\fB/%s/g' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g'
}

# UTF-8 text on standard input to the hex of its CP932 bytes, one line a line.
cp932_hex() {
    local line
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        printf '%s' "$line" | iconv -f UTF-8 -t CP932 | od -An -v -tx1 | tr -d ' \n' ||
            fail "iconv cannot convert: $line"
        echo
    done
}

# Hex of CP932 bytes back to readable UTF-8, for failure messages.
# The same lines' UTF-8 bytes.
utf8_hex() {
    local line
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        printf '%s' "$line" | od -An -v -tx1 | tr -d ' \n'
        echo
    done
}

as_utf8() {
    printf "$(sed 's/../\\x&/g' <<<"$1")" | iconv -f CP932 -t UTF-8
}

with_crlf() {
    sed -e 's/$/\r/'
}

case $mode in
render)
    version=$3
    command -v groff >/dev/null || skip "groff is not installed"
    # -k: the page is UTF-8 (preconv); -Tutf8 has glyphs for its Japanese texts.
    warnings=$(groff -k -Tutf8 -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
    [ -z "$warnings" ] || fail "groff warns: $warnings"
    th=$(grep '^\.TH ' "$page") || fail "no .TH line"
    case $th in
    *"\"tovrek $version\""*) ;;
    *) fail ".TH line does not name tovrek $version: $th" ;;
    esac
    ;;
man)
    version=$3
    command -v man >/dev/null || skip "man (man-db) is not installed"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>"$page.err.$$")
    status=$?
    err=$(cat "$page.err.$$"); rm -f "$page.err.$$"
    [ $status = 0 ] || fail "man -l failed ($status): $err"
    [ -z "$err" ] || fail "man -l warns: $err"
    for want in 'TOVREK(1)' 'SYNOPSIS' "tovrek $version" 'フォーマットが異常です.' \
        'tovrek layout library name /A'; do
        grep -qF -- "$want" <<<"$out" || fail "man -l output lacks: $want"
    done
    ;;
messages)
    header=$3
    literals=$4
    [ -r "$header" ] || skip "$header does not exist yet: nothing to compare the page's messages with"
    program=$("$literals" "$header") || fail "cannot read the strings of $header"
    grep -q '^\([0-9a-f][0-9a-f]\)*[89a-f]' <<<"$program" ||
        fail "$header holds no Shift-JIS text; is it the message header?"

    # The program holds each text twice: in Shift-JIS and in UTF-8.
    messages=$(page_messages | cp932_hex)
    [ -n "$messages" ] || fail "found no messages in the DIAGNOSTICS list of the page"
    messages_utf8=$(page_messages | utf8_hex)
    usage_text=$(page_block "usage text")
    # Counted before $( ) drops the empty last line.
    [ "$(page_block "usage text" | wc -l)" = 14 ] || fail "the page's usage text is not 14 lines"
    usage=$(cp932_hex <<<"$usage_text")
    usage_utf8=$(utf8_hex <<<"$usage_text")

    while IFS= read -r m; do
        grep -qxF "$m" <<<"$program" ||
            fail "the page lists a message the program does not have in Shift-JIS: $(as_utf8 "$m")"
    done <<<"$messages"
    while IFS= read -r m; do
        grep -qxF "$m" <<<"$program" ||
            fail "the page lists a message the program does not have in UTF-8: $m"
    done <<<"$messages_utf8"
    [[ $'\n'"$program"$'\n' == *$'\n'"$usage"$'\n'* ]] ||
        fail "the page's usage text is not the program's in Shift-JIS, line for line"
    [[ $'\n'"$program"$'\n' == *$'\n'"$usage_utf8"$'\n'* ]] ||
        fail "the page's usage text is not the program's in UTF-8, line for line"
    # Every Japanese text of the program is on the page.
    while IFS= read -r p; do
        grep -q '^\([0-9a-f][0-9a-f]\)*[89a-f]' <<<"$p" || continue
        grep -qxF "$p" <<<"$messages"$'\n'"$usage"$'\n'"$messages_utf8"$'\n'"$usage_utf8" ||
            fail "the page does not list the program's text: $p"
    done <<<"$program"
    ;;
example)
    tovrek=$3
    make_scratch
    layout=$(page_block "example layout")
    library=$(page_block "example library")
    [ -n "$layout" ] && [ -n "$library" ] || fail "no example blocks on the page"
    { printf '[Board]\n'; printf '%s\n' "$layout"; } | with_crlf >"$scratch/board.pcb"
    printf '%s\n' "$library" | with_crlf >"$scratch/expected.lib"
    (cd "$scratch" && "$tovrek" board.pcb parts.lib 2>stderr) || fail "tovrek failed: $(cat "$scratch/stderr")"
    [ ! -s "$scratch/stderr" ] || fail "tovrek wrote to the error stream"
    cmp "$scratch/expected.lib" "$scratch/parts.lib" || fail "the page's example library is not what tovrek writes"

    # The append example: a second part, no second header line.
    cp "$scratch/board.pcb" "$scratch/other.pcb"
    (cd "$scratch" && "$tovrek" other.pcb parts.lib R2 /A 2>stderr) || fail "tovrek /A failed"
    { printf '%s\n' "$library"; printf '%s\n' "$library" | sed -e 1d -e 's/^GROUP:parts$/GROUP:R2/'; } |
        with_crlf >"$scratch/expected.lib"
    cmp "$scratch/expected.lib" "$scratch/parts.lib" || fail "appending as R2 did not add just the part R2"
    ;;
loop)
    tovrek=$3
    make_scratch
    script=$(page_block "loop example")
    [ -n "$script" ] || fail "no loop example on the page"
    layout=$(dirname "$page")/../examples/board.pcb
    # Each row: the layouts of boards/ (a name with "bad" is malformed), the
    # status of the loop and the part names the library then holds.
    while read -r files status parts; do
        rm -rf "$scratch/run" && mkdir -p "$scratch/run/boards" || fail "mkdir"
        for f in ${files//,/ }; do
            case $f in
            *bad*) printf '[DrawItems]\r\njunk\r\n' >"$scratch/run/boards/$f" ;;
            *) cp "$layout" "$scratch/run/boards/$f" || fail "copy $layout" ;;
            esac
        done
        got=0
        (cd "$scratch/run" && PATH=$(dirname "$tovrek"):$PATH LC_ALL=C bash -c "$script" \
            >/dev/null 2>&1) || got=$?
        [ "$got" = "$status" ] || fail "$files: the loop ended with $got, expected $status"
        head -c 13 "$scratch/run/parts.lib" | cmp -s - <(printf '[Libraries]\r\n') ||
            fail "$files: the library does not begin with its header line"
        [ "$(grep -c '^\[Libraries\]' "$scratch/run/parts.lib")" = 1 ] ||
            fail "$files: not one header line"
        names=$(sed -n 's/^GROUP:\(.*\)\r$/\1/p' "$scratch/run/parts.lib" | paste -sd, -)
        [ "$names" = "$parts" ] || fail "$files: parts $names, expected $parts"
    done <<'CASES'
R1.5.pcb,U1.pcb 0 R1,U1
R1.5.pcb,S0bad.pcb,U1.pcb 1 R1
CASES
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
exit 0
