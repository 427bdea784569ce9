#!/usr/bin/env bash
# Builds the page and runs the browser test on it:
#   run_browser_test.sh NATIVE_QUADROVEX OUTPUT_DIR NATIVE_PALETTE
# (the page in OUTPUT_DIR/site, its build tree in OUTPUT_DIR/cmake; the kit
# for the browser installed into OUTPUT_DIR/kit, and the palette demo built
# against it, as a programmer builds it, in OUTPUT_DIR/palette).
# Exit 77 (skipped) when emcc, chromium or node is missing (under CI, a
# failure); a node older than the test's locked packages need fails, loudly.
set -euo pipefail

native=$1
output=$2
native_palette=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/support/checks.sh
. "$root/tests/support/checks.sh"
require_tools emcc emcmake chromium node npm

node "$root/web/test/lock.cjs" engines
if ! node "$root/web/test/lock.cjs" installed; then
  npm ci --prefix "$root/web" --no-audit --no-fund
fi
"$root/tools/web-build.sh" "$output" -DQUADROVEX_WERROR=ON
rm -rf "$output/kit"
cmake --install "$output/cmake" --prefix "$output/kit" > /dev/null
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S "$root/examples/palette" -B "$output/palette" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQuadrovex_DIR="$output/kit/lib/cmake/Quadrovex" -DCMAKE_CXX_FLAGS=-Werror > /dev/null
cmake --build "$output/palette"
node "$root/web/test/browser_test.mjs" --output "$output" --native "$native" \
    --example-site "$output/palette/site" --example-native "$native_palette"
