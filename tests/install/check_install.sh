#!/bin/sh
# Installs the build tree into a fresh prefix and checks that every file of a
# desktop installation landed where desktops, man and the package tools look.
# Usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"

log=$("$cmake" --install "$build" --prefix "$prefix" 2>&1) || { echo "$log"; exit 1; }

binary=$prefix/bin/quadrovex
if [ -x "$binary" ] && [ -f "$binary" ]; then
    # Built-tree paths are gone from an installed binary; it must still start.
    version=$("$binary" --version 2>&1) || fail "installed binary: --version failed: $version"
    case $version in quadrovex*) ;; *) fail "installed binary: --version printed '$version'" ;; esac
else
    fail "bin/quadrovex: missing or not executable"
fi

# A window run is handed to the window program, installed apart from bin.
if [ -x "$build/quadrovex-window" ]; then
    [ -x "$prefix/libexec/quadrovex/quadrovex-window" ] || fail "libexec/quadrovex/quadrovex-window: missing or not executable"
    # With no display it is the window program that answers.
    message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$binary" --clock 0 --until 1 2>&1)
    case $message in
        *"the window program"*) fail "installed binary: its window program was not found: $message" ;;
        *"cannot open a window"*) ;;
        *) fail "installed binary: a window run without a display said '$message'" ;;
    esac
fi

same_as_source() {  # INSTALLED SOURCE
    if [ ! -f "$prefix/$1" ]; then
        fail "$1: missing"
    elif ! cmp -s "$prefix/$1" "$source/$2"; then
        fail "$1: differs from $2"
    fi
}
same_as_source share/applications/quadrovex.desktop data/quadrovex.desktop
same_as_source share/icons/hicolor/scalable/apps/quadrovex.svg data/quadrovex.svg
same_as_source share/man/man6/quadrovex.6 data/quadrovex.6
same_as_source share/doc/quadrovex/LICENSE LICENSE
same_as_source share/doc/quadrovex/README.md README.md

# Each hicolor size folder must hold a PNG of exactly that size: the width and
# height are the big-endian words at bytes 16 and 20 of the IHDR chunk.
for size in 16 32 48 64 128 256; do
    icon=share/icons/hicolor/${size}x${size}/apps/quadrovex.png
    if [ ! -f "$prefix/$icon" ]; then
        fail "$icon: missing"
        continue
    fi
    signature=$(od -An -tx1 -N8 "$prefix/$icon" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || fail "$icon: not a PNG"
    read -r w1 w2 w3 w4 h1 h2 h3 h4 <<BYTES
$(od -An -tu1 -j16 -N8 "$prefix/$icon")
BYTES
    width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
    height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
    if [ "$width" -ne "$size" ] || [ "$height" -ne "$size" ]; then
        fail "$icon: is ${width}x${height}"
    fi
done

# The desktop entry must start the installed program and name the installed icon.
entry=$prefix/share/applications/quadrovex.desktop
if [ -f "$entry" ]; then
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$prefix/bin/$exec_name" ] || fail "desktop entry: Exec=$exec_name is not in bin"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "desktop entry: Icon=$icon_name is not installed"
fi

if [ "$failures" -ne 0 ]; then
    echo "installed files:"
    (cd "$prefix" && find . -type f | sort)
    exit 1
fi
echo "every file in place"
