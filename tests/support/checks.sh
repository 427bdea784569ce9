# shellcheck shell=sh
# What the shell tests share. Sourced first thing, from the script's own
# folder:
#
#   . "$(dirname "$0")/../support/checks.sh"
#
# fail MESSAGE         a check failed: say which, count it, go on
# finish MESSAGE       the end: status 1 when a check failed, else MESSAGE
# require_tools TOOL.. the test is skipped without one of them
# skip WHAT            the test is skipped (status 77) for want of WHAT: on
#                      a developer's machine; under CI (CI=true), which
#                      installs every tool, it fails naming it
# in_scratch_folder    go into a fresh folder, $dir, removed at the end
# wait_for WHAT SECONDS COMMAND...
#                      runs COMMAND until it succeeds; when SECONDS pass
#                      first, a failure that says WHAT never came (status 1)
# running PID          whether the process runs (and is not a zombie)
#
# $support is this folder; $patience_s the deadline of a wait for something
# that comes within a second on an idle machine, generous for a loaded one
# with two cores under the sanitizers.
failures=0
# shellcheck disable=SC2034 # for the scripts that source this
support=$(cd "$(dirname "$0")/../support" && pwd)
# shellcheck disable=SC2034
patience_s=30

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

finish() {
    [ "$failures" -eq 0 ] || exit 1
    echo "$*"
}

require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool"
    done
}

skip() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL: no $*, which CI must have"
        exit 1
    fi
    echo "no $*: skipped"
    exit 77
}

in_scratch_folder() {
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    cd "$dir" || exit 1
}

wait_for() {
    wait_what=$1
    wait_s=$2
    shift 2
    wait_deadline_ms=$(($(date +%s%3N) + wait_s * 1000))
    until "$@"; do
        if [ "$(date +%s%3N)" -ge "$wait_deadline_ms" ]; then
            fail "waited $wait_s s for $wait_what; it never came"
            return 1
        fi
        sleep 0.05
    done
}

running() {
    [ -r "/proc/$1/stat" ] || return 1
    # The state follows the name in parentheses: Z once it has ended.
    case $(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) in
        Z* | X* | "") return 1 ;;
    esac
}
