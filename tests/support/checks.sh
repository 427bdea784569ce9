# shellcheck shell=sh
# What the shell tests share. Sourced first thing, from the script's own
# folder:
#
#   . "$(dirname "$0")/../support/checks.sh"
#
# fail MESSAGE         a check failed: say which, count it, go on
# finish MESSAGE       the end: status 1 when a check failed, else MESSAGE
# require_tools TOOL.. the test is skipped (status 77) without one of them
# in_scratch_folder    go into a fresh folder, $dir, removed at the end
failures=0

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
        command -v "$tool" >/dev/null 2>&1 || {
            echo "no $tool: skipped"
            exit 77
        }
    done
}

in_scratch_folder() {
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    cd "$dir" || exit 1
}
