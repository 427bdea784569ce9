#!/bin/sh
# Recording and replaying from the command line: a headless game recorded
# with --record and played again with --replay gives byte-identical tones,
# screen and standard output; journals that are damaged, cut short or not
# journals at all are refused with their place, and nothing runs.
# Usage: journal_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
in_scratch_folder

# A game with some play in it: moves, shots, the speed keys, a quit.
cat >keys.txt <<KEYS
100 tap Space
2500 down Right
2900 up Right
3000 tap Space
3300 tap Space
3400 down Left
3700 up Left
3800 tap Equals
4000 tap Space
4100 tap Minus
5000 tap Space
7000 tap Q
KEYS
"$bin" --headless --clock 1234567 --keys keys.txt --record game.qvxj \
    --tones tones1.txt --vram end:vram1.bin >out1.txt 2>err1.txt
status=$?
[ "$status" -eq 0 ] || fail "recording: status $status: $(cat err1.txt)"
head -2 game.qvxj | tr '\n' ' ' | grep -q '^QVXJ 1 clock 1234567 $' || fail "journal header: $(head -2 game.qvxj)"

"$bin" --headless --replay game.qvxj --tones tones2.txt --vram end:vram2.bin --record again.qvxj \
    >out2.txt 2>err2.txt
status=$?
[ "$status" -eq 0 ] || fail "replay: status $status: $(cat err2.txt)"
cmp -s tones1.txt tones2.txt || fail "the replay's tones differ"
cmp -s vram1.bin vram2.bin || fail "the replay's screen at the end differs"
cmp -s out1.txt out2.txt || fail "the replay's standard output differs: '$(cat out2.txt)'"
[ -s out1.txt ] || fail "no report on standard output"
cmp -s game.qvxj again.qvxj || fail "recording the replay gave another journal"

# A recording cut by --until ends its replay at the same instant.
"$bin" --headless --clock 99 --keys keys.txt --until 3500 --record cut.qvxj --tones cut1.txt >/dev/null 2>&1
"$bin" --headless --replay cut.qvxj --tones cut2.txt >/dev/null 2>err.txt
status=$?
[ "$status" -eq 3 ] || fail "replay of a cut run: status $status, wanted 3"
grep -q -- "--until at 3500 ms" err.txt || fail "replay of a cut run: '$(cat err.txt)'"
cmp -s cut1.txt cut2.txt || fail "the replay of a cut run logged other tones"

# Refused: status 2, FILE:LINE: reason, nothing written.
refused() {  # LABEL EXPECTED_MESSAGE (a shell pattern)
    rm -f tones.txt shot.png
    "$bin" --headless --replay bad.qvxj --tones tones.txt --snapshot end:shot.png >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 2 ] || fail "$1: status $status, wanted 2"
    # shellcheck disable=SC2254
    case "$(cat err.txt)" in
        $2) ;;
        *) fail "$1: '$(cat err.txt)', wanted '$2'" ;;
    esac
    for f in tones.txt shot.png; do
        [ ! -e "$f" ] || fail "$1: $f was written"
    done
    [ ! -s out.txt ] || fail "$1: the program ran"
}
printf 'QVXP 1\nclock 0\n' >bad.qvxj
refused "bad magic" "bad.qvxj:1: not a quadrovex journal: it does not begin with 'QVXJ 1'"
sed '1s/QVXJ 1/QVXJ 7/' game.qvxj >bad.qvxj
refused "wrong version" "bad.qvxj:1: journal version 7; this quadrovex reads version 1"
head -c "$(($(head -5 game.qvxj | wc -c) - 3))" game.qvxj >bad.qvxj
refused "truncated record" "bad.qvxj:5: the line is cut short (no line feed at its end): the journal is truncated"
head -5 game.qvxj >bad.qvxj
refused "cut after a record" "bad.qvxj: it ends after line 5 without its exit or stop record: the journal was cut short"
sed '4s/ [0-9a-f][0-9a-f]$/ 9z/' game.qvxj >bad.qvxj
refused "garbage value" "bad.qvxj:4: '9z' is not a byte (two hex digits, 00 to ff)"
awk 'NR == 5 { $3 = 1 } { print }' game.qvxj >bad.qvxj
refused "time going back" "bad.qvxj:5: the time goes back: 1 us after $(sed -n '4s/^key [0-9]* \([0-9]*\) .*/\1/p' game.qvxj) us"
# One digit of a time changed: every line still reads, the checksum does not.
awk 'NR == 3 { $3 = $3 + 1 } { print }' game.qvxj >bad.qvxj
refused "a changed time" "bad.qvxj:$(wc -l <game.qvxj | tr -d ' '): the checksum is $(tail -1 game.qvxj | cut -d' ' -f2) but the lines before it give *: the journal was changed or damaged"
printf 'QVXJ 1\nclock 5\nkey 2 100 39\nkey 1 200 b9\n' >bad.qvxj
refused "calls going back" "bad.qvxj:4: the calls go back: call 1 after call 2"

# Options that cannot go with --replay.
expect_bad() {  # EXPECTED_MESSAGE ARGUMENTS...
    want=$1
    shift
    "$bin" --headless "$@" --tones tones.txt >/dev/null 2>err.txt
    status=$?
    [ "$status" -eq 2 ] || fail "$*: status $status, wanted 2"
    grep -q -- "$want" err.txt || fail "$*: '$(cat err.txt)'"
    [ ! -e tones.txt ] || fail "$*: a file was written"
}
rm -f tones.txt
expect_bad "cannot go with it" --replay game.qvxj --keys keys.txt
expect_bad "cannot go with it" --replay game.qvxj --clock 5
expect_bad "--record ./game.qvxj would overwrite the file --replay reads" --replay game.qvxj --record ./game.qvxj
expect_bad "cannot read missing.qvxj" --replay missing.qvxj

# A journal that cannot be written: named, status 1, nothing ran.
"$bin" --headless --keys keys.txt --record no/such/dir/game.qvxj >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "unwritable journal: status $status, wanted 1"
grep -q "no/such/dir/game.qvxj" err.txt || fail "unwritable journal not named: '$(cat err.txt)'"

finish "all journal checks passed"
