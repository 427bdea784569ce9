#!/usr/bin/env bash
# Builds the page and runs the browser test on it:
#   run_browser_test.sh NATIVE_QUADROVEX SITE_DIR
# Exit 77 (skipped) when emcc, chromium or node is missing.
set -euo pipefail

native=$1
site=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

for tool in emcc emcmake chromium node npm; do
  if ! command -v "$tool" > /dev/null; then
    echo "web_page: skipped, $tool is not installed"
    exit 77
  fi
done

if [[ ! -f $root/web/node_modules/playwright-core/package.json ]]; then
  npm ci --prefix "$root/web" --no-audit --no-fund
fi
"$root/tools/web-build.sh" "$site" -DQUADROVEX_WERROR=ON
node "$root/web/test/browser_test.mjs" --site "$site" --native "$native"
