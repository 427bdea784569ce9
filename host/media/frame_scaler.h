// The screen at another size: a video's frame, or the window's picture.
// Mode 13h (320 x 200) and the text screen (720 x 400) both fill the one
// frame size, whatever its shape.
//
// For the video's lossy and lossless codecs, and for the window's text
// screen, the picture is resampled by area: each
// frame pixel is the average of the screen pixels under it, weighted by how
// much of it each covers. Enlarging, that is the same as enlarging by
// nearest neighbour to a whole multiple and then taking the last, sharp step
// with a box: a frame pixel that lies inside one screen pixel has exactly its
// colour, and only the pixels on a screen pixel's edge mix two colours. At a
// whole multiple nothing mixes at all. The arithmetic is integer with
// weights in 1/65536, so every machine computes the same frames.
//
// A GIF keeps the palette, so its frames are scaled by nearest neighbour
// alone: frame pixel i shows screen pixel floor(i * screen / frame). Taking
// the text screen to 640 columns that drops exactly the ninth column of each
// cell, the gap between characters.
//
// From one frame to the next the game changes a few small places, so the
// scaling (and the colour conversion after it) is redone only where the
// screen changed, row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "host/media/image.h"
#include "host/media/picture_changes.h"

namespace host {

class FrameScaler {
public:
    explicit FrameScaler(ImageSize target) : target_(target) {}

    // The screen (RGB of any size) at the target size.
    void scale(const Image& screen, Image& frame);
    // The same, where frame already holds the scaled screen of which only
    // `changed` (screen rows) is different: only the frame pixels over it
    // are drawn again. Returns them (frame rows).
    RowSpans scale(const Image& screen, const RowSpans& changed, Image& frame);

private:
    // One axis: for each frame pixel, the screen pixels under it and their
    // weights (summing to 65536).
    struct Axis {
        int from = 0;  // the screen's size on this axis
        std::vector<int> first;
        std::vector<int> count;
        std::vector<std::uint32_t> weights;  // count[i] of them for frame pixel i, in order
        std::vector<int> weight_start;
        // The frame pixels that screen pixel j reaches: [reach_begin[j], reach_end[j]).
        std::vector<int> reach_begin;
        std::vector<int> reach_end;
    };
    static Axis make_axis(int from, int to);
    const Axis& axis(std::vector<Axis>& cache, int from, int to);

    ImageSize target_;
    std::vector<Axis> across_;
    std::vector<Axis> down_;
    // The last screen's rows at the target width. A screen of another size
    // than the last comes with all of it changed.
    std::vector<std::uint8_t> rows_;
};

// Palette indices of a screen, width x height, rows top first.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Nearest neighbour to the target size, where frame holds the scaled
// screen of which only `changed` is different (all of it when frame is not
// of the target size yet). Returns the frame pixels drawn again.
RowSpans scale_nearest(const IndexedImage& screen, const RowSpans& changed, ImageSize target, IndexedImage& frame);

}  // namespace host
