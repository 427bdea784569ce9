/*
 * Copies what the adapter shows out of the machine, then draws pixels from that copy alone. The
 * render functions take no machine, so they can run after it has moved on. Both choose their path
 * by the captured mode; the indexed one gets a text screen's entries by drawing it in RGB and
 * looking each colour up again.
 */
#include "host/video/screen_capture.h"

#include <span>

namespace host {

namespace {

constexpr std::size_t text_buffer_bytes = pc::text_columns * pc::text_rows * 2;

// A view into the machine's memory, not a copy: it holds good only as long as that memory does, so
// capture_screen copies the bytes out at once.
std::span<const std::uint8_t> shown_memory(const pc::Machine& machine)
{
    const std::span<const std::uint8_t> memory(machine.memory.bytes);
    if (machine.adapter.mode == pc::VideoMode::graphics_320x200) {
        return memory.subspan(pc::video_window.linear(), pc::screen_bytes);
    }
    return memory.subspan(pc::text_buffer.linear(), text_buffer_bytes);
}

}  // namespace

ScreenCapture capture_screen(const pc::Machine& machine)
{
    const std::span<const std::uint8_t> memory = shown_memory(machine);
    return {machine.adapter.mode, machine.adapter.pixel_mask, machine.adapter.dac, {memory.begin(), memory.end()}};
}

Image render_capture(const ScreenCapture& screen)
{
    if (screen.mode == pc::VideoMode::graphics_320x200) {
        return render_mode13h(screen.memory, screen.dac, screen.pixel_mask);
    }
    return render_text(screen.memory, screen.dac);
}

IndexedImage render_capture_indexed(const ScreenCapture& screen)
{
    if (screen.mode == pc::VideoMode::graphics_320x200) {
        IndexedImage image{pc::screen_width, pc::screen_height, screen.memory};
        for (std::uint8_t& pixel : image.pixels) {
            pixel &= screen.pixel_mask;
        }
        return image;
    }
    // Every pixel of a text screen is one of the 16 text colours; each goes
    // back to the DAC entry it was drawn through (the first, where two show
    // the same colour).
    const Image drawn = render_text(screen.memory, screen.dac);
    const std::array<std::uint8_t, 768> palette = dac_rgb(screen.dac);
    IndexedImage image{drawn.width, drawn.height, std::vector<std::uint8_t>(drawn.rgb.size() / 3)};
    // From the start, last is the first entry of its colour, as the search below stops at the
    // first match. Testing it before searching therefore gives the same entry as a full search,
    // and spares that search along runs of one colour.
    std::uint8_t last = pc::text_colour_dac_entry[0];
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* rgb = drawn.rgb.data() + i * 3;
        auto is = [&](std::uint8_t entry) {
            return palette[entry * 3] == rgb[0] && palette[entry * 3 + 1] == rgb[1] && palette[entry * 3 + 2] == rgb[2];
        };
        if (!is(last)) {
            for (std::uint8_t entry : pc::text_colour_dac_entry) {
                if (is(entry)) {
                    last = entry;
                    break;
                }
            }
        }
        image.pixels[i] = last;
    }
    return image;
}

std::array<std::uint8_t, 768> dac_rgb(const pc::Palette& dac)
{
    std::array<std::uint8_t, 768> rgb{};
    for (std::size_t i = 0; i < dac.size(); ++i) {
        rgb[i * 3] = dac_to_8bit(dac[i].red);
        rgb[i * 3 + 1] = dac_to_8bit(dac[i].green);
        rgb[i * 3 + 2] = dac_to_8bit(dac[i].blue);
    }
    return rgb;
}

}  // namespace host
