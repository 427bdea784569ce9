// The screen as the machine holds it, copied at a video frame's instant: the
// mode, the DAC and the memory the mode shows. Copying it costs the game a
// few microseconds; drawing it into pixels is left to the encoder's thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/media/frame_scaler.h"
#include "host/media/image.h"
#include "platform/machine.h"

namespace host {

struct ScreenCapture {
    pc::VideoMode mode = pc::VideoMode::text_80x25;
    std::uint8_t pixel_mask = 0xFF;
    pc::Palette dac{};
    std::vector<std::uint8_t> memory;  // 64000 bytes of mode 13h, or the 4000 of the text buffer

    friend bool operator==(const ScreenCapture&, const ScreenCapture&) = default;
};

ScreenCapture capture_screen(const pc::Machine& machine);

// As render_screen draws it.
Image render_capture(const ScreenCapture& screen);

// As palette indices into the DAC: mode 13h pixel & mask; a text screen drawn
// as the window draws it, each colour through its DAC entry.
IndexedImage render_capture_indexed(const ScreenCapture& screen);

// The DAC's 256 entries at 8 bits: red, green, blue of entry 0 first.
std::array<std::uint8_t, 768> dac_rgb(const pc::Palette& dac);

}  // namespace host
