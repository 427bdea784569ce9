/*
 * Checks how screen memory becomes a picture, a text dump and a PNG file. The rendering tests
 * build pixels or character cells and a palette, render them, and compare single pixels with
 * colours worked out from the same palette. Tests that go through the whole machine first copy the
 * fixture's cells into its memory, since the machine is shared state that the renderer reads for
 * itself. The PNG tests write into a temporary folder, read the file back and count what is left
 * there.
 */
#include "host/media/image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/media/text_font.h"
#include "host/png/png_file.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "tests/support/files.h"
#include "tests/support/read_png.h"
#include "tests/support/test_host.h"

namespace {

using host::Image;

// The channels are int so that a failed comparison prints numbers; 8-bit values would be streamed
// as characters.
struct Rgb {
    int red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// Three bytes per pixel, rows from the top without padding: in a picture 320 wide, (319, 0) starts
// at byte 957. The caller keeps x and y inside the picture.
Rgb at(const Image& image, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

Rgb shown(pc::DacEntry entry)
{
    return {host::dac_to_8bit(entry.red), host::dac_to_8bit(entry.green), host::dac_to_8bit(entry.blue)};
}

// DAC levels run from 0 to 63. A plain shift by two would give 128 for 32 and only 252 for 63, so
// full white would not be reached.
TEST(DacTo8Bit, SpansTheFullRange)
{
    EXPECT_EQ(host::dac_to_8bit(0), 0);
    EXPECT_EQ(host::dac_to_8bit(32), 130);
    EXPECT_EQ(host::dac_to_8bit(63), 255);
}

TEST(RenderMode13h, EachPixelThroughTheMaskedDacEntry)
{
    pc::Palette dac{};
    dac[0x05] = {63, 0, 32};
    dac[0x15] = {1, 2, 3};  // hidden by the mask
    dac[0x0F] = {0, 63, 0};
    std::vector<std::uint8_t> pixels(pc::screen_bytes, 0x00);
    pixels[0] = 0x15;
    pixels[319] = 0x05;
    // The first pixel of the last row; 0xFF & 0x0F picks entry 0x0F.
    pixels[199 * 320] = 0xFF;
    const Image image = host::render_mode13h(pixels, dac, 0x0F);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    ASSERT_EQ(image.rgb.size(), 320u * 200u * 3u);
    EXPECT_EQ(at(image, 0, 0), (Rgb{255, 0, 130}));  // 0x15 & 0x0F = 0x05
    EXPECT_EQ(at(image, 319, 0), (Rgb{255, 0, 130}));
    EXPECT_EQ(at(image, 0, 199), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(image, 1, 0), (Rgb{0, 0, 0}));

    // Fewer bytes than a full screen are refused, not drawn in part.
    EXPECT_THROW(host::render_mode13h(std::span(pixels).first(100), dac, 0xFF), std::invalid_argument);
}

class TextScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host);
        // Red rises as green falls, so no two of these 64 entries are equal and a colour fetched
        // through the wrong entry shows up.
        for (int entry = 0; entry < 64; ++entry) {
            dac[entry] = {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(63 - entry), 7};
        }
        for (int cell = 0; cell < pc::text_columns * pc::text_rows; ++cell) {
            put(cell % 80, cell / 80, ' ', 0x07);
        }
    }

    // A cell is two bytes, the code and then the attribute: column 79 of row 24 is bytes 3998 and
    // 3999, the last of the 4000.
    void put(int column, int row, std::uint8_t code, std::uint8_t attribute)
    {
        cells[(row * 80 + column) * 2] = code;
        cells[(row * 80 + column) * 2 + 1] = attribute;
    }

    // The colour text colour c shows in.
    Rgb colour(int c) const { return shown(dac[pc::text_colour_dac_entry[c]]); }

    // Call this after the last put() and before anything that reads the machine, because later
    // changes to cells do not reach its memory.
    void copy_to_machine() const
    {
        std::copy(cells.begin(), cells.end(), pc::machine().memory.bytes.begin() + pc::text_buffer.linear());
    }

    test::TestHost host;
    pc::Palette dac{};
    std::array<std::uint8_t, 4000> cells{};
};

// A cell is 9 pixels wide and 16 high, so cell (79, 24) starts at (711, 384) and (9, 0) is the
// first pixel of the second cell. Attribute 0x9E splits into the blink bit, background 1 and
// foreground 14; were the top bit taken as part of the background, the colour would be 9.
TEST_F(TextScreen, ColoursComeThroughTheTextDacEntries)
{
    put(0, 0, 0xDB, 0x06);  // full block, brown on black: brown is DAC entry 20
    put(1, 0, ' ', 0x9E);   // blink bit set, blue background, yellow foreground
    put(79, 24, 0xDB, 0x7F);
    const Image image = host::render_text(cells, dac);
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(at(image, 0, 0), shown(dac[20]));
    EXPECT_EQ(at(image, 7, 15), colour(6));
    EXPECT_EQ(at(image, 9, 0), colour(1));  // background 1; blinking is not drawn
    EXPECT_EQ(at(image, 17, 15), colour(1));
    EXPECT_EQ(at(image, 719, 399), colour(15));
    EXPECT_EQ(at(image, 711, 384), colour(15));
    EXPECT_EQ(at(image, 710, 384), colour(0));  // the cell before: a space, grey on black
}

// Glyphs have 8 columns and cells have 9. The ninth repeats the eighth for line pieces and full
// blocks, so that they join, and is background for the others. Cell n starts at x = 9n, which puts
// the ninth columns tested at 8, 17, 26 and 35.
TEST_F(TextScreen, GlyphPixelsAndTheNinthColumn)
{
    put(0, 0, 'A', 0x1F);
    put(1, 0, 0xC4, 0x0A);  // single horizontal line: joins the next cell
    put(2, 0, 0xDB, 0x0A);  // full block: joins
    put(3, 0, 0xB2, 0x0A);  // dark shade, ink in its last column but no line piece
    const Image image = host::render_text(cells, dac);
    for (int line = 0; line < 16; ++line) {
        const std::uint8_t bits = host::text_font_8x16['A' * 16 + line];
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(at(image, x, line), colour((bits & (0x80 >> x)) ? 15 : 1)) << x << ", " << line;
        }
        EXPECT_EQ(at(image, 8, line), colour(1));

        // Bit 0 is the glyph's eighth column, the one the ninth copies.
        const bool line_row = host::text_font_8x16[0xC4 * 16 + line] & 1;
        EXPECT_EQ(at(image, 9 + 8, line), colour(line_row ? 10 : 0)) << line;
        EXPECT_EQ(at(image, 18 + 8, line), colour(10)) << line;
        EXPECT_EQ(at(image, 27 + 7, line), colour((host::text_font_8x16[0xB2 * 16 + line] & 1) ? 10 : 0));
        EXPECT_EQ(at(image, 27 + 8, line), colour(0)) << line;
    }
}

TEST_F(TextScreen, RenderScreenFollowsTheMode)
{
    // render_screen takes its palette from the adapter, so it must hold the fixture's before the
    // two pictures can match.
    pc::machine().adapter.dac = dac;
    put(5, 5, 'x', 0x4E);
    copy_to_machine();
    const Image text = host::render_screen(pc::machine());
    const Image direct = host::render_text(cells, dac);
    EXPECT_EQ(text.width, 720);
    EXPECT_EQ(text.rgb, direct.rgb);

    pc::machine().adapter.mode = pc::VideoMode::graphics_320x200;
    pc::machine().adapter.pixel_mask = 0x3F;
    // Pixel (20, 10) is byte 3220 of the window. The mask turns 0x45 into 0x05, while the
    // untouched neighbour goes through entry 0, which is not black in this palette.
    pc::machine().memory.bytes[pc::video_window.linear() + 320 * 10 + 20] = 0x45;
    const Image graphics = host::render_screen(pc::machine());
    EXPECT_EQ(graphics.width, 320);
    EXPECT_EQ(at(graphics, 20, 10), shown(dac[0x05]));
    EXPECT_EQ(at(graphics, 21, 10), shown(dac[0]));
}

// What can change the picture makes it differ from what was taken; memory
// the mode does not show does not.
TEST_F(TextScreen, ScreenInputsTellWhetherThePictureCanHaveChanged)
{
    auto& memory = pc::machine().memory.bytes;
    const std::size_t past_text = pc::text_buffer.linear() + 80 * 25 * 2;
    // Each change runs only after the inputs have been taken. The row says whether the picture
    // could differ afterwards, and the pairs on either side of a boundary pin down where the shown
    // memory ends: past_text - 1 is the last attribute, past_text the first byte not shown.
    const struct {
        const char* what;
        pc::VideoMode mode;
        std::function<void()> change;
        bool changes;
    } cases[] = {
        {"the last pixel", pc::VideoMode::graphics_320x200,
         [&] { ++memory[pc::video_window.linear() + pc::screen_bytes - 1]; }, true},
        {"a DAC entry", pc::VideoMode::graphics_320x200, [] { ++pc::machine().adapter.dac[255].blue; }, true},
        {"the pixel mask", pc::VideoMode::graphics_320x200, [] { pc::machine().adapter.pixel_mask = 0x0F; }, true},
        {"the mode", pc::VideoMode::graphics_320x200, [] { pc::machine().adapter.mode = pc::VideoMode::text_80x25; },
         true},
        {"memory past the screen", pc::VideoMode::graphics_320x200,
         [&] { ++memory[pc::video_window.linear() + pc::screen_bytes]; }, false},
        {"the last cell's attribute", pc::VideoMode::text_80x25, [&] { ++memory[past_text - 1]; }, true},
        {"memory past the text", pc::VideoMode::text_80x25, [&] { ++memory[past_text]; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Mode and mask are set again for each case because earlier cases change them. The bytes
        // they increment stay changed, which does no harm, as the inputs are taken afresh.
        pc::machine().adapter.mode = c.mode;
        pc::machine().adapter.pixel_mask = 0xFF;
        host::ScreenInputs inputs;
        EXPECT_FALSE(inputs.same_as(pc::machine()));  // nothing taken yet
        inputs.take(pc::machine());
        EXPECT_TRUE(inputs.same_as(pc::machine()));
        c.change();
        EXPECT_EQ(inputs.same_as(pc::machine()), !c.changes);
    }
}

TEST_F(TextScreen, Utf8DumpKeepsEveryCell)
{
    put(0, 0, 0x01, 0x07);
    put(0, 1, 0xC9, 0x07);
    put(1, 1, 0xCD, 0x07);
    put(2, 1, 0xBB, 0x07);
    put(3, 1, 0x00, 0x07);  // code 0 shows as a space
    put(4, 1, 0xB3, 0x07);
    put(78, 24, 'O', 0x07);
    put(79, 24, 'K', 0x07);
    copy_to_machine();
    const std::string text = host::text_screen_utf8(pc::machine());

    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at line feeds. Text after the last one would be left out of lines and leave start
    // short of the end, which the next check catches.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the last line ends in a line feed";
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "\u263A" + std::string(79, ' '));
    // Five characters and 75 spaces make the 80 cells; the strings are longer in bytes because the
    // graphics take several bytes each in UTF-8.
    EXPECT_EQ(lines[1], "\u2554\u2550\u2557 \u2502" + std::string(75, ' '));
    EXPECT_EQ(lines[2], std::string(80, ' '));
    EXPECT_EQ(lines[24], std::string(78, ' ') + "OK");
}

using test::read_png;

TEST(WritePng, RoundTripsSizeAndPixels)
{
    const test::TempDir dir;
    Image image{5, 3, {}};
    // The 45 values, taken modulo 256, are all different because 17 is odd, so swapped channels,
    // pixels or rows cannot go unnoticed. A row of 15 bytes would also reveal padding to a
    // multiple of four.
    for (int i = 0; i < 5 * 3 * 3; ++i) {
        image.rgb.push_back(static_cast<std::uint8_t>(i * 17 + 3));
    }
    const std::string path = dir.file("shot.png");
    host::write_png(path, image);
    const Image back = read_png(path);
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgb, image.rgb);
    EXPECT_EQ(dir.entries(), 1u) << "no temporary file left";

    image.rgb[0] = 0;  // writing again replaces the file
    host::write_png(path, image);
    EXPECT_EQ(read_png(path).rgb, image.rgb);
}

// Both the missing folder and the failed rename must throw an error that carries the target path,
// so the user can tell which file was meant.
TEST(WritePng, FailureNamesTheFileAndLeavesNothing)
{
    const test::TempDir dir;
    const Image image{2, 2, std::vector<std::uint8_t>(12, 0x80)};
    const std::string missing = dir.file("no-such-folder/shot.png");
    try {
        host::write_png(missing, image);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
    }
    // A directory in the way: the temporary file is written, the rename fails.
    const std::string occupied = dir.file("taken.png");
    std::filesystem::create_directory(occupied);
    try {
        host::write_png(occupied, image);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(occupied), std::string::npos) << error.what();
    }
    EXPECT_EQ(dir.entries(), 1u) << "only the directory remains";
    EXPECT_TRUE(std::filesystem::is_empty(occupied));
}

}  // namespace
