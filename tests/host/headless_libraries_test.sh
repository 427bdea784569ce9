#!/bin/sh
# A headless run maps no window, X or sound library, nor libpng and zlib,
# which are opened only when a picture is written: the libraries a process
# of quadrovex has mapped while its key script is still being read (from a
# pipe the test holds open, so the program is running when the test looks).
# The window program, which has both front ends, maps SDL in the same run:
# the check sees a library that is there.
# Usage: headless_libraries_test.sh PATH_TO_QUADROVEX [PATH_TO_WINDOW_PROGRAM]
set -u
bin=$(realpath "$1")
window_bin=${2:+$(realpath "$2")}
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
in_scratch_folder

unwanted_libraries='lib(SDL2|X11|xcb|pulse|asound|wayland|GL|EGL|png|z)[^/]*\.so'

has_open() {  # PID NAME
    for descriptor in /proc/"$1"/fd/*; do
        case $(readlink "$descriptor") in */"$2") return 0 ;; esac
    done
    return 1
}

opened_or_ended() {  # PID NAME
    has_open "$1" "$2" || ! running "$1"
}

# Runs PROGRAM --headless with its key script on a pipe; prints the
# window, X, sound and PNG libraries its process had mapped once it was reading
# the script, and leaves the run's status in status.txt.
mapped_unwanted_libraries() {
    rm -f keys.fifo
    mkfifo keys.fifo
    "$1" --headless --clock 0 --keys keys.fifo --until 3000 >/dev/null 2>err.txt &
    pid=$!
    # Held open for reading and writing, the pipe never blocks the test;
    # once the program has it open, every library it loads at start is
    # mapped.
    exec 3<>keys.fifo
    wait_for "the program opening its key script" "$patience_s" opened_or_ended "$pid" keys.fifo >&2 ||
        echo "(no library seen: the key script never opened)"
    grep -Eo "$unwanted_libraries" "/proc/$pid/maps" | sort -u
    printf '0 tap Space\n' >&3
    exec 3>&-
    wait "$pid"
    echo $? >status.txt
}

mapped=$(mapped_unwanted_libraries "$bin")
[ -z "$mapped" ] || fail "a headless run mapped: $(echo "$mapped" | tr '\n' ' ')"
[ "$(cat status.txt)" = 3 ] || fail "the headless run ended with status $(cat status.txt): $(cat err.txt)"

if [ -n "$window_bin" ]; then
    mapped=$(mapped_unwanted_libraries "$window_bin")
    case $mapped in
        *libSDL2*) ;;
        *) fail "the window program mapped no SDL library; the check cannot see one" ;;
    esac
    [ "$(cat status.txt)" = 3 ] || fail "the window program's headless run ended with status $(cat status.txt)"
fi
finish "a headless run maps no window, X or sound library, nor libpng"
