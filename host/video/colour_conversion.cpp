/*
 * Converts frames with integer arithmetic into memory the caller owns. The YUV and GBR functions
 * write just the columns named in `changed`, one span a row, so the same planes have to come back
 * with the previous picture still in them. Both reach their planes through row(), which steps by
 * the plane's stride and not by the width. The GIF function keeps nothing between calls and
 * rewrites the whole frame and colour table.
 */
#include "host/video/colour_conversion.h"

#include <algorithm>

namespace host {

namespace {

// Weights in 1/65536: Y' is 219/255 of 0.2126, 0.7152, 0.0722; Cb and Cr
// 224/255 of BT.709's colour differences.
constexpr std::int64_t y_red = 11966, y_green = 40254, y_blue = 4064;
// The three weights of Cb sum to 0, and so do those of Cr, so a grey gives exactly 128 in both
// planes. A changed weight has to keep that sum, or greys take on a tint.
constexpr std::int64_t cb_red = -6596, cb_green = -22188, cb_blue = 28784;
constexpr std::int64_t cr_red = 28784, cr_green = -26145, cr_blue = -2639;

// Adding 32768 rounds to nearest. White is 255 * 56284 + 32768 = 14385188, which shifts down to
// 219 and gives 235.
std::uint8_t luma(const std::uint8_t* rgb)
{
    return static_cast<std::uint8_t>(16 + ((y_red * rgb[0] + y_green * rgb[1] + y_blue * rgb[2] + 32768) >> 16));
}

// The sums are four times a pixel, so the shift is 18 and not 16: mean and weights are divided out
// with one rounding. The 128 goes in before the shift, which keeps the value positive. Pure blue
// in Cb is 1020 * 28784, just under 112 after scaling, and rounds to 240.
std::uint8_t chroma(std::int64_t red, std::int64_t green, std::int64_t blue, std::int64_t r, std::int64_t g,
                    std::int64_t b)
{
    // red, green, blue: sums of four pixels.
    return static_cast<std::uint8_t>((((128LL << 18) + r * red + g * green + b * blue) + (1LL << 17)) >> 18);
}

std::uint8_t* row(const Planes& picture, int plane, int y)
{
    return picture.rows[static_cast<std::size_t>(plane)] + y * picture.strides[static_cast<std::size_t>(plane)];
}

}  // namespace

void rgb_to_yuv420(const Image& frame, const RowSpans& changed, const Planes& picture)
{
    const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 3;
    for (int y = 0; y + 1 < frame.height; y += 2) {
        const ColumnSpan top_span = changed[static_cast<std::size_t>(y)];
        const ColumnSpan bottom_span = changed[static_cast<std::size_t>(y) + 1];
        // One changed row is enough to convert both, since a chroma sample averages pixels of the
        // two.
        if (top_span.empty() && bottom_span.empty()) {
            continue;
        }
        // An empty row's x0 takes no part in the minimum. Both ends then move out to even columns:
        // a span from 3 up to 5 becomes 2 up to 6.
        const int x0 = (top_span.empty()      ? bottom_span.x0
                        : bottom_span.empty() ? top_span.x0
                                              : std::min(top_span.x0, bottom_span.x0)) &
                       ~1;
        const int x1 = std::min(frame.width, (std::max(top_span.x1, bottom_span.x1) + 1) & ~1);
        const std::uint8_t* top = frame.rgb.data() + static_cast<std::size_t>(y) * row_bytes;
        const std::uint8_t* bottom = top + row_bytes;
        std::uint8_t* luma_top = row(picture, 0, y);
        std::uint8_t* luma_bottom = row(picture, 0, y + 1);
        std::uint8_t* cb = row(picture, 1, y / 2);
        std::uint8_t* cr = row(picture, 2, y / 2);
        for (int x = x0; x < x1; x += 2) {
            const std::uint8_t* a = top + static_cast<std::size_t>(x) * 3;
            const std::uint8_t* b = bottom + static_cast<std::size_t>(x) * 3;
            luma_top[x] = luma(a);
            luma_top[x + 1] = luma(a + 3);
            luma_bottom[x] = luma(b);
            luma_bottom[x + 1] = luma(b + 3);
            const std::int64_t red = a[0] + a[3] + b[0] + b[3];
            const std::int64_t green = a[1] + a[4] + b[1] + b[4];
            const std::int64_t blue = a[2] + a[5] + b[2] + b[5];
            cb[x / 2] = chroma(red, green, blue, cb_red, cb_green, cb_blue);
            cr[x / 2] = chroma(red, green, blue, cr_red, cr_green, cr_blue);
        }
    }
}

void rgb_to_gbr_planes(const Image& frame, const RowSpans& changed, const Planes& picture)
{
    for (int y = 0; y < frame.height; ++y) {
        const ColumnSpan span = changed[static_cast<std::size_t>(y)];
        const std::uint8_t* in =
            frame.rgb.data() +
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(span.x0)) *
                3;
        std::uint8_t* green = row(picture, 0, y);
        std::uint8_t* blue = row(picture, 1, y);
        std::uint8_t* red = row(picture, 2, y);
        for (int x = span.x0; x < span.x1; ++x, in += 3) {
            red[x] = in[0];
            green[x] = in[1];
            blue[x] = in[2];
        }
    }
}

void indices_for_gif(const IndexedImage& frame, const std::array<std::uint8_t, 768>& palette, std::uint8_t* indices,
                     std::ptrdiff_t stride, std::array<std::uint32_t, 256>& colours)
{
    std::array<std::uint8_t, 256> first_of_colour{};
    for (std::size_t i = 0; i < 256; ++i) {
        colours[i] = 0xFF000000u | (std::uint32_t{palette[i * 3]} << 16) | (std::uint32_t{palette[i * 3 + 1]} << 8) |
                     palette[i * 3 + 2];
        // colours[i] is already stored, so the search ends at i at the latest and the result fits
        // a byte. If entries 7 and 56 hold the same colour, both map to 7.
        first_of_colour[i] = static_cast<std::uint8_t>(
            std::find(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(i) + 1, colours[i]) -
            colours.begin());
    }
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* in =
            frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
        std::uint8_t* out = indices + y * stride;
        for (int x = 0; x < frame.width; ++x) {
            out[x] = first_of_colour[in[x]];
        }
    }
}

}  // namespace host
