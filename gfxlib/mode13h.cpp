// The library's core: the surface pointer, runs, bars, outlines, the
// fixed-point line, the palette ports, the retrace wait and the video BIOS.
#include "gfxlib/mode13h.h"

#include "gfxlib/surface.h"
#include "platform/adapter.h"
#include "platform/dos.h"

namespace {

constexpr std::uint16_t dac_pixel_mask_port = 0x3C6;
constexpr std::uint16_t dac_read_index_port = 0x3C7;
constexpr std::uint16_t dac_write_index_port = 0x3C8;
constexpr std::uint16_t dac_data_port = 0x3C9;
constexpr std::uint16_t input_status_port = 0x3DA;
constexpr unsigned char vertical_retrace_bit = 0x08;

void set_video_mode(pc::VideoMode mode)
{
    pc::Registers regs;
    regs.set_ax(0x00, static_cast<std::uint8_t>(mode));
    dos::int86(0x10, regs);
}

}  // namespace

Mode13hLib::Mode13hLib() : vram(mode13h::screen) {}

void Mode13hLib::PlotPixel(int x, int y, unsigned char col)
{
    vram[mode13h::pixel_offset(x, y)] = col;
}

unsigned char Mode13hLib::GetPixel(int x, int y)
{
    return vram[mode13h::pixel_offset(x, y)];
}

void Mode13hLib::GetPaletteColor(int index, ColorStruct& ColStr)
{
    dos::outportb(dac_pixel_mask_port, 0xFF);
    dos::outportb(dac_read_index_port, static_cast<std::uint8_t>(index));
    ColStr.r = dos::inportb(dac_data_port);
    ColStr.g = dos::inportb(dac_data_port);
    ColStr.b = dos::inportb(dac_data_port);
}

void Mode13hLib::SetPaletteColor(int index, const ColorStruct& ColStr)
{
    dos::outportb(dac_pixel_mask_port, 0xFF);
    dos::outportb(dac_write_index_port, static_cast<std::uint8_t>(index));
    dos::outportb(dac_data_port, ColStr.r);
    dos::outportb(dac_data_port, ColStr.g);
    dos::outportb(dac_data_port, ColStr.b);
}

void Mode13hLib::HorizontalLine(int x, int y, int xx, unsigned char color)
{
    // The block fill takes a 16-bit count: xx of -1 fills nothing.
    const auto count = static_cast<std::uint16_t>(static_cast<unsigned>(xx) + 1);
    dos::_fmemset(vram + mode13h::pixel_offset(x, y), color, count);
}

void Mode13hLib::VerticalLine(int x, int y, int yy, unsigned char color)
{
    // The pixel counter is 8 bits wide: a run ends after its 256th pixel,
    // where the counter would start over from 0 and never pass yy.
    std::uint16_t offset = mode13h::pixel_offset(x, y);
    for (int count = 0; count <= yy && count <= 0xFF; ++count) {
        vram[offset] = color;
        offset = static_cast<std::uint16_t>(offset + pc::screen_width);
    }
}

void Mode13hLib::WaitVerticalRetrace()
{
    unsigned char Status = 0;
    do {
        Status = dos::inportb(input_status_port);
    } while (Status & vertical_retrace_bit);
    do {
        Status = dos::inportb(input_status_port);
    } while (!(Status & vertical_retrace_bit));
}

void Mode13hLib::ClearScreen(unsigned char color)
{
    dos::_fmemset(vram, color, mode13h::surface_bytes);
}

void Mode13hLib::Line(int x1, int y1, int x2, int y2, unsigned char color)
{
    // 9 fraction bits; the 256 puts each start in the middle of its pixel.
    // Coordinates and steps are 16-bit and sign-extend into the 32-bit
    // accumulators, which wrap.
    std::uint32_t X = static_cast<std::uint32_t>(static_cast<std::int16_t>(x1)) * 512 + 256;
    std::uint32_t Y = static_cast<std::uint32_t>(static_cast<std::int16_t>(y1)) * 512 + 256;
    const auto dx = static_cast<std::int16_t>(static_cast<unsigned>(x2) - static_cast<unsigned>(x1));
    const auto dy = static_cast<std::int16_t>(static_cast<unsigned>(y2) - static_cast<unsigned>(y1));
    for (std::uint16_t l = 0; l < 512; ++l) {
        PlotPixel(static_cast<std::int16_t>(X >> 9), static_cast<std::int16_t>(Y >> 9), color);
        X += static_cast<std::uint32_t>(dx);
        Y += static_cast<std::uint32_t>(dy);
    }
}

void Mode13hLib::Bar(int x, int y, int width, int height, unsigned char color)
{
    for (int j = 0; j < height; ++j) {
        HorizontalLine(x, y + j, width, color);
    }
}

void Mode13hLib::Rectangle(int x, int y, int width, int height, unsigned char color)
{
    HorizontalLine(x, y, width, color);
    HorizontalLine(x, y + height, width, color);
    VerticalLine(x, y, height, color);
    VerticalLine(x + width, y, height, color);
}

void Mode13hLib::SetMode13h()
{
    set_video_mode(pc::VideoMode::graphics_320x200);
}

void Mode13hLib::CloseMode13h()
{
    set_video_mode(pc::VideoMode::text_80x25);
}

int VGAAnswered(const pc::Registers& regs)
{
    return regs.bx != 0xFFFF ? 1 : 0;
}

int Mode13hLib::DetectVGA()
{
    pc::Registers regs;
    regs.ax = 0x101A;
    regs.bx = 0xFFFF;
    dos::int86(0x10, regs);
    return VGAAnswered(regs);
}
