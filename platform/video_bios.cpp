// Interrupt 0x10, the video BIOS: mode sets, the cursor, and the VGA-only
// colour page service by which a program recognises a VGA.
#include "platform/video_bios.h"

#include <algorithm>

#include "platform/machine.h"

namespace pc {

namespace {

// Answers software interrupts by changing the shared machine's adapter and video memory, or the
// caller's registers. video_bios picks the service from AH and hands a mode set to set_mode, which
// clears the mode's memory, loads its default palette and then resets the pixel mask, the DAC
// indexes and the cursor. An unknown mode leaves through the early return, so the old mode stays
// whole.
void set_mode(Machine& m, std::uint8_t mode)
{
    Adapter& adapter = m.adapter;
    auto& bytes = m.memory.bytes;
    if (mode == static_cast<std::uint8_t>(VideoMode::graphics_320x200)) {
        adapter.mode = VideoMode::graphics_320x200;
        std::fill_n(bytes.begin() + video_window.linear(), 0x10000, std::uint8_t{0});
        adapter.dac = default_palette_mode13h();
    } else if (mode == static_cast<std::uint8_t>(VideoMode::text_80x25)) {
        adapter.mode = VideoMode::text_80x25;
        for (int cell = 0; cell < text_columns * text_rows; ++cell) {
            bytes[text_buffer.linear() + 2 * cell] = ' ';
            bytes[text_buffer.linear() + 2 * cell + 1] = 0x07;
        }
        adapter.dac = default_palette_text();
    } else {
        return;  // no other mode is offered
    }
    adapter.pixel_mask = 0xFF;
    adapter.write_index = adapter.read_index = 0;
    adapter.write_component = adapter.read_component = 0;
    adapter.cursor_column = adapter.cursor_row = 0;
}

}  // namespace

void video_bios(Registers& regs)
{
    Machine& m = machine();
    switch (regs.ah()) {
        case 0x00:
            set_mode(m, regs.al());
            return;
        case 0x02:
            // Row and column are held on the text screen, so that AH 0x03 can pack them into DX:
            // the last cell, row 24 and column 79, reads back as 0x184F.
            m.adapter.cursor_row = std::min<int>(regs.dx >> 8, text_rows - 1);
            m.adapter.cursor_column = std::min<int>(regs.dx & 0xFF, text_columns - 1);
            return;
        case 0x03:
            regs.dx = static_cast<std::uint16_t>(m.adapter.cursor_row << 8 | m.adapter.cursor_column);
            return;
        case 0x0F:
            regs.set_ax(text_columns, static_cast<std::uint8_t>(m.adapter.mode));
            // Only BH is cleared; BL keeps what the caller had in it.
            regs.bx &= 0x00FF;
            return;
        case 0x10:
            if (regs.al() == 0x1A) {
                regs.set_bx(0x00, 0x00);  // current page 0, paging mode 0
            }
            return;
        default:
            return;
    }
}

}  // namespace pc
