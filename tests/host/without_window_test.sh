#!/bin/sh
# A build without the window, warnings as errors: the entry, whose window
# parts such a build leaves out, compiles clean. Only the entry is built,
# which takes seconds.
# Usage: without_window_test.sh CMAKE CXX SOURCE_DIR BUILD_DIR
set -u
cmake=$1
cxx=$2
source_dir=$3
build_dir=$4
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
if ! "$cmake" -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DQUADROVEX_WINDOW=OFF \
    -DQUADROVEX_WERROR=ON -DQUADROVEX_TESTS=OFF >"$build_dir.log" 2>&1; then
    fail "a tree without the window did not configure: $(tail -20 "$build_dir.log")"
elif ! "$cmake" --build "$build_dir" --target host_entry -j 2 >"$build_dir.log" 2>&1; then
    fail "the entry without the window did not build: $(grep -A3 'error' "$build_dir.log" | head -20)"
fi
finish "the entry builds without the window, warnings as errors"
