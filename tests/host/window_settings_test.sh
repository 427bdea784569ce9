#!/bin/sh
# The window's own keys and its settings, under Xvfb:
# - F12, F9, F7, F8, F11 and Pause act on the window and never reach the
#   game: the journal of the run has no byte of them;
# - F12 writes the two screenshots into the XDG pictures folder and says so;
# - the settings the player changes are saved; the command line's are not;
#   a bad line of the settings file is reported and skipped, the good ones
#   taken; the window opens at the saved scale; --headless leaves the file
#   alone.
# Usage: window_settings_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/window_session.sh"
require_tools xvfb-run xdotool xprop import identify
in_scratch_folder
mkdir -p config/quadrovex pictures
settings=config/quadrovex/settings.ini

printf 'mute = true\nvolume = loud\n' >$settings

cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config XDG_PICTURES_DIR=$dir/pictures
saved() {
    grep -qx "\$1" $settings
}
screenshots() {
    [ "\$(grep -c 'screenshot saved as' keys_err.txt)" -ge "\$1" ]
}

# 1. The bad line is skipped, the good one taken; the host keys on the
# story screen and in play; --volume is this run's only.
"$bin" --clock 0 --volume 30 --record keys.qvxj --tones tones.txt >keys_out.txt 2>keys_err.txt &
pid=\$!
focus_window
xdotool getwindowgeometry "\$window" >first_geometry.txt
xdotool key F12 F9 F7 F8 F8 Pause Pause
await "the story screen's screenshot" screenshots 1
await "the volume at 40 and the sound on, saved" eval 'saved "volume = 40" && saved "mute = false"'
xdotool key space
await "the game taking Space" taken keys.qvxj 2
await "the play screen" eval '[ "\$(window_colour 1 1)" = "#B6B6FF" ]'
xdotool key F12 Pause
await "the play screen's screenshot" screenshots 2
await "the pause" title_has paused
xdotool key Pause
await "the game going on" eval '! title_has paused'
xdotool key F11
await "the full screen, saved" saved "fullscreen = true"
xdotool key F11
await "the window again, saved" saved "fullscreen = false"
xdotool key q
await "the final screen" title_has "any key closes the window"
xdotool key space
ended keys_status.txt
cp $settings settings_after_keys.ini

# 2. The saved scale, and the command line's --scale not saved.
printf 'scale = 2\n' >$settings
"$bin" --clock 0 >/dev/null 2>second_err.txt &
pid=\$!
focus_window
xdotool getwindowgeometry "\$window" >second_geometry.txt
kill \$pid
ended second_status.txt
"$bin" --clock 0 --scale 1 --square-pixels >/dev/null 2>third_err.txt &
pid=\$!
focus_window
xdotool getwindowgeometry "\$window" >third_geometry.txt
kill \$pid
ended third_status.txt
SESSION

in_display 1024x768 session.sh

status=$(cat keys_status.txt 2>/dev/null)
[ "$status" = 0 ] || fail "status '$status': $(cat keys_err.txt)"

# The bad line: reported; the window opened at the default scale.
grep -q "settings.ini:2: 'loud' is not a value of volume; the line is skipped" keys_err.txt ||
    fail "the bad settings line was not reported: $(cat keys_err.txt)"
grep -q "Geometry: 960x720" first_geometry.txt || fail "with a bad settings line: $(cat first_geometry.txt)"

# The journal: space and q, nothing of the window's keys.
bytes=$(sed -n 's/^key [0-9]* [0-9]* //p' keys.qvxj | tr ' ' '\n' | sort -u | tr '\n' ' ')
[ "$bytes" = "10 39 90 b9 " ] || fail "the game got bytes '$bytes'; only those of space and q were typed for it"

# Two screenshots: the story screen's 720 x 400 and the play screen's
# 320 x 200, each with the picture as presented.
shots=$(find pictures -mindepth 1 -maxdepth 1 | wc -l)
[ "$shots" -eq 4 ] || fail "$shots files in the pictures folder, wanted 4: $(ls pictures)"
sizes=""
sed -n "s|^.*screenshot saved as $dir/\(.*\.png\) and .*|\1|p" keys_err.txt >shots.txt
while read -r native; do
    sizes="$sizes $(identify -format %wx%h "$native")"
    shot=${native%.png}-scaled.png
    [ "$(identify -format %wx%h "$shot")" = 960x720 ] || fail "$shot is $(identify -format %wx%h "$shot")"
    grep -q "screenshot saved as $dir/$native and $dir/$shot" keys_err.txt || fail "$shot was not reported"
done <shots.txt
[ "$sizes" = " 720x400 320x200" ] || fail "the screenshots of the story and the play screen are$sizes: $(cat keys_err.txt)"

# The player's changes saved (mute off again from the file's good line,
# volume 30 - 10 + 20, fullscreen on and off again); the default scale.
[ "$(cat settings_after_keys.ini)" = "# The window's settings, remembered here; options on the command line win over them.
fullscreen = false
scale = 3
volume = 40
mute = false" ] || fail "settings after the run: $(cat settings_after_keys.ini)"

grep -q "Geometry: 640x480" second_geometry.txt || fail "at the saved scale 2: $(cat second_geometry.txt)"
grep -q "Geometry: 320x200" third_geometry.txt || fail "--scale 1 --square-pixels: $(cat third_geometry.txt)"
[ "$(cat $settings)" = "scale = 2" ] || fail "the command line's settings were saved: $(cat $settings)"

# Headless: the settings file neither read nor written.
printf 'volume = loud\n' >$settings
XDG_CONFIG_HOME=$dir/config "$bin" --headless --clock 0 --keys /dev/null >/dev/null 2>headless_err.txt
grep -q settings headless_err.txt && fail "headless read the settings: $(cat headless_err.txt)"
[ "$(cat $settings)" = "volume = loud" ] || fail "headless wrote the settings"

finish "window keys and settings checks passed"
