/*
 * Compares the pixels BltText sets with shapes worked out separately from the ROM font.
 * glyph_pixels turns a string into a set of coordinates, and painted or pixels_of_colour collects
 * what is on the screen, so equality shows both missing and stray pixels. Characters stand 8
 * pixels apart on one row, and the background between strokes stays.
 */
#include <cstring>

#include "tests/gfxlib/gfxlib_fixture.h"

namespace {

using gfxtest::cells;
using gfxtest::GfxlibTest;
using gfxtest::Pixels;

// The glyph pixels of text with its first cell at (x, y), from the font
// table the BIOS keeps in the ROM segment.
Pixels glyph_pixels(const char* text, int x, int y)
{
    Pixels pixels;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const auto code = static_cast<std::uint16_t>(text[i]);
        for (int row = 0; row < 8; ++row) {
            // A glyph is 8 bytes, one per row, so 'L' (76) starts at byte 608 of the table. The
            // top bit is the leftmost pixel.
            const std::uint8_t bits = pc::rom_font[static_cast<std::uint16_t>(code * 8 + row)];
            for (int column = 0; column < 8; ++column) {
                if (bits & (0x80 >> column)) {
                    pixels.insert({x + 8 * static_cast<int>(i) + column, y + row});
                }
            }
        }
    }
    return pixels;
}

// Looks at the visible 320 x 200 pixels and tells colours apart, whereas painted takes in the
// whole window and any colour but 0.
Pixels pixels_of_colour(unsigned char colour)
{
    Pixels pixels;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (GfxlibTest::screen(x, y) == colour) {
                pixels.insert({x, y});
            }
        }
    }
    return pixels;
}

TEST_F(GfxlibTest, TextSetsTheGlyphPixelsOfItsCellsOnly)
{
    lib.BltText("Level 1", 210, 55, 97);
    const Pixels drawn = painted();
    EXPECT_EQ(drawn, glyph_pixels("Level 1", 210, 55));
    ASSERT_FALSE(drawn.empty());
    for (const auto& [x, y] : drawn) {
        EXPECT_TRUE(x >= 210 && x <= 265 && y >= 55 && y <= 62) << x << "," << y;
    }
}

TEST_F(GfxlibTest, EmptyTextDrawsNothing)
{
    lib.BltText("", 10, 10, 5);
    EXPECT_TRUE(painted().empty());
}

TEST_F(GfxlibTest, TextLeavesTheBackgroundBetweenItsStrokes)
{
    lib.Bar(0, 0, 100, 20, 7);
    lib.BltText("Score = 0", 4, 6, 3);
    const Pixels glyphs = glyph_pixels("Score = 0", 4, 6);
    EXPECT_EQ(pixels_of_colour(3), glyphs);
    // The bar of width 100 and height 20 covers columns 0 to 100 and rows 0 to 19.
    Pixels background = cells(0, 0, 100, 19);
    for (const auto& pixel : glyphs) {
        background.erase(pixel);
    }
    EXPECT_EQ(pixels_of_colour(7), background);
}

TEST_F(GfxlibTest, SameTextInASecondColourRecoloursExactlyTheGlyphs)
{
    lib.BltText("1230", 40, 40, 5);
    lib.BltText("1230", 40, 40, 9);
    EXPECT_TRUE(pixels_of_colour(5).empty());
    EXPECT_EQ(pixels_of_colour(9), glyph_pixels("1230", 40, 40));
}

TEST_F(GfxlibTest, ControlCharactersAreGlyphsOnTheSameRow)
{
    lib.BltText("A\nB", 100, 100, 4);
    EXPECT_EQ(painted(), glyph_pixels("A\nB", 100, 100));
    // Without a visible shape for the line feed, the comparison above would also pass if the
    // character were skipped.
    ASSERT_FALSE(glyph_pixels("\n", 108, 100).empty());  // the ROM has a shape for code 10
}

TEST_F(GfxlibTest, CodesAbove127CountAsNegativeAndReadTheRomBytesBeforeTheTable)
{
    // Code 0x80 is -128: its glyph is the 8 bytes 1024 before the table;
    // code 0xFF is -1: the 8 bytes just before it.
    for (std::uint16_t row = 0; row < 8; ++row) {
        (pc::rom_font + static_cast<std::uint16_t>(-1024 + row))[0] = 0xFF;
        (pc::rom_font + static_cast<std::uint16_t>(-8 + row))[0] = 0x81;
    }
    const char high[] = {static_cast<char>(0x80), static_cast<char>(0xFF), 0};
    lib.BltText(high, 160, 100, 4);
    // 0xFF in each row fills the first cell. 0x81 sets the outer two bits, which gives columns 168
    // and 175 in the second.
    Pixels expected = cells(160, 100, 167, 107);
    expected.merge(cells(168, 100, 168, 107));
    expected.merge(cells(175, 100, 175, 107));
    EXPECT_EQ(painted(), expected);
}

}  // namespace
