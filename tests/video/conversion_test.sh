#!/bin/sh
# A run's videos converted with the ffmpeg command, as a user converts them
# (ffmpeg -i game.mkv out.mp4): the converted video keeps the end screen to
# the run's end, however its reader takes a frame's length.
# Usage: conversion_test.sh PATH_TO_QUADROVEX
set -u
bin=$1
# shellcheck source=tests/support/checks.sh
. "$(dirname "$0")/../support/checks.sh"
require_tools ffmpeg ffprobe
in_scratch_folder

# The game, its end screen up for 2 s before the run ends.
printf '0 tap Enter\n4500 tap Space\n5000 tap Q\n' >keys.txt
for video in game.mkv game.webm; do
    "$bin" --headless --clock 1700000000 --keys keys.txt --video "$video" --stats stats.json >out.txt 2>err.txt ||
        fail "the run to $video failed: $(cat err.txt)"
done
run_end_s=$(sed -n 's/.*"virtual_s": \([0-9.]*\).*/\1/p' stats.json)
[ -n "$run_end_s" ] || fail "no virtual_s in the run's --stats"

# The end of a file's video stream in seconds, as its reader has it: its
# last frame's start and length.
video_end_s() {
    ffprobe -v error -select_streams v -show_entries frame=pts_time,duration_time -of csv=p=0 "$1" |
        awk -F, 'END { printf "%.3f", $1 + $2 }'
}

for video in game.mkv game.webm; do
    ffmpeg -v error -nostdin -i "$video" "$video.mp4" 2>ffmpeg.txt || fail "ffmpeg -i $video: $(cat ffmpeg.txt)"
    converted=$(video_end_s "$video.mp4")
    # The run, give or take a 70 Hz frame (the frame it ended in).
    awk -v run="$run_end_s" -v end="$converted" 'BEGIN { exit !(end > run - 0.016 && end < run + 0.016) }' ||
        fail "$video converted to .mp4 ends its pictures at $converted s, the run at $run_end_s s"
done
finish "conversions keep the end screen to the run's end"
