#!/bin/sh
# Installs the kit into a fresh prefix, builds a small program outside the
# tree against it twice (with find_package and with pkg-config) and the
# picture viewer from the installed examples' sources, and runs them
# headless: the screen and the DAC byte for byte, the program's command
# line, its exit statuses, a video, a file that cannot be written, and
# the window run handed to the program's window executable.
# Usage: check_kit.sh CMAKE BUILD_DIR SOURCE_DIR IN_TREE_SHOW [COMPILER_FLAG...]
# (the flags are those the kit was compiled with that a program must share:
# the sanitizers')
set -u
cmake=$1 build=$2 source=$3 in_tree_show=$4
shift 4
flags=$*
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
require_tools c++ pkg-config python3
in_scratch_folder
prefix=$dir/prefix

log=$("$cmake" --install "$build" --prefix "$prefix" --component dev 2>&1) || { echo "$log"; exit 1; }
[ ! -e "$prefix/bin/quadrovex" ] || fail "the kit alone installed the game"
# The picture tool and its manual page come with the kit.
"$prefix/bin/quadrovex-assets" --help > /dev/null || fail "the installed quadrovex-assets does not run"
[ -f "$prefix/share/man/man1/quadrovex-assets.1" ] || fail "no manual page of quadrovex-assets"

generator=
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
build_with_cmake() {  # SOURCE BUILD
    # shellcheck disable=SC2086 # the generator is one word or none
    if ! log=$("$cmake" -S "$1" -B "$2" $generator -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" \
                   -DCMAKE_EXE_LINKER_FLAGS="$flags" 2>&1 && "$cmake" --build "$2" 2>&1); then
        echo "$log"
        fail "$1 does not build against the installed kit"
    fi
}
build_with_cmake "$source/tests/install/kit_program" cmake-pattern
# lib/, or lib/MULTIARCH/ in a tree configured for /usr.
pc_file=$(find "$prefix" -name quadrovex.pc | head -n 1)
[ -n "$pc_file" ] || fail "no quadrovex.pc installed"
PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH
# The program's own executable, and its window executable beside it when
# the kit has the window.
mkdir pkg-config
pc_build() {  # EXECUTABLE PACKAGE
    # shellcheck disable=SC2046,SC2086 # pkg-config's words are the compiler's arguments
    c++ -std=c++20 $flags -o "pkg-config/$1" "$source/tests/install/kit_program/pattern.cpp" \
        $(pkg-config --cflags --libs --static "$2") || fail "pkg-config: $1 does not build"
}
pc_build pattern quadrovex
# The standard is the program's own choice, C++20 or later; an older one is
# told so by the headers.
case " $(pkg-config --cflags quadrovex) " in
    *" -std="*) fail "quadrovex.pc's Cflags choose the standard: $(pkg-config --cflags quadrovex)" ;;
esac
# shellcheck disable=SC2046 # pkg-config's words are the compiler's arguments
c++ -std=c++17 -fsyntax-only "$source/tests/install/kit_program/pattern.cpp" $(pkg-config --cflags quadrovex) \
    > old-standard 2>&1 && fail "the kit's headers compile as C++17"
grep -q 'compile with -std=c++20 or later' old-standard || fail "C++17 is not told the standard: $(cat old-standard)"

# Only the headers that LIBRARY.md lists are installed, each complete on its
# own, and the libraries define no C function but main and the window's
# XOpenDisplay (Xlib's, given its exit handler: host/window/x_faults.h):
# the kit's names are its libraries' and those in namespaces pc, dos and
# host.
include_dir=$prefix/include/quadrovex
(cd "$include_dir" && find . -type f | sed 's|^\./||' | sort) > installed-headers
# shellcheck disable=SC2016 # the backquotes are the table's, not the shell's
sed -n 's/^| `\([a-z0-9/_]*\.h\)` |.*/\1/p' "$source/docs/LIBRARY.md" | sort > documented-headers
cmp -s installed-headers documented-headers ||
    fail "the installed headers are not those LIBRARY.md lists: $(diff documented-headers installed-headers | grep '^[<>]')"
while read -r header; do
    echo "#include \"$header\"" | c++ -std=c++20 -fsyntax-only -x c++ -I"$include_dir" - ||
        fail "$header does not compile on its own"
done < installed-headers
if command -v nm >/dev/null 2>&1; then
    nm -g --defined-only "$(dirname "$pc_file")"/../libquadrovex_*.a 2>/dev/null |
        awk 'NF == 3 && $2 ~ /^[TW]$/ && $3 !~ /^_Z/ && $3 != "main" && $3 != "XOpenDisplay" { print $3 }' |
        sort -u > c-functions
    [ ! -s c-functions ] || fail "the kit's libraries define C functions: $(cat c-functions)"
fi

# The graphics library alone makes no program: its component alone is
# refused when the package is found.
mkdir alone
printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(alone LANGUAGES CXX)' \
    'find_package(Quadrovex CONFIG REQUIRED COMPONENTS mode13h)' > alone/CMakeLists.txt
"$cmake" -S alone -B alone/build -DCMAKE_PREFIX_PATH="$prefix" > alone/log 2>&1 &&
    fail "find_package(Quadrovex COMPONENTS mode13h) is not refused"
grep -q 'the component mode13h alone makes no program' alone/log ||
    fail "COMPONENTS mode13h alone is refused without the reason: $(cat alone/log)"
with_window=false
if [ -x "$build/quadrovex-window" ]; then
    with_window=true
    pc_build pattern-window quadrovex-window
fi

python3 "$source/tests/install/kit_program/expected_screen.py" > expected.bin

echo "0 tap space" > keys
for program in cmake-pattern/pattern pkg-config/pattern; do
    [ -x "$program" ] || continue
    # The exit code is main's, its low byte as DOS keeps it.
    for case in "7 7" "261 5" "-1 255" "0 0"; do
        code=${case% *} status=${case#* }
        rm -f screen.bin
        "./$program" --headless --clock 0 --keys keys --vram end:screen.bin -- "$code" "two words" > out 2> err
        got=$?
        [ "$got" -eq "$status" ] || fail "$program $code: exit status $got, not $status: $(cat err)"
        [ ! -s err ] || fail "$program $code: standard error says $(cat err)"
        printf 'pattern\n%s\ntwo words\n' "$code" | cmp -s - out || fail "$program $code: printed $(cat out)"
        cmp -s expected.bin screen.bin || fail "$program $code: the screen or the DAC is not the pattern"
    done
    # The front end's own statuses stay its own.
    "./$program" --headless --clock 0 --until 0 > /dev/null 2>&1
    [ $? -eq 3 ] || fail "$program: a cut run is not status 3"
    "./$program" --headless --bogus > /dev/null 2>&1
    [ $? -eq 2 ] || fail "$program: a bad option is not status 2"
    # A video, as the game makes one, and a file that cannot be written:
    # named after the program, and status 1 over main's code.
    rm -f video.mkv
    "./$program" --headless --clock 0 --keys keys --video video.mkv --tones missing/tones -- 7 > /dev/null 2> err
    got=$?
    [ "$got" -eq 1 ] || fail "$program: a file that cannot be written gives status $got, not 1"
    grep -q '^pattern: cannot write missing/tones: ' err || fail "$program: the failed file is not named: $(cat err)"
    [ "$(wc -l < err)" -eq 1 ] || fail "$program: standard error says more than the failed file: $(cat err)"
    if command -v ffprobe >/dev/null 2>&1; then
        format=$(ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 video.mkv)
        [ "$format" = "matroska,webm" ] || fail "$program: --video made no Matroska video: $format"
    else
        [ -s video.mkv ] || fail "$program: --video made no video"
    fi
    # A program that throws out of main, calls exit or aborts: what can be
    # written is, the journal closed with how it ended, and no temporary
    # stays behind.
    for case in "throw 1" "exit 1" "abort 134"; do
        ending=${case% *} status=${case#* }
        mkdir "$ending" && cd "$ending" || exit 1
        "../$program" --headless --clock 0 --keys ../keys --record journal --tones tones --wav sound.wav \
            --vram end:screen.bin -- "$ending" 9 > out 2> err
        got=$?
        [ "$ending" != exit ] || status=9
        [ "$got" -eq "$status" ] || fail "$program $ending: exit status $got, not $status: $(cat err)"
        temporaries=$(find . -name '*.tmp')
        [ -z "$temporaries" ] || fail "$program $ending: temporaries left: $temporaries"
        case $ending in
            abort)
                { [ -e journal ] || [ -e screen.bin ]; } && fail "$program abort: outputs of a run that never ended"
                ;;
            *)
                for file in journal tones sound.wav screen.bin; do
                    [ -e "$file" ] || fail "$program $ending: no $file written"
                done
                cmp -s ../expected.bin screen.bin || fail "$program $ending: the end screen is not the pattern"
                tail -n 1 journal | grep -q '^crc32 ' || fail "$program $ending: the journal is not closed"
                "../$program" --headless --replay journal --vram end:replayed.bin > /dev/null 2>&1
                got=$?
                [ "$got" -eq "$status" ] || fail "$program $ending: its replay ends with $got, not $status"
                cmp -s screen.bin replayed.bin || fail "$program $ending: its replay ends on another screen"
                ;;
        esac
        case $ending in
            throw)
                [ "$(cat err)" = "pattern: the program threw: the pattern's own error" ] ||
                    fail "$program throw: standard error says '$(cat err)'"
                grep -q "^stop .* the program threw: the pattern's own error$" journal ||
                    fail "$program throw: the journal does not record the stop: $(tail -n 2 journal)"
                ;;
            exit)
                [ ! -s err ] || fail "$program exit: standard error says $(cat err)"
                grep -q '^exit [0-9]* [0-9]* 9$' journal || fail "$program exit: the journal records $(tail -n 2 journal)"
                ;;
        esac
        cd .. || exit 1
        rm -rf "$ending"
    done
    # A window run is the window executable's: with no display, it is the one
    # that answers; the program's own executable maps no window library.
    if $with_window; then
        [ -x "$program-window" ] || fail "$program-window: not built"
        message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "./$program" --clock 0 --until 1 2>&1)
        case $message in
            *"the window program"*) fail "$program: its window executable was not found: $message" ;;
            *"pattern: cannot open a window ("*) ;;
            *) fail "$program: a window run without a display said '$message'" ;;
        esac
    fi
    if command -v ldd >/dev/null 2>&1 && ldd "$program" | grep -q -E 'libSDL2|libX11'; then
        fail "$program: links a window library: $(ldd "$program" | grep -E 'libSDL2|libX11')"
    fi
done

# LIBRARY.md's program and its test of the in-process header, as the page
# gives them, build against the installed kit and the test passes.
extract() {  # FIRST_LINE FILE: the fenced block of LIBRARY.md that starts so
    awk -v first="$1" '/^```/ { if (inside) { inside = 0; found = 0 } else { inside = 1; start = 1 }; next }
        inside && start { start = 0; if ($0 == first) found = 1 } found' "$source/docs/LIBRARY.md" > "$2"
    [ -s "$2" ] || fail "LIBRARY.md has no block that starts '$1'"
}
if command -v gtest-config >/dev/null 2>&1 || [ -f /usr/lib/x86_64-linux-gnu/libgtest.a ] || [ -d /usr/src/googletest ]; then
    mkdir bar
    extract "// bar.cpp" bar/bar.cpp
    extract "// bar_test.cpp" bar/bar_test.cpp
    extract "# CMakeLists.txt" bar/CMakeLists.txt
    build_with_cmake bar bar/build
    if [ -x bar/build/bar_test ]; then
        bar/build/bar_test > bar/test.log 2>&1 || { cat bar/test.log; fail "LIBRARY.md's test of bar fails"; }
    fi
fi

# The tutorial, every command of its sh blocks in order, in a folder of its
# own, with the installed kit where the page has /usr.
if command -v convert >/dev/null 2>&1 && [ -f /usr/lib/x86_64-linux-gnu/libgtest.a ]; then
    mkdir tutorial
    awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$source/docs/TUTORIAL.md" |
        sed "s|/usr/share/doc/quadrovex-dev|$prefix/share/doc/quadrovex-dev|" > tutorial/commands.sh
    [ "$(wc -l < tutorial/commands.sh)" -gt 10 ] || fail "TUTORIAL.md has too few commands: $(cat tutorial/commands.sh)"
    (cd tutorial && PATH=$prefix/bin:$PATH CMAKE_PREFIX_PATH=$prefix CXXFLAGS="$flags" LDFLAGS="$flags" \
        sh -e -x commands.sh > log 2>&1) || { tail -n 30 tutorial/log; fail "a command of TUTORIAL.md fails"; }
    grep -q '100% tests passed, 0 tests failed out of 1' tutorial/log || fail "the tutorial's test did not pass"
    grep -q '^ship: stopped at 288, 176$' tutorial/log || fail "the tutorial's headless run says otherwise: $(cat tutorial/log)"
    { [ -s tutorial/ship/moving.png ] && [ -s tutorial/ship/ship.mkv ]; } || fail "the tutorial's run made no picture or video"
fi

# The viewer from the installed sources shows what the tree's viewer shows.
examples=$prefix/share/doc/quadrovex-dev/examples
build_with_cmake "$examples/show" cmake-show
pictures=$examples/show/pictures
printf '0 tap right\n1000 tap escape\n' > show-keys
for case in "cmake-show/show installed" "$in_tree_show tree"; do
    show=${case% *} name=${case##* }
    "$show" --headless --clock 0 --keys show-keys --vram "900:$name.bin" "$pictures/sunset.pcx" "$pictures/rings.pcx" \
        || fail "$show: exit status $?"
done
cmp -s installed.bin tree.bin || fail "the installed viewer shows another screen than the tree's"

finish "the kit builds outside the tree, with find_package and with pkg-config, and its programs run"
