#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 20) from a small seed corpus made here, one after another, or all at once
# with -p.
#
#   tools/run_fuzzers.sh [-p] [SECONDS [TARGET...]]
#
# Targets: pcx palette sprite key_script journal cprint (default: all).
# The build directory is build-fuzz at the root (QUADROVEX_FUZZ_BUILD
# overrides it).
# Inputs that break a rule land in <build>/fuzz-artifacts/; the corpus each
# run grows stays in <build>/fuzz-corpus/<target>/ and seeds the next run;
# each run's log is <build>/fuzz-<target>.log.
set -euo pipefail

parallel=0
if [ "${1:-}" = "-p" ]; then
  parallel=1
  shift
fi
seconds=${1:-20}
shift || true
all_targets=(pcx palette sprite key_script journal cprint)
targets=("${all_targets[@]}")
if (($#)); then
  targets=("$@")
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADROVEX_FUZZ_BUILD:-$root/build-fuzz}

# The largest input each target is given: for the text readers far past
# their longest line, so that a reader that grows without bound shows.
declare -A max_len=([pcx]=66000 [palette]=4096 [sprite]=70000 [key_script]=1048576 [journal]=1048576 [cprint]=4096)
# Memory or time past these is a finding (libFuzzer keeps the input): no
# input may cost more than a line and a buffer beyond what it holds.
limits=(-rss_limit_mb=1024 -malloc_limit_mb=512 -timeout=10)
for target in "${targets[@]}"; do
  [ -n "${max_len[$target]:-}" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DQUADROVEX_FUZZ=ON -DQUADROVEX_TESTS=OFF -DQUADROVEX_WINDOW=OFF >/dev/null
# Other folders need not build here: only the fuzz targets and what they link.
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

seeds=$build/fuzz-seeds
artifacts=$build/fuzz-artifacts
rm -rf "$seeds"
mkdir -p "$artifacts"
for target in "${all_targets[@]}"; do
  mkdir -p "$seeds/$target"
done

# 256 entries r, g, b = i, 255 - i, i / 2.
ramp_palette() {
  local i
  for ((i = 0; i < 256; i++)); do
    printf '%b' "\\x$(printf %02x $i)\\x$(printf %02x $((255 - i)))\\x$(printf %02x $((i / 2)))"
  done
}

# A 320 x 200 header with 8 bits per pixel and the window 0, 0 to 319, 199.
pcx_header() {
  printf '\x0a\x05\x01\x08\x00\x00\x00\x00\x3f\x01\xc7\x00\x40\x01\xc8\x00'
  head -c 112 /dev/zero
}

{ pcx_header; printf '\xc3\x05\x05\xc0\x09\xc1\xc8'; ramp_palette; } >"$seeds/pcx/runs.pcx"
{ pcx_header; for ((i = 0; i < 1016; i++)); do printf '\xff\x07'; done; ramp_palette; } >"$seeds/pcx/full.pcx"
pcx_header >"$seeds/pcx/header-only.pcx"
ramp_palette >"$seeds/palette/ramp.pal"
printf '\xff\x80\x03' >"$seeds/palette/short.pal"
head -c 40 /dev/zero | tr '\0' '\021' >"$seeds/sprite/ten-by-four.spr"
head -c 65600 /dev/zero | tr '\0' '\007' >"$seeds/sprite/past-64k.spr"

# Key scripts: every key name and action, comments, blanks, CR LF, and
# lines the parser must refuse.
{
  printf '# a game\n0 tap space\n\t100\tdown\tright \r\n250 UP Right\n300 tap Q\n'
  for key in A M Z 0 9 Minus Equals Space Enter Escape Backspace Tab LShift RShift Ctrl Alt \
      Up Left Right Down KP8 KP4 KP6 KP2 KPPlus KPMinus F1 F10; do
    printf '400 down %s\n401 up %s\n' "$key" "$key"
  done
} >"$seeds/key_script/every-key.txt"
printf '0 tap space\n100 tap t\n99 tap q\n' >"$seeds/key_script/time-goes-back.txt"
printf '100000000000 tap a\n100000000001 tap b\n' >"$seeds/key_script/latest-time.txt"
{ printf '0 tap a\n#'; head -c 5000 /dev/zero | tr '\0' ' '; printf '\n1 tap b\n'; } >"$seeds/key_script/long-comment.txt"
{ for ((i = 0; i < 20000; i++)); do printf '%d tap space\n' "$i"; done; } >"$seeds/key_script/many-lines.txt"
printf '5 press a\n' >"$seeds/key_script/unknown-action.txt"
printf '5 tap a b\n  # last line without a line feed' >"$seeds/key_script/four-fields.txt"
dictionary=$build/fuzz-key_script.dict
{
  for word in tap down up space right left kp4 kpplus kpminus f10 lshift equals minus backspace escape; do
    printf '"%s"\n' "$word"
  done
  printf '"\\x0d\\x0a"\n"\\x09"\n"# "\n'
} >"$dictionary"

# Journals without their checksum line (the target appends the right one),
# and one whose checksum is wrong.
printf 'QVXJ 1\nclock 1700000000\nkey 2 1297293 39\nkey 3 1303471 b9\nkey 75 3819395 e0 4d\nexit 180 8662293 0\n' \
  >"$seeds/journal/exit.qvxj"
printf 'QVXJ 1\nclock 4294967295\nkey 1 0 10 90\nstop 9 700000 0 the window was closed\n' >"$seeds/journal/stop.qvxj"
printf 'QVXJ 1\nclock 0\nexit 1 0 0\ncrc32 0badc0de\n' >"$seeds/journal/wrong-checksum.qvxj"
{
  printf 'QVXJ 1\nclock 0\n'
  for ((i = 1; i <= 20000; i++)); do printf 'key %d %d 39\n' "$i" "$((i * 1000))"; done
  printf 'exit 20001 100000000000000 0\n'
} >"$seeds/journal/many-records.qvxj"

# cprint inputs: the colour attribute to start from, the cursor position,
# then the string.
printf '\x07\x00\n#GQ#guadrovex#d!\n\n#EA#Dlien boxes are threatening#d!\n' >"$seeds/cprint/story.txt"
printf '\x1e\x18##W #x#\xfe#' >"$seeds/cprint/codes.txt"
printf '\x4f\xc7%%d%%s%%n#R\x08\x07\r\t#' >"$seeds/cprint/formats.txt"

declare -A extra=([key_script]="-dict=$dictionary")

run_one() {
  local target=$1
  local corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" "${limits[@]}" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" ${extra[$target]:-} \
    "$corpus" "$seeds/$target" >"$build/fuzz-$target.log" 2>&1
}

summary() {
  local target=$1 log=$build/fuzz-$1.log
  echo "== fuzz_$target: $seconds s"
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)|^==[0-9]+==|broken:|ERROR' \
    "$log" || true
  grep -E '^#[0-9]+' "$log" | tail -1 || true
}

declare -A status=()
if ((parallel)); then
  declare -A pids=()
  for target in "${targets[@]}"; do
    run_one "$target" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    status[$target]=0
    wait "${pids[$target]}" || status[$target]=1
  done
else
  for target in "${targets[@]}"; do
    status[$target]=0
    run_one "$target" || status[$target]=1
  done
fi

failed=()
for target in "${targets[@]}"; do
  summary "$target"
  ((status[$target] == 0)) || failed+=("$target")
done
if ((${#failed[@]})); then
  echo "findings in: ${failed[*]} (inputs in $artifacts, logs in $build/fuzz-*.log)"
  exit 1
fi
echo "no findings"
