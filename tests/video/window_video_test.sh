#!/bin/sh
# The window's video under Xvfb: a scripted game recorded in the window, in
# real time and with a pause of a second in its middle, decodes to the same
# frames and sound as the same game made headless.
# Usage: window_video_test.sh PATH_TO_QUADROVEX PATH_TO_VIDEO_DIGEST
set -u
bin=$1
digest=$2
helpers=$(cd "$(dirname "$0")/../host" && pwd)/window_session.sh
for tool in xvfb-run xdotool; do
    command -v $tool >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir config

printf '0 tap Enter\n4500 tap Space\n4700 down Left\n5200 up Left\n5400 tap Space\n6000 tap Q\n' >keys.txt
cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config
. $helpers
"$bin" --clock 99 --keys keys.txt --video window.mkv >window_out.txt 2>window_err.txt &
pid=\$!
focus_window
sleep 3
xdotool key Pause
sleep 1
xdotool key Pause
wait \$pid
echo \$? >window_status.txt
SESSION
xvfb-run -a -s "-screen 0 1280x1024x24" sh session.sh

"$bin" --headless --clock 99 --keys keys.txt --video headless.mkv >headless_out.txt 2>headless_err.txt ||
    { echo "FAIL: the headless run: $(cat headless_err.txt)"; exit 1; }
[ "$(cat window_status.txt)" = 0 ] || { echo "FAIL: the window ended with $(cat window_status.txt): $(cat window_err.txt)"; exit 1; }
"$digest" headless.mkv >headless.txt && "$digest" window.mkv >window.txt ||
    { echo "FAIL: a video does not decode"; exit 1; }
if ! cmp -s headless.txt window.txt; then
    echo "FAIL: the window's video differs from the headless one:"
    diff headless.txt window.txt | head -20
    exit 1
fi
echo "the window's video is the headless one: $(wc -l <window.txt) lines"
