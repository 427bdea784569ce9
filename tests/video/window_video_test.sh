#!/bin/sh
# The window's video under Xvfb: a scripted game recorded in the window, in
# real time and with a pause of a second in its middle, decodes to the same
# frames and sound as the same game made headless.
# Usage: window_video_test.sh PATH_TO_QUADROVEX PATH_TO_VIDEO_DIGEST
set -u
bin=$1
digest=$2
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/../host/window_session.sh"
require_tools xvfb-run xdotool xprop
in_scratch_folder
mkdir config

printf '0 tap Enter\n4500 tap Space\n4700 down Left\n5200 up Left\n5400 tap Space\n6000 tap Q\n' >keys.txt
# The journal shows how far the game has got: paused after its first key,
# before its second, for a second.
cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config
"$bin" --clock 99 --keys keys.txt --video window.mkv --record window.qvxj >window_out.txt 2>window_err.txt &
pid=\$!
focus_window
await "the first scripted key" taken window.qvxj 1
xdotool key Pause
await "the pause" title_has paused
taken window.qvxj 2 && fail "the pause came after the second scripted key"
sleep 1
xdotool key Pause
await "the game going on" eval '! title_has paused'
ended window_status.txt
SESSION
in_display 1280x1024 session.sh

if ! "$bin" --headless --clock 99 --keys keys.txt --video headless.mkv >headless_out.txt 2>headless_err.txt; then
    fail "the headless run: $(cat headless_err.txt)"
elif [ "$(cat window_status.txt)" != 0 ]; then
    fail "the window ended with $(cat window_status.txt): $(cat window_err.txt)"
elif ! "$digest" headless.mkv >headless.txt || ! "$digest" window.mkv >window.txt; then
    fail "a video does not decode"
elif ! cmp -s headless.txt window.txt; then
    fail "the window's video differs from the headless one: $(diff headless.txt window.txt | head -20)"
fi
finish "the window's video is the headless one: $(wc -l <window.txt) lines"
