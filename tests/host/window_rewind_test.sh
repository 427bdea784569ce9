#!/bin/sh
# Rewinds, saves, loads and take-overs in the window under Xvfb:
# - a game played by hand with a quick save and two rewinds records the
#   course finally played: its headless replay gives the window's tones
#   and report; the save is a journal that replays headless to its stop;
# - F6 loads the newest save, and a damaged one is refused with its file
#   and line while the game goes on as it was;
# - --load starts from a save, paused there, and the recording goes on
#   from the save's course;
# - --replay --take-over hands the game over at its instant: the
#   recording is the journal's course up to there, then the player's;
# - a damaged --load is refused with its file and line before a window
#   opens, and --load and --take-over are the window's.
# Every step waits for what it needs: the window, its title, a picture, a
# file.
# Usage: window_rewind_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/window_session.sh"
require_tools xvfb-run xdotool xprop import
in_scratch_folder
mkdir config data
saves=$dir/data/quadrovex/saves

cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data

saves_made() {
    [ "\$(ls $saves 2>/dev/null | grep -c 'qvxj\$')" -ge "\$1" ]
}
play_screen() {
    [ "\$(window_colour 1 1)" = "#B6B6FF" ]
}
going_on() {
    ! title_has paused
}

# 1. By hand: a save, a rewind, a rewind further back, recorded.
"$bin" --clock 9 --record hand.qvxj --tones hand_tones.txt >hand_out.txt 2>hand_err.txt &
pid=\$!
focus_window
xdotool key space
await "the play screen" play_screen
xdotool keydown Right
await "the Right arrow taken" taken hand.qvxj 3
xdotool keyup Right key space
await "the space taken" taken hand.qvxj 6
xdotool key F5
await "the save" saves_made 1
xdotool key BackSpace
await "the rewind" title_has "rewound to"
xdotool key BackSpace Pause
await "the game going on" going_on
xdotool key space
await "the play screen again" play_screen
xdotool keydown Left key space keyup Left
xdotool key BackSpace
await "the third rewind" title_has paused
xdotool key Pause
await "the game going on" going_on
xdotool key space
await "the play screen once more" play_screen
xdotool key q
await "the final screen" title_has "any key closes the window"
xdotool key space
ended hand_status.txt

# 2. F6 loads the newest save; then a damaged newest save is refused.
"$bin" --clock 3 --record loaded.qvxj --tones loaded_tones.txt >loaded_out.txt 2>loaded_err.txt &
pid=\$!
focus_window
xdotool key F6
await "the load" title_has "loaded"
printf 'QVXJ 1\\nclock 9\\nkey 2 zz 39\\n' >$saves/9999-12-31_23-59-59_0m00.0.qvxj
xdotool key F6
await "the damaged save refused" title_has "not loaded"
xdotool key Pause
await "the game going on" going_on
xdotool key q
await "the final screen" title_has "any key closes the window"
xdotool key space
ended loaded_status.txt
rm $saves/9999-12-31_23-59-59_0m00.0.qvxj

# 3. --load: paused at the save's instant, then played on.
"$bin" --load "\$(ls $saves/*.qvxj | head -1)" --record load_option.qvxj --tones load_option_tones.txt \\
    >load_option_out.txt 2>load_option_err.txt &
pid=\$!
focus_window
await "the pause at the save" title_has paused
xdotool key Pause
await "the game going on" going_on
xdotool key q
await "the final screen" title_has "any key closes the window"
xdotool key space
ended load_option_status.txt

# 4. A replay taken over at 3 s, then ended by the player.
"$bin" --replay hand.qvxj --take-over 3000 --record taken.qvxj --tones taken_tones.txt \\
    >taken_out.txt 2>taken_err.txt &
pid=\$!
focus_window
await "the take-over" title_has "taken over"
xdotool key q
await "the final screen" title_has "any key closes the window"
xdotool key space
ended taken_status.txt
SESSION

in_display 1024x768 session.sh

for run in hand loaded load_option taken; do
    status=$(cat ${run}_status.txt 2>/dev/null)
    [ "$status" = 0 ] || fail "$run: status '$status': $(cat ${run}_err.txt 2>/dev/null)"
done

# Each recording replays headless to what the window logged and reported.
for run in hand loaded load_option taken; do
    "$bin" --headless --replay $run.qvxj --tones ${run}_replay_tones.txt >${run}_replay_out.txt 2>${run}_replay_err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "$run: the headless replay: status $status: $(cat ${run}_replay_err.txt)"
    cmp -s ${run}_tones.txt ${run}_replay_tones.txt || fail "$run: the headless replay logged other tones than the window"
    cmp -s ${run}_out.txt ${run}_replay_out.txt ||
        fail "$run: the headless replay reported '$(cat ${run}_replay_out.txt)', the window '$(cat ${run}_out.txt)'"
done

# The save: a journal of the course to its instant, which replays to its stop.
save=$(ls "$saves"/*.qvxj)
[ "$(echo "$save" | wc -l)" -eq 1 ] || fail "one save was made, the folder has: $save"
case $(basename "$save") in
[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]_[0-9][0-9]-[0-9][0-9]-[0-9][0-9]_[0-9]*m[0-9][0-9].[0-9].qvxj) ;;
*) fail "the save is not named with the date and the game time: $(basename "$save")" ;;
esac
tail -2 "$save" | head -1 | grep -q '^stop [0-9]* [0-9]* 0 the game was saved at [0-9]*:[0-9][0-9]\.[0-9]$' ||
    fail "the save does not end with its stop record: $(tail -2 "$save")"
"$bin" --headless --replay "$save" >save_out.txt 2>save_err.txt || fail "the save does not replay: $(cat save_err.txt)"

# The loaded runs go on from the save: its clock, its keys, then the new ones.
save_keys=$(grep '^key' "$save")
for run in loaded load_option; do
    [ "$(sed -n 2p $run.qvxj)" = "clock 9" ] || fail "$run: the recording has not the save's clock: $(sed -n 2p $run.qvxj)"
    [ "$(grep '^key' $run.qvxj | head -n "$(echo "$save_keys" | wc -l)")" = "$save_keys" ] ||
        fail "$run: the recording does not begin with the save's course"
done
grep -q "9999-12-31_23-59-59_0m00.0.qvxj:3: " loaded_err.txt ||
    fail "the damaged save was not refused with its file and line: $(cat loaded_err.txt)"

# The take-over: the journal's course to 3 s, then the player's q.
awk '$1 == "key" && $3 < 3000000' hand.qvxj >hand_before.txt
awk '$1 == "key" && $3 < 3000000' taken.qvxj >taken_before.txt
cmp -s hand_before.txt taken_before.txt || fail "the taken-over recording's keys before 3 s are not the journal's"
grep -q '^key [0-9]* [0-9]* 10$' taken.qvxj || fail "the player's q after the take-over was not recorded: $(cat taken.qvxj)"

# Refused before anything runs.
printf 'QVXJ 1\nclock 9\nkey 2 zz 39\n' >damaged.qvxj
"$bin" --load damaged.qvxj >/dev/null 2>damaged_err.txt
status=$?
[ "$status" -eq 2 ] || fail "a damaged --load: status $status"
grep -q '^damaged.qvxj:3: ' damaged_err.txt || fail "a damaged --load is not refused with its line: $(cat damaged_err.txt)"
for options in "--headless --load hand.qvxj" "--headless --replay hand.qvxj --take-over"; do
    # shellcheck disable=SC2086 # the options are words
    "$bin" $options >/dev/null 2>headless_err.txt
    status=$?
    if [ "$status" -ne 2 ] || ! grep -q "is the window's" headless_err.txt; then
        fail "$options: status $status: $(cat headless_err.txt)"
    fi
done

finish "window rewind checks passed: $(grep -c '^key' hand.qvxj) deliveries by hand, the save at $(basename "$save")"
