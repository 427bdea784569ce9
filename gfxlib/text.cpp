// Text in the system ROM's 8 x 8 font, drawn straight from the font table.
#include "gfxlib/mode13h.h"
#include "gfxlib/surface.h"

namespace {

// A character counts as a signed 8-bit number: codes 128..255 point before
// the table, at other bytes of the ROM segment, which its window bounds.
pc::far_ptr glyph(char character)
{
    return pc::rom_font + static_cast<std::uint16_t>(static_cast<signed char>(character) * 8);
}

}  // namespace

void Mode13hLib::BltText(const char* text, int x, int y, unsigned char color)
{
    std::uint16_t offset = mode13h::pixel_offset(x, y);
    pc::far_ptr romptr = glyph(*text);
    while (*text != 0) {
        for (int j = 0; j < 8; ++j) {
            unsigned char mask = 0x80;
            for (int k = 0; k < 8; ++k) {
                if (romptr[0] & mask) {
                    vram[static_cast<std::uint16_t>(offset + k)] = color;
                }
                mask >>= 1;
            }
            offset = static_cast<std::uint16_t>(offset + pc::screen_width);
            romptr = romptr + 1;
        }
        x += 8;
        ++text;
        offset = mode13h::pixel_offset(x, y);
        romptr = glyph(*text);
    }
}
