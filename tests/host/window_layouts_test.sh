#!/bin/sh
# Keyboards that are not US, under Xvfb with setxkbmap: the keys that type
# a character reach the game as the US keys for the symbol printed on them
# (with a Shift around where the US keyboard needs one), the arrows by their
# place. The journal of each run shows the bytes the game got.
# Usage: window_layouts_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
# shellcheck source=tests/host/window_session.sh
. "$(dirname "$0")/window_session.sh"
require_tools xvfb-run xdotool setxkbmap
in_scratch_folder

# layout, the keys typed (X key symbols), the bytes the game must get.
check_layout() {
    layout=$1
    keys=$2
    wanted=$3
    cat >"session_$layout.sh" <<SESSION
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$dir/config
setxkbmap $layout || exit 77
"$bin" --clock 0 --record $layout.qvxj >/dev/null 2>err_$layout.txt &
pid=\$!
focus_window
# Each key once the game has taken the one before: its press and its
# release, two records.
records=0
for key in $keys; do
    xdotool key \$key
    records=\$((records + 2))
    await "the game taking \$key" taken $layout.qvxj \$records
done
kill \$pid
ended status_$layout.txt
SESSION
    # -noreset: setxkbmap is the display's first client; the server must not
    # start over when it leaves, while the game connects.
    in_display 1024x768 "session_$layout.sh"
    if [ $? -eq 77 ]; then
        [ "${CI:-}" = true ] && fail "no $layout keyboard layout under CI"
        echo "no $layout layout: skipped"
        return
    fi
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
