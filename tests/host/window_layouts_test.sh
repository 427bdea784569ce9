#!/bin/sh
# Keyboards that are not US, under Xvfb with setxkbmap: the keys that type
# a character reach the game as the US keys for the symbol printed on them
# (with a Shift around where the US keyboard needs one), the arrows by their
# place. The journal of each run shows the bytes the game got.
# Usage: window_layouts_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
helpers=$(cd "$(dirname "$0")" && pwd)/window_session.sh
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
require_tools xvfb-run xdotool setxkbmap
in_scratch_folder

# layout, the keys typed (X key symbols), the bytes the game must get.
check_layout() {
    layout=$1
    keys=$2
    wanted=$3
    cat >"session_$layout.sh" <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config
. $helpers
setxkbmap $layout || exit 77
"$bin" --clock 0 --record $layout.qvxj --until 4000 >/dev/null 2>err_$layout.txt &
pid=\$!
focus_window
for key in $keys; do
    xdotool key \$key
    sleep 0.1
done
wait \$pid
SESSION
    # -noreset: setxkbmap is the display's first client; the server must not
    # start over when it leaves, while the game connects.
    timeout 60 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh "session_$layout.sh"
    [ $? -eq 77 ] && { echo "no $layout layout: skipped"; return; }
    got=$(sed -n 's/^key [0-9]* [0-9]* //p' "$layout.qvxj" | tr '\n' ' ')
    [ "$got" = "$wanted" ] || fail "$layout: the game got '$got', wanted '$wanted' ($(cat "err_$layout.txt"))"
}

# German: "+" has a key of its own, "-" sits where US has "/", "z" where US
# has "y".
check_layout de "plus minus z Left" "2a 0d aa 8d 0c 8c 2c ac e0 4b e0 cb "
# French: "q" and "a" swap places with US, "=" sits where US has "/", "-"
# is on the 6.
check_layout fr "a q equal minus Right" "1e 9e 10 90 0d 8d 0c 8c e0 4d e0 cd "

finish "keyboard layout checks passed"
