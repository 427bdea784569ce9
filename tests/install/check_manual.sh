#!/bin/sh
# The manual page must format without a single groff warning, and, given the
# program, document every option that its --help lists.
# Usage: check_manual.sh PAGE [PROGRAM]
set -u
page=$1
program=${2:-}
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
require_tools groff

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "FAIL: groff warns:"
    echo "$warnings"
    exit 1
fi
[ -n "$program" ] || exit 0

text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
options=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "FAIL: $program --help lists no options"; exit 1; }
missing=0
for option in $options; do
    # An option is documented when a line of the page starts with it (after
    # its short form, if it has one).
    if ! printf '%s\n' "$text" | grep -q -E -- "^ +(-[a-z], )?$option( |\$)"; then
        echo "FAIL: $option is not documented"
        missing=1
    fi
done
exit $missing
