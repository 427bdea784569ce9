#!/usr/bin/env bash
# The sanitizer suite under load, to find a test that passes only on an
# idle machine before it lands: builds as ./dev test does, then runs the
# sanitizer suite as ./dev test runs it (./dev sanitized) PASSES times in a
# row while every core also runs a busy loop, then once more restricted to
# two cores (taskset -c 0,1, where ctest runs two tests at a time), the
# loops still running. Each pass is reported with its time; the output of
# a failed one is kept in build-asan/under-load-N.log.
#
#   tools/suite-under-load.sh [PASSES]     PASSES defaults to 3
#
# Ends with status 1 when any pass failed.
set -euo pipefail
cd "$(dirname "$0")/.."

passes=${1:-3}
case "$passes" in
  '' | *[!0-9]*)
    echo "usage: tools/suite-under-load.sh [PASSES]" >&2
    exit 2
    ;;
esac
command -v taskset >/dev/null || {
  echo "suite-under-load: taskset (util-linux) is needed for the two-core pass" >&2
  exit 2
}

# The busy loops, ended by their ids however the script ends; their ends
# (by SIGTERM) leave the script's own status as it was.
loops=()
trap 'if [ ${#loops[@]} -gt 0 ]; then kill "${loops[@]}" 2>/dev/null || true; wait "${loops[@]}" 2>/dev/null || true; fi' EXIT
trap 'exit 130' INT TERM

failed=0
# pass NAME COMMAND...: one run of the suite, reported on one line.
pass() {
  local name=$1
  shift
  local log=build-asan/under-load-$name.log
  local started=$SECONDS
  if "$@" >"$log" 2>&1; then
    echo "suite-under-load: pass $name passed in $((SECONDS - started)) s"
    rm -f "$log"
  else
    echo "suite-under-load: pass $name FAILED in $((SECONDS - started)) s; its output is in $log:"
    grep -E '^[0-9]+% tests passed|^ *[0-9]+ - .*(Failed|Timeout|Exception)' "$log" || tail -n 20 "$log"
    failed=1
  fi
}

# Built beforehand, so that every pass under load runs the suite only.
./dev build

cores=$(nproc)
for ((core = 0; core < cores; core++)); do
  (while :; do :; done) &
  loops+=("$!")
done
echo "suite-under-load: $cores busy loops running"

for ((n = 1; n <= passes; n++)); do
  pass "$n" ./dev sanitized
done
pass two-cores taskset -c 0,1 ./dev sanitized

exit "$failed"
