// The 8 x 16 character shapes the text mode shows, for all 256 codes of the
// PC character set: 16 bytes per glyph, top row first, bit 7 the leftmost
// pixel.
#pragma once

#include <array>
#include <cstdint>

namespace host {

extern const std::array<std::uint8_t, 256 * 16> text_font_8x16;

}  // namespace host
