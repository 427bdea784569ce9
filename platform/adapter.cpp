#include "platform/adapter.h"

namespace pc {

namespace {

// The sixteen text colours: bit 0 blue, bit 1 green, bit 2 red, bit 3
// intensity; colour 6 is brown (its green halved).
DacEntry text_colour(int colour)
{
    const std::uint8_t low = 42;
    const std::uint8_t high = (colour & 8) ? 21 : 0;
    DacEntry entry{static_cast<std::uint8_t>(((colour & 4) ? low : 0) + high),
                   static_cast<std::uint8_t>(((colour & 2) ? low : 0) + high),
                   static_cast<std::uint8_t>(((colour & 1) ? low : 0) + high)};
    if (colour == 6) {
        entry.green = 21;
    }
    return entry;
}

// One run of 24 hues around the colour wheel (blue, magenta, red, yellow,
// green, cyan, back towards blue), each channel moving between `low` and
// `high` in four steps per sixth of the wheel.
void hue_run(Palette& palette, int first, std::uint8_t low, std::uint8_t high)
{
    auto level = [&](int step) { return static_cast<std::uint8_t>(low + (high - low) * step / 4); };
    for (int hue = 0; hue < 24; ++hue) {
        const int sixth = hue / 4;
        const int step = hue % 4;
        std::uint8_t r = low, g = low, b = low;
        switch (sixth) {
            case 0:
                b = high;
                r = level(step);
                break;  // blue -> magenta
            case 1:
                r = high;
                b = level(4 - step);
                break;  // magenta -> red
            case 2:
                r = high;
                g = level(step);
                break;  // red -> yellow
            case 3:
                g = high;
                r = level(4 - step);
                break;  // yellow -> green
            case 4:
                g = high;
                b = level(step);
                break;  // green -> cyan
            default:
                b = high;
                g = level(4 - step);
                break;  // cyan -> blue
        }
        palette[first + hue] = {r, g, b};
    }
}

}  // namespace

Palette default_palette_mode13h()
{
    Palette palette{};
    for (int colour = 0; colour < 16; ++colour) {
        palette[colour] = text_colour(colour);
    }
    // A grey ramp from black to white.
    for (int step = 0; step < 16; ++step) {
        const auto grey = static_cast<std::uint8_t>(step * 63 / 15);
        palette[16 + step] = {grey, grey, grey};
    }
    // Three intensities, each at three saturations: full colour, a paler
    // mix, and a pastel one.
    const std::uint8_t intensity[3] = {63, 28, 16};
    int first = 32;
    for (std::uint8_t high : intensity) {
        const std::uint8_t saturation_floor[3] = {0, static_cast<std::uint8_t>(high / 2),
                                                  static_cast<std::uint8_t>(high * 45 / 63)};
        for (std::uint8_t low : saturation_floor) {
            hue_run(palette, first, low, high);
            first += 24;
        }
    }
    // 248..255 stay black.
    return palette;
}

Palette default_palette_text()
{
    // The 64 colours of the 6-bit rgbRGB scheme: bits 0..2 are blue, green,
    // red at two thirds, bits 3..5 the same at one third.
    Palette palette{};
    for (int index = 0; index < 64; ++index) {
        auto channel = [index](int strong_bit, int weak_bit) {
            return static_cast<std::uint8_t>(((index >> strong_bit) & 1) * 42 + ((index >> weak_bit) & 1) * 21);
        };
        palette[index] = {channel(2, 5), channel(1, 4), channel(0, 3)};
    }
    return palette;
}

}  // namespace pc
