# shellcheck shell=sh disable=SC2154 # support, patience_s (checks.sh), pid (the session)
# The window tests' sessions on a virtual X display. A test sources this
# after checks.sh and writes its session as a script:
#
# in_display WxH SCRIPT  runs SCRIPT (sh, in the current folder) on a fresh
#                        Xvfb screen of that size; its failures count here.
#                        Status 77 when the session said so (a skip).
#
# In the session, beside checks.sh's helpers, $pid being the program under
# test (started in the background):
#
# await WHAT COMMAND...  waits for COMMAND to succeed (wait_for with
#                        $patience_s); when it never does, or the program
#                        ends first, the session fails and stops there
# focus_window           waits for the window ($window) to have the
#                        keyboard's focus, so that xdotool's keys go to it
# ended FILE             waits for the program to end (a game may still
#                        be playing); its status into FILE
# taken JOURNAL COUNT    the run recording JOURNAL has made COUNT key
#                        records or more (a key's press and its release are
#                        two records; read while the run writes it)
# title_has TEXT         the window's title holds TEXT
# window_colour X Y      the window's pixel there, as #RRGGBB
# window_colours         how many colours the window shows (0 before it can
#                        be captured)

in_display() {
    rm -f display_started
    # shellcheck disable=SC2016 # the session's shell expands them
    xvfb-run -a -s "-screen 0 ${1}x24 -noreset" sh -c \
        '. "$0" && . "$1" && : >display_started && { . "./$2"; [ "$failures" -eq 0 ]; }' \
        "$support/checks.sh" "$support/../host/window_session.sh" "$2"
    session_status=$?
    if [ ! -e display_started ]; then
        fail "the virtual display (Xvfb, through xvfb-run) did not start: status $session_status"
    elif [ "$session_status" -eq 77 ]; then
        return 77
    elif [ "$session_status" -ne 0 ]; then
        failures=$((failures + 1))  # the session said what failed
    fi
    return 0
}

give_up() {
    for job in $(jobs -p); do
        kill "$job" 2>/dev/null
    done
    exit 1
}

await() {
    await_what=$1
    shift
    program_status=
    wait_for "$await_what" "$patience_s" came_or_program_ended "$@" || give_up
    if [ -n "$program_status" ]; then
        fail "waited for $await_what; the program ended first, with status $program_status"
        give_up
    fi
}

came_or_program_ended() {
    "$@" && return 0
    running "$pid" && return 1
    wait "$pid"
    program_status=$?
}

focus_window() {
    await "the window on the screen" window_shown
    # Not --sync, which takes the focus away from a window that opens
    # under the pointer.
    xdotool mousemove --window "$window" 20 20
    await "the keyboard's focus on the window" focused
}

window_shown() {
    # By the process: the last run's window, which the server may not yet
    # have destroyed, can have the same id.
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Quadrovex' 2>/dev/null | head -1)
    [ -n "$window" ]
}

focused() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}

ended() {
    # A game of ten seconds or so, in real time, and then patience.
    wait_for "the program to end" $((patience_s + 60)) not_running || give_up
    wait "$pid"
    echo $? >"$1"
}

not_running() {
    ! running "$pid"
}

taken() {
    # Written to a temporary beside the journal, renamed over it at the end.
    [ "$(cat "$1" "$1".*.tmp 2>/dev/null | grep -c '^key ')" -ge "$2" ]
}

title_has() {
    xprop -id "$window" WM_NAME 2>/dev/null | grep -qF -- "$1"
}

window_colours() {
    colours=$(import -window "$window" png:- 2>/dev/null | convert - -format %k info: 2>/dev/null)
    echo "${colours:-0}"
}

window_colour() {
    import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.* \(#[0-9A-F]\{6\}\) .*/\1/p'
}
