#!/bin/sh
# The window's journal under Xvfb:
# - a game played by hand (keys sent with xdotool) and recorded with
#   --record replays headless to the same report and speaker log as the
#   window produced, however the wall clock wandered;
# - Pause, held for a while in the middle of a scripted game, changes
#   nothing of its course: the same journal and tones as headless;
# - the hand-played journal replayed in the window, paced in real time,
#   logs the same tones again;
# - a recording stopped by SIGTERM in the middle leaves a whole journal,
#   which replays to the tones the window logged up to there.
# Usage: window_journal_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/window_session.sh"
require_tools xvfb-run xdotool xprop import
in_scratch_folder
mkdir config

cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config

# The ship's row (134) of the play field, as the window shows it at scale 3.
ship_row() {
    import -window "\$window" -crop 600x3+0+483 rgb:- 2>/dev/null | cksum
}
ship_moved() {
    [ "\$(ship_row)" != "\$ship_row_before" ]
}
# A key, and the wait for the game to take it: BYTE, the last the key's
# action gives the game, then xdotool's arguments.
hand_records() {
    cat hand.qvxj hand.qvxj.*.tmp 2>/dev/null | grep '^key '
}
took() {
    hand_records | tail -n +\$((records_before + 1)) | grep -q " \$1\$"
}
press() {
    byte=\$1
    shift
    records_before=\$(hand_records | wc -l)
    xdotool "\$@"
    await "the game taking xdotool \$* (a record ending in \$byte)" took "\$byte"
}

# 1. By hand, recorded: in play (the play screen up, and the ship moving
# while an arrow is held), every key a press of its own.
"$bin" --clock 4242 --record hand.qvxj --tones hand_tones.txt >hand_out.txt 2>hand_err.txt &
pid=\$!
focus_window
press b9 key space
await "the play screen" eval '[ "\$(window_colour 1 1)" = "#B6B6FF" ]'
ship_row_before=\$(ship_row)
press 4d keydown Right
await "the ship moving right" ship_moved
press cd keyup Right
press b9 key space
press b9 key space
ship_row_before=\$(ship_row)
press 4b keydown Left
await "the ship moving left" ship_moved
press b9 key space
press cb keyup Left
press 8d key equal
press b9 key space
press 8c key minus
xdotool key q
await "the final screen" title_has "any key closes the window"
xdotool key space
ended hand_status.txt

# 2. A scripted game paused for 1.5 s once it has taken its first key,
# before its second.
"$bin" --clock 77 --keys keys.txt --record paused.qvxj --tones paused_tones.txt >paused_out.txt 2>paused_err.txt &
pid=\$!
start=\$(date +%s%N)
focus_window
await "the first scripted key" taken paused.qvxj 1
xdotool key Pause
await "the pause" title_has "paused"
taken paused.qvxj 2 && fail "the pause came after the second scripted key: \$(cat paused.qvxj.*.tmp)"
sleep 1.5
xdotool key Pause
await "the game going on" eval '! title_has paused'
ended paused_status.txt
echo \$(( (\$(date +%s%N) - start) / 1000000 )) >paused_ms.txt

# 3. The hand-played game again, replayed in the window.
"$bin" --replay hand.qvxj --tones replay_tones.txt >replay_out.txt 2>replay_err.txt &
pid=\$!
focus_window
await "the replay's final screen" title_has "any key closes the window"
xdotool key space
ended replay_status.txt

# 4. SIGTERM while a scripted game goes on after its last key.
"$bin" --clock 5 --keys term_keys.txt --record term.qvxj --tones term_tones.txt >/dev/null 2>term_err.txt &
pid=\$!
focus_window
await "every scripted key" taken term.qvxj 5
kill -TERM \$pid
ended term_status.txt
SESSION

cat >keys.txt <<KEYS
300 tap Space
3800 down Right
4200 up Right
4300 tap Space
4600 tap Space
5200 tap Q
KEYS
sed '$d' keys.txt >term_keys.txt

in_display 1024x768 session.sh

for run in hand paused replay term; do
    status=$(cat ${run}_status.txt 2>/dev/null)
    [ "$status" = 0 ] || fail "$run: status '$status': $(cat ${run}_err.txt 2>/dev/null)"
done

# 1: the headless replay of the hand-played game.
# What was typed, in order (a held arrow's repeats counted once).
typed=$(sed -n 's/^key [0-9]* [0-9]* //p' hand.qvxj | uniq | tr '\n' ' ')
[ "$typed" = "39 b9 e0 4d e0 cd 39 b9 39 b9 e0 4b 39 b9 e0 cb 0d 8d 39 b9 0c 8c 10 90 " ] ||
    fail "the journal of the hand-played game has '$typed'"
"$bin" --headless --replay hand.qvxj --tones headless_tones.txt >headless_out.txt 2>headless_err.txt
status=$?
[ "$status" -eq 0 ] || fail "headless replay: status $status: $(cat headless_err.txt)"
cmp -s hand_tones.txt headless_tones.txt || fail "the headless replay logged other tones than the window"
cmp -s hand_out.txt headless_out.txt || fail "the headless replay reported '$(cat headless_out.txt)', the window '$(cat hand_out.txt)'"
[ -s hand_out.txt ] || fail "the window wrote no report"

# 2: paused, and still the course of the headless run.
"$bin" --headless --clock 77 --keys keys.txt --record headless.qvxj --tones headless_paused_tones.txt >/dev/null 2>&1
cmp -s paused.qvxj headless.qvxj || fail "the paused window's journal differs from the headless one"
cmp -s paused_tones.txt headless_paused_tones.txt || fail "the paused window's tones differ from the headless ones"
last_tone_ms=$(($(tail -1 paused_tones.txt | cut -d' ' -f1) / 1000))
paused_ms=$(cat paused_ms.txt)
[ "$paused_ms" -ge $((last_tone_ms + 1400)) ] ||
    fail "the pause did not hold the game: $paused_ms ms on the wall for $last_tone_ms ms of virtual time"

# 3: the window's replay.
cmp -s hand_tones.txt replay_tones.txt || fail "the window's replay logged other tones"
cmp -s hand_out.txt replay_out.txt || fail "the window's replay reported '$(cat replay_out.txt)'"

# 4: stopped by a signal, the journal whole up to there.
tail -2 term.qvxj | head -1 | grep -q '^stop [0-9]* [0-9]* 0 SIGTERM stopped the run at [0-9]* ms$' ||
    fail "the stopped recording does not end with its stop record: $(tail -2 term.qvxj)"
"$bin" --headless --replay term.qvxj --tones term_replay_tones.txt >/dev/null 2>term_replay_err.txt
status=$?
[ "$status" -eq 0 ] || fail "replay of the stopped recording: status $status: $(cat term_replay_err.txt)"
cmp -s term_tones.txt term_replay_tones.txt || fail "the replay of the stopped recording logged other tones"

finish "window journal checks passed: $(grep -c '^key' hand.qvxj) deliveries by hand, paused $paused_ms ms on the wall for $last_tone_ms ms"
