#!/bin/sh
# The house rules' checker on a copy of the source tree: the copy as it is
# passes; with one broken rule planted in it, the check that owns the rule
# fails and names the file, the line and the rule. Cases whose tool is
# missing (clang-format 14, shellcheck) are skipped, but not under CI.
# Usage: planted_faults_test.sh SOURCE_DIR
set -u
root=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
in_scratch_folder
checker=$root/tools/check-house-rules.py

mkdir tree
(cd "$root" && tar --exclude='./build*' --exclude=./.git --exclude=node_modules -cf - .) | (cd tree && tar -xf -)

# planted CHECK FILE EXPECTED LINE...: FILE of the copy with the LINEs added
# at its end fails CHECK with a message holding EXPECTED; then FILE is put
# back.
planted() {
    check=$1 file=$2 expected=$3
    shift 3
    cp "tree/$file" original
    printf '%s\n' "$@" >>"tree/$file"
    "$checker" --root tree "$check" >out.txt 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "$file with '$*': $check gave status $status, wanted 1: $(cat out.txt)"
    grep -qF -- "$expected" out.txt || fail "$file with '$*': no '$expected' in: $(cat out.txt)"
    cp original "tree/$file"
}

# The untouched copy; a check whose tool is missing (status 77) has its
# cases skipped.
checks=""
for check in includes format scripts; do
    "$checker" --root tree "$check" >out.txt 2>&1
    case $? in
        0) checks="$checks $check" ;;
        77)
            cat out.txt
            [ "${CI:-}" = true ] && fail "$check cannot run under CI: $(cat out.txt)"
            ;;
        *) fail "the untouched copy breaks $check: $(cat out.txt)" ;;
    esac
done
has_tool() {  # CHECK
    case "$checks " in *" $1 "*) return 0 ;; esac
    return 1
}

line_after() {  # FILE: the number of the line that an appended line gets
    echo $(($(wc -l <"tree/$1") + 1))
}

at=$(line_after vga/vga.cpp)
planted includes vga/vga.cpp "vga/vga.cpp:$at: vga may not include game" '#include "game/quadrovex.h"'
planted includes game/ship.cpp "game may not include host/window" '#include "host/window/window.h"'
planted includes enemies/bugs.cpp "enemies may not include keyboard" '#include "keyboard/kb.h"'
planted includes host/run/input_log.cpp "host/run may not include host/headless" \
    '#include "host/headless/headless.h"'
planted includes platform/machine.cpp "platform may not include SDL" '#include <SDL.h>'
planted includes host/media/image.cpp "host/media may not include FFmpeg" '#include <libavcodec/avcodec.h>'
planted includes palette/fade.cpp "palette may not include CLI11" '#include <CLI/CLI.hpp>'
planted includes console/text.cpp "console may not include emscripten" '#include <emscripten.h>'
planted includes gfxlib/page.cpp 'without ".."' '#include "../platform/dos.h"'
planted includes keyboard/kb.cpp "project headers are included in quotes" '#include <platform/dos.h>'
planted includes vga/vga.h "names no file of the project" '#include "vga.h"'
planted includes tests/vga/vga_test.cpp "tests/vga may not include tests/game" '#include "tests/game/autopilot.h"'
planted includes game/quadrovex.h "from no library the house rules' table knows" '#include <GL/gl.h>'

# A new folder has no row in the table until one is written for it.
mkdir tree/game/levels
echo '#include "game/quadrovex.h"' >tree/game/levels/extra.cpp
"$checker" --root tree includes >out.txt 2>&1 && fail "a file in a folder the table does not know passes"
grep -qF "game/levels/extra.cpp:1: game/levels/extra.cpp is in no row" out.txt || fail "the unknown folder is not named: $(cat out.txt)"
rm -r tree/game/levels

if has_tool format; then
    at=$(line_after console/text.cpp)
    planted format console/text.cpp "console/text.cpp:$at: not as clang-format leaves it" 'int  badly_formatted ( ){return 0;}'
    planted format tests/support/test_host.h "tests/support/test_host.h:" '    namespace test {}'
fi
if has_tool scripts; then
    at=$(line_after tools/web-serve.sh)
    # shellcheck disable=SC2016 # the lines are planted as written
    planted scripts tools/web-serve.sh "tools/web-serve.sh:$at:" 'cd $unquoted_folder'
    # shellcheck disable=SC2016
    planted scripts tests/support/checks.sh "tests/support/checks.sh:" 'for file in $(ls); do :; done'
fi

finish "the checker caught every planted fault"
