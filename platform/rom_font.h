// The system ROM's 8 x 8 character shapes for codes 0..127, as the BIOS
// keeps them at 0xF000:0xFA6E: 8 bytes per glyph, top row first, bit 7 the
// leftmost pixel. power_on() copies the table to that address.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

extern const std::array<std::uint8_t, 128 * 8> rom_font_8x8;

}  // namespace pc
