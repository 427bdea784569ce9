#!/usr/bin/env bash
# A run's videos seeked in the system's Chromium (web/test/video_seek_test.mjs):
#   chromium_seek_test.sh PATH_TO_QUADROVEX
# Exit 77 (skipped) when chromium, node, npm or ffprobe is missing (under CI,
# a failure).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/support/checks.sh
. "$root/tests/support/checks.sh"
require_tools chromium node npm ffprobe

node "$root/web/test/lock.cjs" engines
if ! node "$root/web/test/lock.cjs" installed; then
  npm ci --prefix "$root/web" --no-audit --no-fund
fi
node "$root/web/test/video_seek_test.mjs" --native "$1"
