#!/usr/bin/env bash
# Builds the graphics library's loader fuzz targets with clang and runs each
# for SECONDS (default 20) from a small seed corpus made here.
#
#   tools/run_fuzzers.sh [SECONDS]
#
# The build directory is build-fuzz at the root (QUADROVEX_FUZZ_BUILD
# overrides it). Inputs that break a rule land in <build>/fuzz-artifacts/;
# the corpus each run grows stays in <build>/fuzz-corpus/<target>/.
set -euo pipefail

seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUADROVEX_FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DQUADROVEX_FUZZ=ON -DQUADROVEX_TESTS=OFF -DQUADROVEX_WINDOW=OFF >/dev/null
# Other folders need not build here: only the fuzz targets and what they link.
cmake --build "$build" --target fuzz_pcx fuzz_palette fuzz_sprite

seeds=$build/fuzz-seeds
artifacts=$build/fuzz-artifacts
rm -rf "$seeds"
mkdir -p "$seeds/pcx" "$seeds/palette" "$seeds/sprite" "$artifacts"

# 256 entries r, g, b = i, 255 - i, i / 2.
ramp_palette() {
  local i
  for ((i = 0; i < 256; i++)); do
    printf "\\x$(printf %02x $i)\\x$(printf %02x $((255 - i)))\\x$(printf %02x $((i / 2)))"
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

declare -A max_len=([pcx]=66000 [palette]=4096 [sprite]=70000)
failed=()
for target in pcx palette sprite; do
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz_$target: $seconds s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
      "$corpus" "$seeds/$target" 2>"$build/fuzz-$target.log"; then
    failed+=("$target")
  fi
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)|^==|broken:|ERROR' \
    "$build/fuzz-$target.log" || true
  grep -E '^#[0-9]+' "$build/fuzz-$target.log" | tail -1 || true
done

if ((${#failed[@]})); then
  echo "findings in: ${failed[*]} (inputs in $artifacts, logs in $build/fuzz-*.log)"
  exit 1
fi
echo "no findings"
