// A 320 x 200 picture of 256 colours as a PCX file that LoadPCXFile takes:
// version 5, run-length coded, 8 bits in one plane, the window 0, 0 to
// 319, 199, 320 bytes a line, 320 and 200 in the resolution fields (which
// the loader reads for the size), then the 0x0C byte and the palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace assets {

// pixels: 64000 indices, row by row; palette: 256 entries of red, green,
// blue, 8 bits each.
std::vector<std::uint8_t> pcx_file(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t, 768> palette);

}  // namespace assets
