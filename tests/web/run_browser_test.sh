#!/usr/bin/env bash
# Builds the page and runs the browser test on it:
#   run_browser_test.sh NATIVE_QUADROVEX OUTPUT_DIR
# (the page in OUTPUT_DIR/site, its build tree in OUTPUT_DIR/cmake).
# Exit 77 (skipped) when emcc, chromium or node is missing; a node older
# than the test's locked packages need fails, loudly.
set -euo pipefail

native=$1
output=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

for tool in emcc emcmake chromium node npm; do
  if ! command -v "$tool" > /dev/null; then
    echo "web_page: skipped, $tool is not installed"
    exit 77
  fi
done

node "$root/web/test/lock.cjs" engines
if ! node "$root/web/test/lock.cjs" installed; then
  npm ci --prefix "$root/web" --no-audit --no-fund
fi
"$root/tools/web-build.sh" "$output" -DQUADROVEX_WERROR=ON
node "$root/web/test/browser_test.mjs" --output "$output" --native "$native"
