# shellcheck shell=sh
# Helpers for scripts that drive the window inside an Xvfb session; sourced
# by the session scripts of the window tests.

# focus_window: waits for the window and puts the pointer on it, so that
# xdotool's keys go to it.
focus_window() {
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name Quadrovex 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool mousemove --window "$window" 20 20
    sleep 0.3
}

# until_file FILE: waits until FILE exists (the window writes its files when
# main returns).
until_file() {
    for _ in $(seq 200); do
        [ -e "$1" ] && return
        sleep 0.1
    done
}
