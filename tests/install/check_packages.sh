#!/bin/sh
# The Debian packages on a machine that has never seen the project: cpack
# makes quadrovex, quadrovex-dev and quadrovex-web-dev from a tree
# configured for /usr, a fresh Debian 12 root installs them with apt-get
# (which fetches what they depend on), and in it the game runs headless to
# its known tones and screen and makes a video, and a program is built
# against the installed kit and runs; built with emcmake against the kit
# for the browser, its page plays in chromium as its native build runs.
# Lintian, when installed, finds no error in them.
# Usage: check_packages.sh CMAKE SOURCE_DIR TREE_QUADROVEX [WEB_BUILD]
# (WEB_BUILD: a browser build of the tree, tools/web-build.sh's cmake
# folder, whose kit the packages take when it is there)
#
# Needs root (for chroot and apt-get), and a Debian 12 root to copy: the
# folder QUADROVEX_FRESH_ROOT names, else /tmp/qv-fresh/pristine (as
# made by the shared fresh-debian12.sh), else one made here with
# debootstrap. Skipped (status 77) without them, or when apt-get cannot
# reach its mirror.
set -u
cmake=$1 source=$2 tree_quadrovex=$3 web_build=${4:-}
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

[ "$(id -u)" -eq 0 ] || skip "root (CI runs as root)"
pristine=${QUADROVEX_FRESH_ROOT:-/tmp/qv-fresh/pristine}
if [ ! -f "$pristine/.ok" ] && [ -z "${QUADROVEX_FRESH_ROOT:-}" ]; then
    pristine=
    require_tools debootstrap
fi
require_tools chroot dpkg-deb python3
# The kit for the browser and its page, where Emscripten, chromium and
# node are installed; CI has them.
with_web=ON
for tool in emcmake chromium node npm; do
    command -v "$tool" >/dev/null 2>&1 && continue
    [ "${CI:-}" != true ] || skip "$tool"
    echo "no $tool: the kit for the browser is left out"
    with_web=OFF
done
web_options="-DQUADROVEX_WEB_KIT=$with_web"
[ ! -f "$web_build/CMakeCache.txt" ] || web_options="$web_options -DQUADROVEX_WEB_BUILD=$web_build"

dir=$(mktemp -d)
root=$dir/root
cleanup() {
    for mount in dev/pts dev sys proc; do
        umount -l "$root/$mount" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir" || exit 1

# The packages, from a tree of their own: Debian's places are chosen at
# configure time.
started=$(date +%s)
generator=
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
# The browser build's own build, inside this one, as parallel as it.
CMAKE_BUILD_PARALLEL_LEVEL=4
export CMAKE_BUILD_PARALLEL_LEVEL
# shellcheck disable=SC2086 # the generator and the web options are words or none
log=$("$cmake" -S "$source" -B packages $generator -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DQUADROVEX_TESTS=OFF $web_options 2>&1 && "$cmake" --build packages -j 4 2>&1 &&
          (cd packages && cpack 2>&1)) ||
    { echo "$log"; fail "cpack made no packages"; exit 1; }
packages="packages/quadrovex_*.deb packages/quadrovex-dev_*.deb"
[ "$with_web" = OFF ] || packages="$packages packages/quadrovex-web-dev_*.deb"
echo "packages made in $(($(date +%s) - started)) s"
# Lintian, where it is installed: no errors (its warnings are printed).
if command -v lintian >/dev/null 2>&1; then
    # shellcheck disable=SC2086 # the packages' names are globs
    report=$(lintian --tag-display-limit 0 $packages 2>&1)
    [ -z "$report" ] || echo "$report"
    if printf '%s\n' "$report" | grep -q '^E: '; then
        fail "lintian finds errors in the packages"
    fi
fi

started=$(date +%s)
if [ -n "$pristine" ]; then
    cp -a "$pristine" "$root"
else
    mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
    debootstrap --variant=minbase bookworm "$root" "$mirror" > debootstrap.log 2>&1 ||
        { tail -5 debootstrap.log; echo "debootstrap could not make a Debian 12 root: skipped"; exit 77; }
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/" 2>/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
for mount in proc sys dev dev/pts; do
    mkdir -p "$root/$mount"
    mount --bind "/$mount" "$root/$mount" || { fail "cannot mount /$mount in the root"; exit 1; }
done
in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/games \
        DEBIAN_FRONTEND=noninteractive "$@"
}

mkdir -p "$root/check"
# shellcheck disable=SC2086 # the packages' names are globs
cp $packages "$root/check/"
cp "$source/tests/install/kit_program/pattern.cpp" "$source/tests/install/kit_program/CMakeLists.txt" "$root/check/"
python3 "$source/tests/install/kit_program/expected_screen.py" > "$root/check/expected.bin"
printf '0 tap space\n3000 down right\n3500 up right\n4000 tap space\n6000 tap q\n' > "$root/check/game-keys"
echo "0 tap space" > "$root/check/keys"
echo "1000 tap space" > "$root/check/page-keys"

in_root apt-get update -q > apt.log 2>&1 || { tail -5 apt.log; echo "apt-get cannot reach its mirror: skipped"; exit 77; }
# The packages and what they need (the kit's Recommends bring the
# compiler, cmake and pkg-config; the browser kit's Depends Emscripten),
# from the files themselves.
if ! in_root sh -c 'cd /check && apt-get install -y -q ./quadrovex*.deb' >> apt.log 2>&1; then
    tail -20 apt.log
    fail "apt-get cannot install the packages"
    exit 1
fi
echo "root made and packages installed in $(($(date +%s) - started)) s"

# The game, headless: the known tones, end screen and report of these keys
# (as the game has always played them), from the packages' own build with
# Debian's flags.
in_root sh -c 'cd /check && quadrovex --headless --clock 0 --keys game-keys --tones tones --textscreen end:end.txt' \
    > game.out 2>&1 || fail "the installed game: exit status $?: $(cat game.out)"
digest() { sha256sum < "$1" | cut -d' ' -f1; }
[ "$(digest "$root/check/tones")" = 617ea7d64e38006a5a4e856e913f1c127d3e693d28c3f1b37aaaf1f4a024a4c0 ] ||
    fail "the installed game plays other tones: $(head -5 "$root/check/tones")"
[ "$(digest "$root/check/end.txt")" = 1603875d9039c989fc23b49b25dac0763dad77bb140b7a363938255d49e933ec ] ||
    fail "the installed game ends on another screen: $(cat "$root/check/end.txt")"
[ "$(cat game.out)" = "Score = [ 0 ], Your Damage = [ 0 ]" ] || fail "the installed game says $(cat game.out)"
# A video: FFmpeg's libraries, which the game opens only then, came with
# the package. Its frames are the tree's: what this shows is the libraries
# found and working, the frames themselves being the video tests' matter.
in_root sh -c 'cd /check && quadrovex --headless --clock 0 --keys game-keys --video game.mkv' > video.out 2>&1 ||
    fail "the installed game makes no video: exit status $?: $(cat video.out)"
"$tree_quadrovex" --headless --clock 0 --keys "$root/check/game-keys" --video tree.mkv > /dev/null 2>&1
if command -v ffmpeg >/dev/null 2>&1; then
    frames() { ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#'; }
    [ "$(frames "$root/check/game.mkv")" = "$(frames tree.mkv)" ] ||
        fail "the installed game's video has other frames than the tree's"
else
    [ -s "$root/check/game.mkv" ] || fail "the installed game made an empty video"
fi
[ -f "$root/usr/share/man/man6/quadrovex.6.gz" ] || fail "no manual page"
[ -f "$root/usr/share/applications/quadrovex.desktop" ] || fail "no desktop entry"

# A program of one's own against the installed kit, with cmake and with
# pkg-config.
# shellcheck disable=SC2016 # pkg-config runs in the root
if ! in_root sh -c 'cd /check && cmake -S . -B build > build.log 2>&1 && cmake --build build >> build.log 2>&1 &&
        mkdir pc && c++ -std=c++20 -o pc/pattern pattern.cpp $(pkg-config --cflags --libs --static quadrovex) >> build.log 2>&1 &&
        c++ -std=c++20 -o pc/pattern-window pattern.cpp $(pkg-config --cflags --libs --static quadrovex-window) >> build.log 2>&1'
then
    cat "$root/check/build.log"
    fail "the kit program does not build against the installed quadrovex-dev"
fi
for program in build/pattern pc/pattern; do
    in_root sh -c "cd /check && ./$program --headless --clock 0 --keys keys --vram end:$program.bin 9" > out 2>&1
    status=$?
    [ "$status" -eq 9 ] || fail "$program: exit status $status, not 9: $(cat out)"
    cmp -s "$root/check/expected.bin" "$root/check/$program.bin" || fail "$program: the screen is not the pattern"
done

# The same program's page, built with emcmake against the installed kit
# for the browser, found with no flag; chromium plays it, here outside the
# root, against the native build's screen at the same instant.
if [ "$with_web" = ON ]; then
    if in_root sh -c 'cd /check && emcmake cmake -S . -B web -DCMAKE_BUILD_TYPE=Release > web.log 2>&1 &&
            cmake --build web >> web.log 2>&1'; then
        in_root sh -c 'cd /check && build/pattern --headless --clock 0 --keys page-keys --vram 500:page.bin' \
            > "$root/check/page.out" 2> page.err || fail "build/pattern for the page: $(cat page.err)"
        node "$source/web/test/lock.cjs" engines || fail "node is too old for the browser test"
        node "$source/web/test/lock.cjs" installed || npm ci --prefix "$source/web" --no-audit --no-fund
        node "$source/web/test/kit_page_test.mjs" --output "$root/check/web" --vram "$root/check/page.bin" \
            --stdout "$root/check/page.out" > page-test.log 2>&1 ||
            { cat page-test.log; fail "the kit program's page does not play as its native build runs"; }
    else
        cat "$root/check/web.log"
        fail "the kit program's page does not build against the installed quadrovex-web-dev"
    fi
fi

# The kit's picture tool, with the image library its package brought: the
# example sunset back and forth, and the PCX it makes shows as the tree's
# does.
cp "$source/examples/show/pictures/sunset.pcx" "$root/check/"
in_root sh -c 'cd /check && quadrovex-assets png sunset.pcx sunset.png && quadrovex-assets pcx sunset.png again.pcx &&
        quadrovex-assets png again.pcx again.png && cmp sunset.png again.png' > assets.out 2>&1 ||
    fail "quadrovex-assets in the root: $(cat assets.out)"
[ -f "$root/usr/share/man/man1/quadrovex-assets.1.gz" ] || fail "no manual page of quadrovex-assets"

# A window run goes to the window executable, which answers that it cannot
# open a window in the root: the game's from /usr/libexec/quadrovex/, the program's
# from beside it.
for program in quadrovex ./build/pattern ./pc/pattern; do
    name=${program##*/}
    in_root sh -c "cd /check && unset DISPLAY WAYLAND_DISPLAY; $program --clock 0 --until 1" > out 2>&1
    if ! grep -q "^$name: cannot open a window (" out || grep -q "the window program" out; then
        fail "$program: a window run said $(cat out)"
    fi
done

finish "the packages install on a fresh Debian 12 with apt-get; the game, a program of the kit and its page run there"
