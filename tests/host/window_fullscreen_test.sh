#!/bin/sh
# The full screen under Xvfb (1280 x 1024), with no window manager and with
# openbox (skipped where it is not installed):
# - F11 makes the window cover the screen and draws the picture over all of
#   it; a second F11 puts the window back where it was at the size it had,
#   and the settings keep scale = 3;
# - --fullscreen starts on the full screen, and F11 then gives the window at
#   the saved scale.
# Usage: window_fullscreen_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/window_session.sh"
require_tools xvfb-run xdotool xwininfo import convert
in_scratch_folder
managers=none
command -v openbox >/dev/null 2>&1 && managers="none openbox"

for manager in $managers; do
    mkdir -p "$manager/config/quadrovex"
    cat >"$manager/session.sh" <<SESSION
cd $dir/$manager
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/$manager/config
if [ $manager = openbox ]; then
    openbox >/dev/null 2>&1 &
    wm=\$!
    pid=\$wm
    # openbox names itself on the root window before its event loop runs,
    # and a window mapped in between stays unmapped for good: it is ready
    # once it has carried out a request (three desktops, not its four).
    await "openbox carrying out a request" eval \
        'xdotool set_num_desktops 3 2>/dev/null && xprop -root _NET_NUMBER_OF_DESKTOPS | grep -q " = 3\$"'
fi
# The window's place and size, its picture on the screen.
place() {
    xwininfo -id "\$window" | awk '/Absolute upper-left X/ {x=\$4} /Absolute upper-left Y/ {y=\$4}
        /Width/ {w=\$2} /Height/ {h=\$2} END {print x "," y " " w "x" h}'
}
at() {  # PLACE: the window is there; or a pattern of places
    # shellcheck disable=SC2254
    case \$(place) in \$1) return 0 ;; esac
    return 1
}
# The story's text drawn beyond 960 pixels across: at the screen's size.
drawn_across() {
    import -window root full_now.png 2>/dev/null &&
        [ "\$(convert full_now.png -crop 300x1024+970+0 +repage -format %k info:)" -gt 1 ]
}

"$bin" --clock 0 >/dev/null 2>>err.txt &
pid=\$!
focus_window
await "the window drawn" eval '[ "\$(window_colours)" -gt 1 ]'
place >windowed.txt
xdotool key F11
await "the window covering the screen" at "0,0 1280x1024"
await "the picture drawn over the whole screen" drawn_across
place >full.txt
import -window root full.png
xdotool key F11
await "the window back at \$(cat windowed.txt)" at "\$(cat windowed.txt)"
place >back.txt
kill \$pid
ended status.txt
cp config/quadrovex/settings.ini after_f11.ini

"$bin" --clock 0 --fullscreen >/dev/null 2>>err.txt &
pid=\$!
focus_window
await "a --fullscreen start covering the screen" at "0,0 1280x1024"
await "its picture drawn over the whole screen" drawn_across
place >started_full.txt
import -window root started_full.png
xdotool key F11
await "the window at the saved scale" at "* 960x720"
place >started_back.txt
kill \$pid
ended status.txt
[ $manager = openbox ] && kill \$wm
SESSION
    in_display 1280x1024 "$manager/session.sh"

    cd "$manager" || exit 1
    for shot in full started_full; do
        grep -q "^0,0 1280x1024$" $shot.txt 2>/dev/null || fail "$manager: $shot: the window is at $(cat $shot.txt)"
        # The story's text reaches past x = 960 only when the picture is
        # drawn at the screen's size, not cropped to the window's.
        colours=$(convert $shot.png -crop 300x1024+970+0 +repage -format %k info: 2>/dev/null)
        [ "${colours:-0}" -gt 1 ] || fail "$manager: $shot: nothing drawn beyond 960 pixels across"
    done
    [ "$(cat back.txt)" = "$(cat windowed.txt)" ] ||
        fail "$manager: a second F11 left the window at $(cat back.txt), not $(cat windowed.txt)"
    case $(cat started_back.txt) in
        *" 960x720") ;;
        *) fail "$manager: leaving a --fullscreen start gave $(cat started_back.txt)" ;;
    esac
    if ! grep -q "^scale = 3$" after_f11.ini || ! grep -q "^fullscreen = false$" after_f11.ini; then
        fail "$manager: the settings after F11 twice: $(cat after_f11.ini)"
    fi
    cd "$dir" || exit 1
done

finish "window full screen checks passed ($managers)"
