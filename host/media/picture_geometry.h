// Where the machine's screen goes in an output (the window, the page's
// monitor), for every front end alike: by default at the 4:3 shape a VGA
// monitor gives both 320 x 200 and 720 x 400, or with square pixels at the
// picture's own shape, centred and letterboxed; the line drawn over it; and
// which source pixel each output pixel shows when enlarged by nearest
// neighbour.
#pragma once

#include <cstddef>
#include <vector>

namespace host {

// A place in an output, in its pixels.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// One step of a window's scale: 320 x 240, a 4:3 picture, or with square
// pixels mode 13h's own 320 x 200.
inline constexpr int scale_step_width = 320;
int scale_step_height(bool square_pixels);

// Where a picture of frame_width x frame_height goes in an output of
// output_width x output_height: centred, as large as fits. At 4:3 the
// picture fills a 4:3 rectangle; with square pixels it keeps its own shape.
// With integer scaling each pixel becomes a whole number of output pixels
// in both directions: the largest whose ratio is within 1 % of the wanted
// shape (at 4:3 a mode-13h pixel is 1.2 times as high as wide: 5 x 6), else,
// where none fits, the tallest whose ratio is off by at most half (2 x 2 in
// 640 x 480, 4 x 5 in 1280 x 1024); an output smaller than the picture falls
// back to fitting it. At least a pixel each way, nothing in an empty output.
PictureRect picture_rect(int output_width, int output_height, int frame_width, int frame_height, bool square_pixels,
                         bool integer_scaling);

// The line drawn over the bottom of the picture (the window's "paused"): in
// the 8 x 16 text font, enlarged by whole multiples to about a line of a
// 480-line screen, on a box padded by half a glyph, centred, its own
// padding's height above the picture's bottom.
inline constexpr int overlay_glyph_width = 8;
inline constexpr int overlay_glyph_height = 16;
struct OverlayPlace {
    int scale = 1;    // output pixels a font pixel
    int padding = 0;  // between the box's edge and the text
    PictureRect box;
};
OverlayPlace overlay_place(const PictureRect& picture, std::size_t characters);

// How nearest neighbour picks the source pixel of output pixel i.
enum class NearestSampling {
    // As SDL's stretch does it, which the window's renderer draws with:
    // steps of source / output in 16.16 fixed point, from the middle of the
    // first step.
    stepped_from_middle,
    // floor(i * source / output), exactly: a GIF's frames, where a text
    // screen at 640 columns loses exactly the ninth column of each cell.
    exact_from_start,
};
// The source pixel of each of output_size output pixels, in order (never
// decreasing); empty for an empty output.
std::vector<int> nearest_sources(int source_size, int output_size, NearestSampling sampling);
// The first output pixel drawn from source pixel `source` or a later one
// (sources.size() when none is).
int first_drawn_from(const std::vector<int>& sources, int source);

}  // namespace host
