// The frames into the pictures the encoders take, without FFmpeg: RGB to
// the Y'CbCr of BT.709 (the lossy videos), RGB to planes in the order of
// H.264's RGB (the lossless), palette indices to a GIF's (its colour table).
// Only what changed is converted: the planes hold the frame before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/media/frame_scaler.h"
#include "host/media/image.h"

namespace host {

// Three planes, each row `strides` bytes after the one above.
struct Planes {
    std::array<std::uint8_t*, 3> rows{};
    std::array<std::ptrdiff_t, 3> strides{};
};

// Y' 16..235 in the first plane, Cb and Cr 16..240 in the others, at half
// the width and height, taken from the mean of each 2 x 2 block. A changed
// span widens to whole blocks.
void rgb_to_yuv420(const Image& frame, const RowSpans& changed, const Planes& picture);

// Green, blue and red planes.
void rgb_to_gbr_planes(const Image& frame, const RowSpans& changed, const Planes& picture);

// The frame's indices into `indices` (one byte a pixel, rows `stride`
// apart) and the palette (768 bytes of 0..255 red, green, blue) as opaque
// 0xAARRGGBB into `colours`. A colour that the palette repeats is taken as
// its first entry: FFmpeg 5.1's GIF encoder maps a repeated colour to the
// wrong entry when it writes a frame's own colour table, and the DAC
// repeats colours (the grey ramp has the text colours' greys).
void indices_for_gif(const IndexedImage& frame, const std::array<std::uint8_t, 768>& palette, std::uint8_t* indices,
                     std::ptrdiff_t stride, std::array<std::uint32_t, 256>& colours);

}  // namespace host
