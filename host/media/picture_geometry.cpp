/*
 * Computes where a frame lands in an output, where a line of text goes over it, and which source
 * pixel feeds each output pixel. Placement first picks a size, by whole multiples or by the
 * largest fit, and then centres it. The functions share no state and work in integers, apart from
 * the pixel shape, a height-to-width ratio that is compared with a tolerance.
 */
#include "host/media/picture_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/far_ptr.h"

namespace host {

namespace {

constexpr int scale_step_height_4_3 = 240;

PictureRect centred(int output_width, int output_height, int width, int height)
{
    // An odd pixel left over goes to the right or bottom, as the division rounds down.
    return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

// The largest rectangle of aspect width:height centred in the output, at
// least a pixel each way (a window 1 pixel high still shows one).
PictureRect fitted(int output_width, int output_height, int width, int height)
{
    int fit_width = output_width;
    // Full width is tried first. For 4:3 in 1920 x 1080 that needs 1440 rows, too many, so the
    // height becomes 1080 and the width 1440.
    int fit_height = std::max(1, output_width * height / width);
    if (fit_height > output_height) {
        fit_height = output_height;
        fit_width = std::max(1, output_height * width / height);
    }
    return centred(output_width, output_height, fit_width, fit_height);
}

bool near(double ratio, double shape, double tolerance)
{
    return std::abs(ratio - shape) <= tolerance;
}

// Whole multiples wide x high of the frame in the output, as
// picture_rect's comment says; none (0 x 0) where the output is smaller.
struct Multiples {
    int wide = 0;
    int high = 0;
};
// Both limits must be at least 1: std::clamp below needs an ordered range, and the second loop
// then always returns.
Multiples whole_multiples(int widest, int highest, double pixel_shape)
{
    Multiples kept;
    for (int high = 1; high <= highest; ++high) {
        for (int wide = 1; wide <= widest; ++wide) {
            // The largest area within 1 % wins. For shape 1.2, 5 x 6 matches exactly, while 4 x 5
            // gives 1.25 and is refused here.
            if (near(static_cast<double>(high) / wide, pixel_shape, pixel_shape / 100) &&
                wide * high > kept.wide * kept.high) {
                kept = {wide, high};
            }
        }
    }
    if (kept.wide > 0) {
        return kept;
    }
    // Nothing came within 1 %, so go from the tallest down, with the width nearest the shape. With
    // limits 4 x 5 and shape 1.2, 5 / 1.2 rounds to 4 and 4 x 5 is taken. Height 1 is accepted
    // whatever its ratio.
    for (int high = highest; high >= 1; --high) {
        const int wide = std::clamp(static_cast<int>(std::lround(high / pixel_shape)), 1, widest);
        if (near(static_cast<double>(high) / wide, pixel_shape, pixel_shape / 2) || high == 1) {
            return {wide, high};
        }
    }
    return kept;
}

}  // namespace

int scale_step_height(bool square_pixels)
{
    return square_pixels ? pc::screen_height : scale_step_height_4_3;
}

PictureRect picture_rect(int output_width, int output_height, int frame_width, int frame_height, bool square_pixels,
                         bool integer_scaling)
{
    // Must come before the divisions by the frame's size below.
    if (frame_width <= 0 || frame_height <= 0 || output_width <= 0 || output_height <= 0) {
        return {};
    }
    // A pixel's height over its width: 1 when square, else what a 4:3 screen makes of it.
    const double pixel_shape = square_pixels ? 1.0 : 3.0 * frame_width / (4.0 * frame_height);
    // An output at least as large as the frame makes both quotients 1 or more, as whole_multiples
    // requires.
    if (integer_scaling && output_width >= frame_width && output_height >= frame_height) {
        const Multiples multiples =
            whole_multiples(output_width / frame_width, output_height / frame_height, pixel_shape);
        return centred(output_width, output_height, frame_width * multiples.wide, frame_height * multiples.high);
    }
    if (square_pixels) {
        return fitted(output_width, output_height, frame_width, frame_height);
    }
    // Only the 320:240 ratio matters here, not the frame's own size.
    return fitted(output_width, output_height, scale_step_width, scale_step_height_4_3);
}

OverlayPlace overlay_place(const PictureRect& picture, std::size_t characters)
{
    OverlayPlace place;
    // Adding 240 rounds to the nearest multiple of 480: a height of 719 gives 1, 720 gives 2.
    // Heights below 240 would give 0, hence the max.
    place.scale = std::max(1, (picture.height + 240) / 480);
    place.padding = overlay_glyph_width / 2 * place.scale;
    // Six characters at scale 1 make a box 6 * 8 + 2 * 4 = 56 wide and 16 + 8 = 24 high.
    const int width = static_cast<int>(characters) * overlay_glyph_width * place.scale + 2 * place.padding;
    const int height = overlay_glyph_height * place.scale + 2 * place.padding;
    place.box = {picture.x + (picture.width - width) / 2, picture.y + picture.height - height - 2 * place.padding,
                 width, height};
    return place;
}

std::vector<int> nearest_sources(int source_size, int output_size, NearestSampling sampling)
{
    if (output_size <= 0) {
        return {};
    }
    std::vector<int> sources(static_cast<std::size_t>(output_size));
    if (sampling == NearestSampling::exact_from_start) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // The product is taken in 64 bits so that it cannot overflow an int. From 720 to 640,
            // output 7 shows source 7 and output 8 shows source 9.
            sources[i] = static_cast<int>(static_cast<std::int64_t>(i) * source_size / output_size);
        }
        return sources;
    }
    // The step is rounded down, so even the last position stays below source_size. From 200 to 400
    // it is half a pixel, starting at a quarter: sources 0, 0, 1, 1 and so on. source_size must be
    // below 65536 to survive the shift.
    const std::uint32_t step =
        (static_cast<std::uint32_t>(source_size) << 16) / static_cast<std::uint32_t>(output_size);
    std::uint32_t position = step / 2;
    for (int& source : sources) {
        source = static_cast<int>(position >> 16);
        position += step;
    }
    return sources;
}

int first_drawn_from(const std::vector<int>& sources, int source)
{
    // The binary search relies on sources never decreasing. In 0, 0, 1, 1, source 1 gives 2 and
    // source 2 gives 4, the size.
    return static_cast<int>(std::lower_bound(sources.begin(), sources.end(), source) - sources.begin());
}

}  // namespace host
