#!/usr/bin/env bash
# Runs one of the page's tests that need node alone:
#   run_node_test.sh TEST_FILE
# Exit 77 (skipped) when node is missing.
set -euo pipefail

if ! command -v node > /dev/null; then
  echo "skipped, node is not installed"
  exit 77
fi
exec node "$1"
