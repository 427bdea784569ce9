#!/bin/sh
# What the window presents, under Xvfb (1280 x 1024, no window manager):
# - the renderer is chosen without loading GL: no GL driver is mapped into
#   the process by default or with SDL_RENDER_DRIVER=software;
# - the text screen is drawn sharp, and exactly with --integer-scaling;
# - while paused the window shows a line over the picture that the F12
#   picture of it does not hold; the final screen shows one too, and the title says so;
# - --scale 5 is clamped to the display.
# Usage: window_presentation_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/window_session.sh"
require_tools xvfb-run xdotool xprop import convert compare
in_scratch_folder
mkdir -p config pictures

cat >session.sh <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config XDG_PICTURES_DIR=$dir/pictures
unset QUADROVEX_RENDERER SDL_RENDER_DRIVER
# The story screen drawn: its 9 colours (or more, softened) in the window.
story_drawn() {
    [ "\$(window_colours)" -ge 9 ]
}
# Something white in the window's bottom band (the lines drawn over it).
bottom_line() {
    import -window "\$window" bottom.png 2>/dev/null &&
        [ "\$(convert bottom.png -crop 960x120+0+600 +repage -fill black +opaque white -format '%[fx:mean*w*h]' info:)" != 0 ]
}
screenshot_saved() {
    grep -q 'screenshot saved as' err.txt
}

# The story screen: which libraries are mapped, and how it is drawn.
for renderer in default software; do
    if [ \$renderer = software ]; then export SDL_RENDER_DRIVER=software; fi
    "$bin" --clock 0 >/dev/null 2>>err.txt &
    pid=\$!
    focus_window
    await "the story screen (\$renderer renderer)" story_drawn
    grep -c -E 'swrast|gallium|libLLVM' /proc/\$pid/maps >gl_\$renderer.txt
    import -window "\$window" story_\$renderer.png
    kill \$pid
    ended status.txt
done
unset SDL_RENDER_DRIVER
"$bin" --clock 0 --integer-scaling >/dev/null 2>>err.txt &
pid=\$!
focus_window
await "the story screen (--integer-scaling)" story_drawn
import -window "\$window" story_integer.png
kill \$pid
ended status.txt

# Paused in play, F12, then the end.
"$bin" --clock 0 >/dev/null 2>>err.txt &
pid=\$!
focus_window
xdotool key space
await "the play screen" eval '[ "\$(window_colour 1 1)" = "#B6B6FF" ]'
xdotool key Pause
await "the pause's line" eval 'title_has paused && bottom_line'
import -window "\$window" paused.png
xdotool key F12
await "the paused screen's screenshot" screenshot_saved
xdotool key Pause q
await "the final screen's hint" eval 'title_has "any key closes" && bottom_line'
xprop -id "\$window" WM_NAME >final_title.txt
import -window "\$window" final.png
xdotool key space
ended status.txt

"$bin" --clock 0 --scale 5 >/dev/null 2>>err.txt &
pid=\$!
focus_window
xdotool getwindowgeometry "\$window" >scale5_geometry.txt
kill \$pid
ended status.txt
SESSION

in_display 1280x1024 session.sh

for renderer in default software; do
    [ "$(cat gl_$renderer.txt 2>/dev/null)" = 0 ] || fail "a GL driver was loaded ($renderer): $(cat gl_$renderer.txt)"
done

# The 9 colours of the story screen: all of them, and no others, at whole
# multiples; sharp otherwise (plain linear filtering makes some 670).
colours=$(convert story_integer.png -format %k info:)
[ "$colours" -eq 9 ] || fail "--integer-scaling drew the story screen in $colours colours, not its 9"
colours=$(convert story_default.png -format %k info:)
[ "$colours" -lt 335 ] || fail "the story screen drawn in $colours colours: soft"

# The pause's line: in the window, in neither F12 picture.
scaled=$(find pictures -name "*-scaled.png" | head -1)
if [ -z "$scaled" ]; then
    fail "F12 wrote nothing: $(cat err.txt)"
else
    differing=$(compare -metric AE paused.png "$scaled" null: 2>&1)
    [ "$differing" -gt 200 ] || fail "the paused window shows no more than its F12 picture ($differing pixels differ)"
    above=$(compare -metric AE -extract 960x600+0+0 paused.png "$scaled" null: 2>&1)
    [ "$above" -eq 0 ] || fail "the pause's line is not alone at the bottom ($above pixels differ above it)"
fi

grep -q 'any key closes the window' final_title.txt || fail "the final screen's title: $(cat final_title.txt)"
hint=$(convert final.png -crop 960x120+0+600 +repage -fill black +opaque white -format '%[fx:mean*w*h]' info:)
[ "$hint" != 0 ] || fail "the final screen shows no hint"

grep -q "Geometry: 1280x960" scale5_geometry.txt || fail "--scale 5 on 1280 x 1024: $(cat scale5_geometry.txt)"

finish "window presentation checks passed"
