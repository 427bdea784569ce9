#!/bin/sh
# The window's own keys and its settings, under Xvfb:
# - F12, F9, F7, F8, F11 and Pause act on the window and never reach the
#   game: the journal of the run has no byte of them;
# - F12 writes the two screenshots into the XDG pictures folder and says so;
# - the settings the player changes are saved; the command line's are not;
#   a damaged settings file is reported and replaced by the defaults; the
#   window opens at the saved scale; --headless leaves the file alone.
# Usage: window_settings_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
helpers=$(cd "$(dirname "$0")" && pwd)/window_session.sh
for tool in xvfb-run xdotool identify; do
    command -v $tool >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir -p config/quadrovex pictures
settings=config/quadrovex/settings.ini
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

printf 'scale = 2\nvolume = loud\n' >$settings

cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config XDG_PICTURES_DIR=$dir/pictures
. $helpers

# 1. The damaged file is replaced; the host keys on the story screen and
# in play; --volume is this run's only.
"$bin" --clock 0 --volume 30 --record keys.qvxj --tones tones.txt >keys_out.txt 2>keys_err.txt &
pid=\$!
focus_window
xdotool getwindowgeometry "\$window" >first_geometry.txt
xdotool key F12 F9 F7 F8 F8 Pause Pause
sleep 0.5
xdotool key space
sleep 2.5
xdotool key F12 Pause
sleep 0.3
xdotool key Pause
sleep 0.3
xdotool key F11 F11
sleep 0.3
xdotool key q
until_file tones.txt
sleep 0.3
xdotool key space
wait \$pid
echo \$? >keys_status.txt
cp $settings settings_after_keys.ini

# 2. The saved scale, and the command line's --scale not saved.
printf 'scale = 2\n' >$settings
"$bin" --clock 0 --keys /dev/null --until 2000 >/dev/null 2>second_err.txt &
focus_window
xdotool getwindowgeometry "\$window" >second_geometry.txt
wait
"$bin" --clock 0 --keys /dev/null --until 2000 --scale 1 --square-pixels >/dev/null 2>third_err.txt &
focus_window
xdotool getwindowgeometry "\$window" >third_geometry.txt
wait
SESSION

timeout 100 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh session.sh

status=$(cat keys_status.txt 2>/dev/null)
[ "$status" = 0 ] || fail "status '$status': $(cat keys_err.txt)"

# The damaged file: reported, and the window opened at the default scale.
grep -q "settings.ini:2: 'loud' is not a value of volume; the settings are back to their defaults" keys_err.txt ||
    fail "the damaged settings were not reported: $(cat keys_err.txt)"
grep -q "Geometry: 960x720" first_geometry.txt || fail "with damaged settings: $(cat first_geometry.txt)"

# The journal: space and q, nothing of the window's keys.
bytes=$(sed -n 's/^key [0-9]* [0-9]* //p' keys.qvxj | tr ' ' '\n' | sort -u | tr '\n' ' ')
[ "$bytes" = "10 39 90 b9 " ] || fail "the game got bytes '$bytes'; only those of space and q were typed for it"

# Two screenshots, 320 x 200 (or the text screen's 720 x 400) and as presented.
shots=$(ls pictures | wc -l)
[ "$shots" -eq 4 ] || fail "$shots files in the pictures folder, wanted 4: $(ls pictures)"
for shot in pictures/quadrovex-*-scaled.png; do
    native=${shot%-scaled.png}.png
    case $(identify -format %wx%h "$native") in
        320x200 | 720x400) ;;
        *) fail "$native is $(identify -format %wx%h "$native")" ;;
    esac
    [ "$(identify -format %wx%h "$shot")" = 960x720 ] || fail "$shot is $(identify -format %wx%h "$shot")"
    grep -q "screenshot saved as $dir/$native and $dir/$shot" keys_err.txt || fail "$shot was not reported"
done

# The player's changes saved (mute on, volume 30 - 10 + 20, fullscreen on
# and off again); the scale as the defaults had it.
[ "$(cat settings_after_keys.ini)" = "# Quadrovex remembers the window's settings here; options on the command line win over them.
fullscreen = false
scale = 3
volume = 40
mute = true" ] || fail "settings after the run: $(cat settings_after_keys.ini)"

grep -q "Geometry: 640x480" second_geometry.txt || fail "at the saved scale 2: $(cat second_geometry.txt)"
grep -q "Geometry: 320x200" third_geometry.txt || fail "--scale 1 --square-pixels: $(cat third_geometry.txt)"
[ "$(cat $settings)" = "scale = 2" ] || fail "the command line's settings were saved: $(cat $settings)"

# Headless: the settings file neither read nor written.
printf 'volume = loud\n' >$settings
XDG_CONFIG_HOME=$dir/config "$bin" --headless --clock 0 --keys /dev/null >/dev/null 2>headless_err.txt
grep -q settings headless_err.txt && fail "headless read the settings: $(cat headless_err.txt)"
[ "$(cat $settings)" = "volume = loud" ] || fail "headless wrote the settings"

[ "$failures" -eq 0 ] || exit 1
echo "window keys and settings checks passed"
