// The VGA adapter: its DAC (colour table) and ports, the input status port,
// the video modes the BIOS can set, and the text cursor the BIOS keeps.
//
// Ports:
//   0x3C6  pixel mask (read/write); presentation shows dac[pixel & mask]
//   0x3C7  write: DAC read index (starts a read of red, green, blue);
//          read: DAC state (0 while writing, 3 while reading)
//   0x3C8  DAC write index (starts a write of red, green, blue); read: that index
//   0x3C9  DAC data: three accesses per entry in the order red, green, blue,
//          then the index moves on to the next entry (wrapping after 255).
//          Written values keep their low 6 bits.
//   0x3DA  input status 1: bit 3 vertical retrace, bit 0 display disabled.
//          Each read advances the virtual clock by 1 microsecond.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

enum class VideoMode : std::uint8_t {
    text_80x25 = 0x03,
    graphics_320x200 = 0x13,
};

struct DacEntry {
    std::uint8_t red = 0;    // 0..63
    std::uint8_t green = 0;  // 0..63
    std::uint8_t blue = 0;   // 0..63
    friend constexpr bool operator==(DacEntry, DacEntry) = default;
};

using Palette = std::array<DacEntry, 256>;

// A 70 Hz display derived from the virtual clock. Each frame starts with
// its vertical retrace.
inline constexpr std::uint64_t display_refresh_hz = 70;
inline constexpr std::uint64_t retrace_length_us = 64;

struct Adapter {
    VideoMode mode = VideoMode::text_80x25;
    Palette dac{};
    std::uint8_t pixel_mask = 0xFF;

    std::uint8_t write_index = 0;
    std::uint8_t read_index = 0;
    int write_component = 0;  // 0 red, 1 green, 2 blue
    int read_component = 0;
    bool reading = false;  // last index port touched was 0x3C7
    DacEntry pending_write{};

    int cursor_column = 0;
    int cursor_row = 0;

    std::uint8_t read_port(std::uint16_t port, std::uint64_t now_us);
    void write_port(std::uint16_t port, std::uint8_t value);
};

// Whether the display is in its vertical retrace at that virtual instant.
inline bool in_vertical_retrace(std::uint64_t virtual_us)
{
    // Position inside the present frame, in units of 1/70 us so that the
    // 70 Hz period stays exact: a frame is 1'000'000 units long.
    const std::uint64_t position = (virtual_us * display_refresh_hz) % 1'000'000;
    return position < retrace_length_us * display_refresh_hz;
}

// The ports are inline: palette fades and cycles go through them millions
// of times in a game, each with a port number the compiler can see.
inline std::uint8_t Adapter::read_port(std::uint16_t port, std::uint64_t now_us)
{
    switch (port) {
        case 0x3C6:
            return pixel_mask;
        case 0x3C7:
            return reading ? 0x03 : 0x00;
        case 0x3C8:
            return write_index;
        case 0x3C9: {
            const DacEntry& entry = dac[read_index];
            const std::uint8_t components[3] = {entry.red, entry.green, entry.blue};
            const std::uint8_t value = components[read_component];
            if (++read_component == 3) {
                read_component = 0;
                ++read_index;
            }
            return value;
        }
        case 0x3DA:
            return in_vertical_retrace(now_us) ? 0x09 : 0x00;
        default:
            return 0xFF;  // nothing answers on an unused port
    }
}

inline void Adapter::write_port(std::uint16_t port, std::uint8_t value)
{
    switch (port) {
        case 0x3C6:
            pixel_mask = value;
            return;
        case 0x3C7:
            read_index = value;
            read_component = 0;
            reading = true;
            return;
        case 0x3C8:
            write_index = value;
            write_component = 0;
            reading = false;
            return;
        case 0x3C9: {
            const std::uint8_t component = value & 0x3F;
            switch (write_component) {
                case 0:
                    pending_write.red = component;
                    break;
                case 1:
                    pending_write.green = component;
                    break;
                default:
                    pending_write.blue = component;
                    break;
            }
            if (++write_component == 3) {
                dac[write_index] = pending_write;
                write_component = 0;
                ++write_index;
            }
            return;
        }
        default:
            return;
    }
}

// The BIOS's default colour tables.
Palette default_palette_mode13h();
Palette default_palette_text();

// Text-mode colour c (0..15) is shown through this DAC entry.
inline constexpr std::array<std::uint8_t, 16> text_colour_dac_entry{0,  1,  2,  3,  4,  5,  20, 7,
                                                                    56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace pc
