/*
 * Builds the whole PCX file in memory: a zeroed 128-byte header filled field by field, the coded
 * lines, then the marker and the palette. Header words go through put16, low byte first. Nothing
 * is written to disk here; the caller gets the bytes.
 */
#include "tools/assets/pcx_file.h"

#include <stdexcept>

namespace assets {

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr int longest_run = 63;
constexpr std::uint8_t run_code = 0xC0;
constexpr std::uint8_t palette_marker = 0x0C;

void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> pcx_file(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t, 768> palette)
{
    if (pixels.size() != static_cast<std::size_t>(width * height)) {
        throw std::invalid_argument("a PCX picture of the screen is 64000 pixels");
    }
    std::vector<std::uint8_t> bytes(128, 0);
    bytes[0] = 10;  // the maker
    bytes[1] = 5;   // version 3.0, with a palette
    bytes[2] = 1;   // run-length coded
    bytes[3] = 8;   // bits a pixel
    put16(bytes, 8, width - 1);
    put16(bytes, 10, height - 1);
    put16(bytes, 12, width);
    put16(bytes, 14, height);
    bytes[65] = 1;  // planes
    put16(bytes, 66, width);
    put16(bytes, 68, 1);  // a colour palette
    // Runs stay inside their line, as the format's readers expect.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = pixels.data() + y * width;
        for (int x = 0; x < width;) {
            const std::uint8_t value = line[x];
            int run = 1;
            // The count has only the low six bits of its byte, so a line of 320 equal pixels
            // becomes five runs of 63 and one of 5.
            while (x + run < width && run < longest_run && line[x + run] == value) {
                ++run;
            }
            // A byte with both top bits set would be read as a count, so even a single 200 is
            // written as 193, 200, while a single 5 stays one byte.
            if (run > 1 || value >= run_code) {
                bytes.push_back(static_cast<std::uint8_t>(run_code | run));
            }
            bytes.push_back(value);
            x += run;
        }
    }
    bytes.push_back(palette_marker);
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    return bytes;
}

}  // namespace assets
