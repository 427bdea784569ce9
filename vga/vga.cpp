#include "vga/vga.h"

#include <cstdint>
#include <iterator>

#include "platform/dos.h"
#include "platform/interrupts.h"

pc::far_ptr vga = pc::video_window;

namespace {

constexpr std::uint16_t frame_bytes = 64000;

void set_video_mode(std::uint8_t mode)
{
    pc::Registers regs;
    regs.set_ax(0x00, mode);
    dos::int86(0x10, regs);
}

}  // namespace

void vga_mode()
{
    set_video_mode(0x13);
}

void text_mode()
{
    set_video_mode(0x03);
}

void clear(int color)
{
    dos::_fmemset(vga, color, frame_bytes);
}

void plot(int x, int y, unsigned char color)
{
    // y * 320 as two shifts, in 16 bits: a point off the screen wraps inside
    // the 64 KiB window.
    const auto row = static_cast<std::uint16_t>(y);
    const auto offset = static_cast<std::uint16_t>((row << 8) + (row << 6) + static_cast<std::uint16_t>(x));
    pc::video_window[offset] = color;
}

void line(int x1, int y1, int x2, int y2, unsigned char color, int end_index)
{
    while (x1 != x2 || y1 != y2) {
        plot(x1, y1, color);
        if (x1 < x2) {
            ++x1;
        } else if (x1 > x2) {
            --x1;
        }
        if (y1 < y2) {
            ++y1;
        } else if (y1 > y2) {
            --y1;
        }
        if (color < end_index) {
            ++color;  // a byte: 255 wraps to 0
        }
    }
}

void fadeline(int x1, int y1, int x2, int y2, unsigned char color)
{
    static const int bounds[10] = {16, 31, 32, 40, 41, 42, 43, 45, 46, 49};
    // A start colour above the table keeps its last bound, 49: being below
    // the colour, it gives a line in that one colour, and no lookup runs past
    // the ten values.
    int ramp_end = bounds[std::size(bounds) - 1];
    for (std::size_t i = 0; i + 1 < std::size(bounds); ++i) {
        if (color <= bounds[i] || color <= bounds[i + 1]) {
            ramp_end = bounds[i + 1];
            break;
        }
    }
    line(x1, y1, x2, y2, color, ramp_end);
}

void square(int x1, int y1, int x2, int y2, unsigned int color)
{
    const auto outline = static_cast<unsigned char>(color);
    line(x1, y1, x2, y1, outline, -1);
    line(x2, y1, x2, y2, outline, -1);
    line(x1, y2, x2, y2, outline, -1);
    line(x1, y1, x1, y2, outline, -1);
}
