// Pictures in the common formats, read, reduced to palette indices and
// written as PNG by Magick++, the C++ interface of ImageMagick.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace assets {

// A file the tool refuses or cannot write: "FILE: why".
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

struct Rgba {
    Rgb colour;
    std::uint8_t alpha = 255;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // rows top first
};

// Starts the image library; once, before anything below.
void start_image_library(const char* program_path);

// Any picture the image library reads (PNG, JPEG, GIF, BMP, PCX, ...), its
// first frame. Throws Refused naming path.
Picture read_picture(const std::string& path);

// Writes picture as a PNG with its alpha channel, whole or not at all.
// Throws Refused naming path.
void write_png(const std::string& path, const Picture& picture);

// The picture's colours (alpha ignored) reduced to at most colours entries:
// the indices, row by row, and the entries in the order they first appear.
// A picture of no more colours keeps them exactly.
struct Indexed {
    std::vector<std::uint8_t> indices;
    std::vector<Rgb> palette;
};
Indexed quantise(const Picture& picture, int colours, bool dither);

// Each pixel (alpha ignored) as the index in palette of its nearest colour,
// with or without dithering. Where palette repeats a colour, the first.
std::vector<std::uint8_t> map_to_palette(const Picture& picture, std::span<const Rgb> palette, bool dither);

}  // namespace assets
