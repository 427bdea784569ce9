// What the screen shows, as RGB pictures.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "platform/machine.h"

namespace host {

// A picture's size in pixels.
struct ImageSize {
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(ImageSize, ImageSize) = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3, rows top first
};

// 6-bit DAC intensity to 8 bits (0 -> 0, 63 -> 255).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v)
{
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

inline constexpr int text_cell_width = 9;
inline constexpr int text_cell_height = 16;

// The 256 colours mode 13h shows, red, green, blue of each, 8 bits:
// entry i is dac[i & mask].
using Mode13hColours = std::array<std::uint8_t, 256 * 3>;
Mode13hColours mode13h_colours(const pc::Palette& dac, std::uint8_t mask);
// Mode 13h: 320 x 200 from 64000 bytes, each pixel dac[pixel & mask].
Image render_mode13h(std::span<const std::uint8_t> pixels, const pc::Palette& dac, std::uint8_t mask);
// Text mode: 80 x 25 cells of 9 x 16 pixels (720 x 400) from the 4000 bytes
// of the text buffer (character, then attribute). Foreground colour
// attr & 15, background (attr >> 4) & 7, each through the DAC entry that
// shows that text colour; blinking (bit 7) is not drawn. The 9th column of
// a cell is background, except for codes 0xC0..0xDF, where it repeats the
// 8th so that line pieces join. A span of the wrong size throws
// std::invalid_argument.
Image render_text(std::span<const std::uint8_t> cells, const pc::Palette& dac);
// The 64000 bytes of screen memory at 0xA000:0000, which mode 13h shows.
std::span<const std::uint8_t> mode13h_pixels(const pc::Machine& machine);
// Whatever the adapter's present mode shows.
Image render_screen(const pc::Machine& machine);

// What render_screen draws from (the mode, the DAC, the pixel mask and the
// video memory the mode shows), kept so that a front end can tell without
// drawing that the picture cannot have changed.
class ScreenInputs {
public:
    // Whether the machine's screen is drawn from what the last take() kept.
    bool same_as(const pc::Machine& machine) const;
    void take(const pc::Machine& machine);

private:
    bool taken_ = false;
    pc::VideoMode mode_ = pc::VideoMode::text_80x25;
    pc::Palette dac_{};
    std::uint8_t pixel_mask_ = 0;
    std::vector<std::uint8_t> memory_;
};

// The 80 x 25 text screen as 25 lines of UTF-8 (code page 437, trailing
// blanks kept, each line ending in a line feed).
std::string text_screen_utf8(const pc::Machine& machine);

// The 64000 bytes of screen memory at 0xA000:0000, then the DAC: red,
// green, blue of entry 0 first, each 0..63.
std::vector<std::uint8_t> screen_and_dac(const pc::Machine& machine);

}  // namespace host
