/*
 * Draws an RGB frame, enlarged, by writing a surface's pixel memory directly. The drawing
 * functions do not check the format, so takes_direct_pixels must have accepted the surface first.
 * A full draw blackens the borders, then leaves the picture to draw_nearest_rows, which can also
 * redraw a band alone. Nothing is clipped to the surface: the picture must lie within it.
 */
#include "host/window/surface_drawing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// A channel's loss is the bits it lacks of 8, so zero means a colour byte fits unreduced.
bool takes_direct_pixels(const SDL_Surface& surface)
{
    const SDL_PixelFormat& format = *surface.format;
    return format.BytesPerPixel == 4 && format.Rloss == 0 && format.Gloss == 0 && format.Bloss == 0;
}

void draw_nearest(const Image& frame, SDL_Surface& surface, const PictureRect& picture)
{
    // Colour bits zero and alpha, if the format has it, opaque.
    const std::uint32_t black = surface.format->Amask;
    for (int y = 0; y < surface.h; ++y) {
        // pitch counts bytes and may include padding, so the row is found before the cast to
        // pixels.
        auto* line = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface.pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * surface.pitch);
        if (y < picture.y || y >= picture.y + picture.height) {
            std::fill(line, line + surface.w, black);
        } else {
            std::fill(line, line + picture.x, black);
            std::fill(line + picture.x + picture.width, line + surface.w, black);
        }
    }
    draw_nearest_rows(frame, surface, picture, 0, picture.height);
}

// Each output row is made once in a buffer of its own and copied to each
// row it fills: the surface (memory shared with the window system) is
// written in whole rows, far cheaper than pixel by pixel.
void draw_nearest_rows(const Image& frame, SDL_Surface& surface, const PictureRect& picture, int first_y, int end_y)
{
    const SDL_PixelFormat& format = *surface.format;
    const std::uint32_t black = format.Amask;
    const std::vector<int> columns = nearest_sources(frame.width, picture.width, NearestSampling::stepped_from_middle);
    const std::vector<int> rows = nearest_sources(frame.height, picture.height, NearestSampling::stepped_from_middle);
    std::vector<std::uint32_t> source_line(static_cast<std::size_t>(frame.width));
    std::vector<std::uint32_t> output_line(static_cast<std::size_t>(picture.width));
    // No source row is -1, so the first pass always makes a line; at three times the height, the
    // next two rows reuse it.
    int made_from = -1;
    // The band is cut to the picture: [-5, 700) of 600 rows draws 0 to 599.
    for (int y = std::max(first_y, 0); y < std::min(end_y, picture.height); ++y) {
        const int source_row = rows[static_cast<std::size_t>(y)];
        if (source_row != made_from) {
            const std::uint8_t* rgb = &frame.rgb[static_cast<std::size_t>(source_row) * frame.width * 3];
            for (std::uint32_t& pixel : source_line) {
                // With shifts 16, 8, 0 and alpha mask 0xFF000000, the bytes 255, 128, 0 become
                // 0xFFFF8000.
                pixel = black | static_cast<std::uint32_t>(rgb[0]) << format.Rshift |
                        static_cast<std::uint32_t>(rgb[1]) << format.Gshift |
                        static_cast<std::uint32_t>(rgb[2]) << format.Bshift;
                rgb += 3;
            }
            for (std::size_t x = 0; x < output_line.size(); ++x) {
                output_line[x] = source_line[static_cast<std::size_t>(columns[x])];
            }
            made_from = source_row;
        }
        auto* line = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface.pixels) +
                                                      static_cast<std::ptrdiff_t>(picture.y + y) * surface.pitch);
        std::copy(output_line.begin(), output_line.end(), line + picture.x);
    }
}

}  // namespace host
