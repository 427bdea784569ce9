#!/bin/sh
# Renders data/quadrovex.svg into the committed PNG icons, data/icons/quadrovex-<N>.png.
# Run it again after changing the SVG. Needs rsvg-convert (Debian: librsvg2-bin) and
# ImageMagick's convert.
#
# The SVG is a 32 x 32 pixel grid drawn with crisp edges. It is rendered once at 256 px,
# where every grid pixel is 8 x 8, and the smaller sizes are box-filtered down from that,
# so a size below 32 averages the grid instead of dropping its one-pixel lines.
set -eu
cd "$(dirname "$0")"
full=$(mktemp --suffix=.png)
trap 'rm -f "$full"' EXIT
rsvg-convert --width 256 --height 256 --output "$full" quadrovex.svg
for size in 16 32 48 64 128 256; do
    convert "$full" -filter box -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time \
        "icons/quadrovex-$size.png"
done
