#!/usr/bin/env bash
# The README's migration recipes, taken from the README itself and run as a
# user would paste them: the loop goes on past a refused layout, lists it,
# and a second run adds no part twice; a part left without its ENDGR is
# converted again; the xargs recipe gives every part once and status 123.
#   readme_migration.sh README TOVREK TOVREK_CHECK
set -u
. "$(dirname "$0")/common.sh"
readme=$1 tovrek=$2 check=$3
command -v iconv >/dev/null || skip "no iconv"
make_scratch
mkdir -p "$scratch/bin" "$scratch/boards"
ln -s "$tovrek" "$scratch/bin/tovrek"
ln -s "$check" "$scratch/bin/tovrek-check"
export PATH="$scratch/bin:$PATH"

# The section's indented blocks, each a file of its own.
awk '/^## A migration/ { on = 1; next } /^## / { on = 0 }
     on && /^    / { if (!inside) n++; inside = 1; sub(/^    /, ""); print > (dir "/block" n ".sh"); next }
     on { inside = 0 }' dir="$scratch" "$readme"
[ -f "$scratch/block1.sh" ] && [ -f "$scratch/block2.sh" ] || fail "the README's migration blocks are gone"

layout=$(dirname "$readme")/examples/board.pcb
for name in a b.1 d; do cp "$layout" "$scratch/boards/$name.pcb"; done
printf '[DrawItems]\r\nFLSH:X=1,Y=2,a\r\nnot a record\r\n' > "$scratch/boards/c.pcb"

parts() { LC_ALL=C grep -a '^GROUP:' "$scratch/parts.lib" | tr -d '\r' | tr '\n' ' '; }

cd "$scratch" || fail "cd"
bash block1.sh > first.out 2>&1 || fail "the loop failed: $(cat first.out)"
[ "$(parts)" = "GROUP:a GROUP:b_1 GROUP:d " ] || fail "parts after one run: $(parts)"
[ "$(cat failed.txt)" = "boards/c.pcb: フォーマットが異常です." ] || fail "failed.txt: $(cat failed.txt)"
grep -q '部品3個' first.out || fail "the check of the library was not shown: $(cat first.out)"
cp parts.lib once.lib
bash block1.sh > second.out 2>&1 || fail "the second loop failed: $(cat second.out)"
cmp -s parts.lib once.lib || fail "a second run of the loop changed the library: $(parts)"

# The last part without its ENDGR line is no whole part: converted again.
head -c -8 once.lib > parts.lib
tail -c 8 once.lib | cmp -s - <(printf 'ENDGR:\r\n') || fail "the library does not end with ENDGR"
bash block1.sh > third.out 2>&1 || fail "the third loop failed: $(cat third.out)"
[ "$(parts)" = "GROUP:a GROUP:b_1 GROUP:d GROUP:d " ] || fail "a torn part was not converted again: $(parts)"

printf '[Libraries]\r\n' > parts.lib
status=0
lib=parts.lib bash -c 'lib=parts.lib; . ./block2.sh' > xargs.out 2> xargs.err || status=$?
[ "$status" = 123 ] || fail "the xargs recipe ended with $status, not 123: $(cat xargs.err)"
[ "$(LC_ALL=C grep -a '^GROUP:' parts.lib | tr -d '\r' | LC_ALL=C sort | tr '\n' ' ')" = "GROUP:a GROUP:b_1 GROUP:d " ] ||
    fail "the xargs recipe's parts: $(parts)"
[ "$(cat xargs.err)" = "boards/c.pcb: フォーマットが異常です." ] || fail "the xargs recipe's errors: $(cat xargs.err)"
exit 0
