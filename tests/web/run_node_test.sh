#!/usr/bin/env bash
# Runs one of the page's tests that need node alone:
#   run_node_test.sh TEST_FILE
# Exit 77 (skipped) when node is missing (under CI, a failure).
set -euo pipefail
# shellcheck source=tests/support/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
require_tools node
exec node "$1"
