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
helpers=$(cd "$(dirname "$0")" && pwd)/window_session.sh
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
require_tools xvfb-run xdotool
in_scratch_folder
mkdir config

cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config
. $helpers

# 1. By hand, recorded.
"$bin" --clock 4242 --record hand.qvxj --tones hand_tones.txt >hand_out.txt 2>hand_err.txt &
pid=\$!
focus_window
xdotool key space
sleep 2
xdotool keydown Right; sleep 0.3; xdotool keyup Right
xdotool key space; sleep 0.25; xdotool key space
xdotool keydown Left; sleep 0.2; xdotool key space; sleep 0.2; xdotool keyup Left
xdotool key equal; sleep 0.3; xdotool key space; sleep 0.1; xdotool key minus
sleep 0.5
xdotool key q
until_file hand_tones.txt
sleep 0.3
xdotool key space
wait \$pid
echo \$? >hand_status.txt

# 2. A scripted game with a pause of 1.5 s in its middle.
"$bin" --clock 77 --keys keys.txt --record paused.qvxj --tones paused_tones.txt >paused_out.txt 2>paused_err.txt &
pid=\$!
start=\$(date +%s%N)
focus_window
sleep 2.5
xdotool key Pause
sleep 1.5
xdotool key Pause
wait \$pid
echo \$? >paused_status.txt
echo \$(( (\$(date +%s%N) - start) / 1000000 )) >paused_ms.txt

# 3. The hand-played game again, replayed in the window.
"$bin" --replay hand.qvxj --tones replay_tones.txt >replay_out.txt 2>replay_err.txt &
pid=\$!
focus_window
until_file replay_tones.txt
sleep 0.3
xdotool key space
wait \$pid
echo \$? >replay_status.txt

# 4. SIGTERM in the middle of a scripted game.
"$bin" --clock 5 --keys keys.txt --record term.qvxj --tones term_tones.txt >/dev/null 2>term_err.txt &
pid=\$!
focus_window
sleep 2
kill -TERM \$pid
wait \$pid
echo \$? >term_status.txt
SESSION

cat >keys.txt <<KEYS
300 tap Space
3800 down Right
4200 up Right
4300 tap Space
4600 tap Space
5200 tap Q
KEYS

timeout 100 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh session.sh

for run in hand paused replay term; do
    status=$(cat ${run}_status.txt 2>/dev/null)
    [ "$status" = 0 ] || fail "$run: status '$status': $(cat ${run}_err.txt 2>/dev/null)"
done

# 1: the headless replay of the hand-played game.
grep -q '^key .* 4d$' hand.qvxj || fail "the journal has no Right arrow: $(cat hand.qvxj)"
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
