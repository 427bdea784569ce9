#!/bin/sh
# The program's options are listed in four places: its --help, the README's
# table, docs/headless.md's table and the manual page's OPTIONS. All four
# name the same options, so that none is added or dropped in one alone.
# Usage: option_lists_test.sh PROGRAM SOURCE_DIR
set -u
program=$1
source_dir=$2
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
in_scratch_folder

long_options() {
    grep -o -- '--[a-z][a-z-]*' | sort -u
}

# The lines of a Markdown file's "## Options" section.
options_section() {
    awk '/^## /{inside = ($0 == "## Options")} inside' "$1"
}

"$program" --help | long_options >help.txt
[ -s help.txt ] || fail "$program --help lists no options"

options_section "$source_dir/README.md" | grep '^| `--' | cut -d'|' -f2 | long_options >readme.txt
options_section "$source_dir/docs/headless.md" | grep '^| `--' | cut -d'|' -f2 | long_options >headless.txt
# The manual's options are the headings of its OPTIONS section (.TP, then
# the option's own line); groff's "\-" is a minus.
awk '/^\.SH /{inside = ($0 == ".SH OPTIONS")} inside && previous ~ /^\.TP/ {print} {previous = $0}' \
    "$source_dir/data/quadrovex.6" | sed 's/\\-/-/g' | long_options >manual.txt

for list in readme.txt headless.txt manual.txt; do
    if ! cmp -s help.txt "$list"; then
        fail "$list does not list the options --help lists (< --help, > $list): $(diff help.txt "$list" | grep '^[<>]' | tr '\n' ' ')"
    fi
done
finish "the four option lists agree"
