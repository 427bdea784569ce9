/*
 * Turns a machine's video memory into pictures, UTF-8 text or raw bytes. render_screen chooses the
 * graphics or the text renderer by the adapter's mode; both first look their colours up in the
 * DAC, widened to 8 bits, and then fill the RGB rows. ScreenInputs copies the same inputs, so that
 * a caller can tell an unchanged screen without drawing it. Spans returned here view the machine's
 * memory and change with it.
 */
#include "host/media/image.h"

#include <algorithm>
#include <stdexcept>

#include "host/media/cp437.h"
#include "host/media/text_font.h"

namespace host {

namespace {

constexpr std::size_t text_buffer_bytes = pc::text_columns * pc::text_rows * 2;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Widens each part from 6 to 8 bits: 42 becomes 168 | 2 = 170.
Rgb to_rgb(const pc::DacEntry& entry)
{
    return {dac_to_8bit(entry.red), dac_to_8bit(entry.green), dac_to_8bit(entry.blue)};
}

void put(std::uint8_t* pixel, Rgb colour)
{
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
}

// Line-drawing characters fill the gap to the next cell, as a VGA does.
constexpr bool repeats_last_column(std::uint8_t code)
{
    return code >= 0xC0 && code <= 0xDF;
}

// A view, not a copy. subspan checks nothing, so start.linear() + count must lie within the
// memory.
std::span<const std::uint8_t> memory_at(const pc::Machine& machine, pc::far_ptr start, std::size_t count)
{
    return std::span<const std::uint8_t>(machine.memory.bytes).subspan(start.linear(), count);
}

// Writes one to three bytes, enough for points up to 0xFFFF, where all of code page 437 lies.
// U+2588 becomes E2 96 88.
void append_utf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

Mode13hColours mode13h_colours(const pc::Palette& dac, std::uint8_t mask)
{
    Mode13hColours colours{};
    for (std::size_t index = 0; index < 256; ++index) {
        // The mask applies to the index, not the colour: with mask 0x0F, index 0x25 shows entry 5.
        put(colours.data() + index * 3, to_rgb(dac[index & mask]));
    }
    return colours;
}

Image render_mode13h(std::span<const std::uint8_t> pixels, const pc::Palette& dac, std::uint8_t mask)
{
    if (pixels.size() != pc::screen_bytes) {
        throw std::invalid_argument("render_mode13h: a mode 13h screen is 64000 bytes");
    }
    // Looked up once for all 256 values, so that the loop over 64000 pixels only copies.
    const Mode13hColours colours = mode13h_colours(dac, mask);
    Image image{pc::screen_width, pc::screen_height, std::vector<std::uint8_t>(pc::screen_bytes * 3)};
    std::uint8_t* out = image.rgb.data();
    for (std::uint8_t pixel : pixels) {
        std::copy_n(colours.data() + pixel * 3, 3, out);
        out += 3;
    }
    return image;
}

Image render_text(std::span<const std::uint8_t> cells, const pc::Palette& dac)
{
    if (cells.size() != text_buffer_bytes) {
        throw std::invalid_argument("render_text: an 80 x 25 text screen is 4000 bytes");
    }
    std::array<Rgb, 16> colours{};
    for (int colour = 0; colour < 16; ++colour) {
        // A text colour is not itself a DAC index; the table says which entry shows it.
        colours[colour] = to_rgb(dac[pc::text_colour_dac_entry[colour]]);
    }
    const int width = pc::text_columns * text_cell_width;
    const int height = pc::text_rows * text_cell_height;
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int row = 0; row < pc::text_rows; ++row) {
        for (int column = 0; column < pc::text_columns; ++column) {
            // Two bytes a cell, row after row: row 1, column 2 starts at (80 + 2) * 2 = 164.
            const std::size_t cell = static_cast<std::size_t>(row * pc::text_columns + column) * 2;
            const std::uint8_t code = cells[cell];
            const std::uint8_t attribute = cells[cell + 1];
            const Rgb foreground = colours[attribute & 15];
            // Attribute 0x1E gives foreground 14 on background 1, and so does 0x9E, as the 7 drops
            // the top bit.
            const Rgb background = colours[(attribute >> 4) & 7];
            for (int line = 0; line < text_cell_height; ++line) {
                // The font has 16 bytes for each character, one a line, so code 65 starts at byte
                // 1040.
                const std::uint8_t bits = text_font_8x16[code * text_cell_height + line];
                // The lowest bit is the eighth column, the one repeated.
                const bool ninth = repeats_last_column(code) && (bits & 1);
                std::uint8_t* out =
                    image.rgb.data() + (static_cast<std::size_t>(row * text_cell_height + line) * width +
                                        static_cast<std::size_t>(column) * text_cell_width) *
                                           3;
                for (int x = 0; x < 8; ++x) {
                    // The top bit is the leftmost pixel.
                    put(out + x * 3, (bits & (0x80 >> x)) ? foreground : background);
                }
                put(out + 8 * 3, ninth ? foreground : background);
            }
        }
    }
    return image;
}

std::span<const std::uint8_t> mode13h_pixels(const pc::Machine& machine)
{
    return memory_at(machine, pc::video_window, pc::screen_bytes);
}

Image render_screen(const pc::Machine& machine)
{
    const pc::Adapter& adapter = machine.adapter;
    if (adapter.mode == pc::VideoMode::graphics_320x200) {
        return render_mode13h(mode13h_pixels(machine), adapter.dac, adapter.pixel_mask);
    }
    // Any mode other than 320 x 200 graphics is drawn as text.
    return render_text(memory_at(machine, pc::text_buffer, text_buffer_bytes), adapter.dac);
}

namespace {

// Must choose as render_screen does, or same_as would compare memory that is not on the screen.
std::span<const std::uint8_t> shown_memory(const pc::Machine& machine)
{
    return machine.adapter.mode == pc::VideoMode::graphics_320x200
               ? mode13h_pixels(machine)
               : memory_at(machine, pc::text_buffer, text_buffer_bytes);
}

}  // namespace

bool ScreenInputs::same_as(const pc::Machine& machine) const
{
    const pc::Adapter& adapter = machine.adapter;
    const std::span<const std::uint8_t> shown = shown_memory(machine);
    // False until the first take(). A changed pixel mask counts in text mode too, though
    // render_text does not use it: that may cost a needless drawing but never misses a change. The
    // four-iterator std::equal also copes with lengths that differ.
    return taken_ && adapter.mode == mode_ && adapter.pixel_mask == pixel_mask_ && adapter.dac == dac_ &&
           std::equal(shown.begin(), shown.end(), memory_.begin(), memory_.end());
}

void ScreenInputs::take(const pc::Machine& machine)
{
    const pc::Adapter& adapter = machine.adapter;
    taken_ = true;
    mode_ = adapter.mode;
    pixel_mask_ = adapter.pixel_mask;
    dac_ = adapter.dac;
    const std::span<const std::uint8_t> memory = shown_memory(machine);
    // Copied, because the machine goes on changing its own memory.
    memory_.assign(memory.begin(), memory.end());
}

std::string text_screen_utf8(const pc::Machine& machine)
{
    const std::span<const std::uint8_t> cells = memory_at(machine, pc::text_buffer, text_buffer_bytes);
    std::string text;
    // Room for the longest result: 2000 characters of up to three bytes and 25 line feeds make
    // 6025, below the 8000 reserved.
    text.reserve(text_buffer_bytes * 2);
    for (int row = 0; row < pc::text_rows; ++row) {
        for (int column = 0; column < pc::text_columns; ++column) {
            // The factor 2 steps over the attribute bytes; only the character codes are read.
            append_utf8(text, cp437_to_unicode[cells[static_cast<std::size_t>(row * pc::text_columns + column) * 2]]);
        }
        text += '\n';
    }
    return text;
}

std::vector<std::uint8_t> screen_and_dac(const pc::Machine& machine)
{
    const auto screen = machine.memory.bytes.begin() + pc::video_window.linear();
    std::vector<std::uint8_t> bytes(screen, screen + pc::screen_bytes);
    for (const pc::DacEntry& entry : machine.adapter.dac) {
        // The DAC values stay as stored, not widened to 8 bits as in the pictures.
        bytes.insert(bytes.end(), {entry.red, entry.green, entry.blue});
    }
    return bytes;
}

}  // namespace host
