#!/usr/bin/env bash
# Builds the game for the browser with Debian's Emscripten. The page lands in
# OUTPUT_DIR/site (default build-web/site), a folder of its own that holds
# the site and nothing else: index.html, its scripts and the audio worklet,
# quadrovex.js and quadrovex.wasm, a precompressed copy of each and
# site.json. The build tree is OUTPUT_DIR/cmake. Serve the page with
# tools/web-serve.sh.
#
#   tools/web-build.sh [OUTPUT_DIR [CMAKE_OPTION...]]
#
# for example: tools/web-build.sh build-web -DQUADROVEX_WERROR=ON
# Needs: emscripten (apt-get install emscripten), cmake, ninja, python3;
# brotli for the Brotli copies (without it the site has gzip ones only).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=$(realpath -m "${1:-$root/build-web}")
shift $(($# > 0 ? 1 : 0))

if ! command -v emcmake > /dev/null; then
  echo "web-build: emcmake not found; install Debian's emscripten (apt-get install emscripten)" >&2
  exit 1
fi

# Debian's Emscripten runs its JavaScript tools with node, and they find their
# modules only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S "$root/host/web" -B "$output/cmake" -G Ninja -DQUADROVEX_WEB_SITE="$output/site" "$@" > /dev/null
cmake --build "$output/cmake"
echo "web-build: the page is in $output/site (serve it with tools/web-serve.sh)"
