/*
 * Checks the two bitmap fonts and the code page table by properties that can be reasoned out, such
 * as which glyphs are blank, symmetric or unlike each other, instead of against stored pictures.
 * Small helpers cut one glyph out of a packed table as a span of row bytes and judge those rows.
 * The tables are read directly and need no set-up; only the test of the font's place in memory
 * powers the machine on first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "host/media/cp437.h"
#include "host/media/text_font.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/rom_font.h"
#include "tests/support/test_host.h"

namespace {

// Glyphs lie in code order, one byte per row and eight rows each: 'A' (65) is bytes 520 to 527.
// The span points into the font table itself, so iterators from two separate calls for one code
// belong to the same range.
std::span<const std::uint8_t> rom_glyph(int code)
{
    return std::span(pc::rom_font_8x8).subspan(code * 8, 8);
}
// Sixteen rows per glyph here, so 'A' starts at byte 1040.
std::span<const std::uint8_t> text_glyph(int code)
{
    return std::span(host::text_font_8x16).subspan(code * 16, 16);
}

bool blank(std::span<const std::uint8_t> rows)
{
    return std::all_of(rows.begin(), rows.end(), [](std::uint8_t row) { return row == 0; });
}

// Inked width of each row.
int ink(std::uint8_t row)
{
    return std::popcount(row);
}

// True when every row is its own mirror image about the centre of the
// columns the glyph uses.
bool mirror_symmetric(std::span<const std::uint8_t> rows)
{
    std::uint8_t all = 0;
    for (std::uint8_t row : rows) {
        all |= row;
    }
    // The OR of the rows marks the columns in use. For 0x7C, left is 1 and right is 2, so columns
    // 1 to 5 are compared: 1 with 5, 2 with 4, 3 with itself. A blank glyph gives 8 for both; the
    // inner loop then never runs and the answer is true.
    const int left = std::countl_zero(all);
    const int right = std::countr_zero(all);
    for (std::uint8_t row : rows) {
        for (int column = left; column < 8 - right; ++column) {
            const bool here = row & (0x80 >> column);
            const bool mirrored = row & (0x80 >> (7 - right - (column - left)));
            if (here != mirrored) {
                return false;
            }
        }
    }
    return true;
}

TEST(RomFont, BlankCodesAndInkedPrintables)
{
    EXPECT_TRUE(blank(rom_glyph(0)));
    EXPECT_TRUE(blank(rom_glyph(' ')));
    for (int code = 0x21; code <= 0x7E; ++code) {
        EXPECT_FALSE(blank(rom_glyph(code))) << "code " << code;
    }
    EXPECT_FALSE(blank(rom_glyph(0x01)));  // the face
    EXPECT_FALSE(blank(rom_glyph(0x7F)));  // the house
}

TEST(RomFont, ShapesThatCanBeReasonedAbout)
{
    EXPECT_TRUE(mirror_symmetric(rom_glyph('A')));
    EXPECT_TRUE(mirror_symmetric(rom_glyph('H')));
    EXPECT_FALSE(mirror_symmetric(rom_glyph('F')));
    // '_' is ink only at the bottom; '-' only in the middle.
    EXPECT_TRUE(blank(rom_glyph('_').first(5)));
    EXPECT_TRUE(blank(rom_glyph('-').first(2)));
    EXPECT_TRUE(blank(rom_glyph('-').last(3)));
    // The solid triangles, not arrows: up widens row by row to its base,
    // down narrows, and both differ from the arrows at 0x18 and 0x19.
    for (auto [triangle, arrow, widening] : {std::tuple{0x1E, 0x18, true}, std::tuple{0x1F, 0x19, false}}) {
        std::span<const std::uint8_t> rows = rom_glyph(triangle);
        EXPECT_FALSE(std::equal(rows.begin(), rows.end(), rom_glyph(arrow).begin()));
        std::vector<int> widths;
        for (std::uint8_t row : rows) {
            // Blank rows above or below the triangle would count as width 0 and could break the
            // order.
            if (row != 0) {
                widths.push_back(ink(row));
            }
        }
        // Turned round, the narrowing triangle must pass the same ascending check, which accepts
        // equal neighbours.
        if (!widening) {
            std::reverse(widths.begin(), widths.end());
        }
        EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << "code " << triangle;
    }
    // Right- and left-pointing triangles mirror each other and are not the
    // arrows at 0x1A and 0x1B.
    for (int row = 0; row < 8; ++row) {
        // Mirroring moves the ink within a row but keeps its amount, so counts are compared here,
        // not positions.
        EXPECT_EQ(ink(rom_glyph(0x10)[row]), ink(rom_glyph(0x11)[row])) << "row " << row;
    }
    EXPECT_FALSE(std::equal(rom_glyph(0x10).begin(), rom_glyph(0x10).end(), rom_glyph(0x1A).begin()));
    EXPECT_FALSE(std::equal(rom_glyph(0x11).begin(), rom_glyph(0x11).end(), rom_glyph(0x1B).begin()));
}

TEST(RomFont, PowerOnPutsItAtTheBiosAddress)
{
    test::TestHost host;
    test::power_on(host);
    // Read only after power_on, which is what puts the font into the machine's memory.
    const auto& bytes = pc::machine().memory.bytes;
    EXPECT_TRUE(std::equal(pc::rom_font_8x8.begin(), pc::rom_font_8x8.end(), bytes.begin() + pc::rom_font.linear()));
}

TEST(TextFont, BlocksAndLinesHaveTheirOwnShapes)
{
    EXPECT_TRUE(blank(text_glyph(0)));
    EXPECT_TRUE(blank(text_glyph(' ')));
    EXPECT_TRUE(blank(text_glyph(0xFF)));  // the no-break space
    // Stops at 0xFE because 0xFF has no ink, like the space.
    for (int code = 0x21; code <= 0xFE; ++code) {
        EXPECT_FALSE(blank(text_glyph(code))) << "code " << code;
    }
    for (std::uint8_t row : text_glyph(0xDB)) {
        EXPECT_EQ(row, 0xFF);  // full block
    }
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(text_glyph(0xDD)[row], 0xF0);  // left half
        EXPECT_EQ(text_glyph(0xDE)[row], 0x0F);  // right half
    }
    // The double lines are not drawn as single ones.
    const std::pair<int, int> single_and_double[] = {{0xB3, 0xBA}, {0xC4, 0xCD}, {0xDA, 0xC9}, {0xC5, 0xCE}};
    for (auto [single, twin] : single_and_double) {
        EXPECT_FALSE(std::equal(text_glyph(single).begin(), text_glyph(single).end(), text_glyph(twin).begin()))
            << "codes " << single << " and " << twin;
    }
}

TEST(Cp437, GraphicShapesAndTheStandardMapping)
{
    const std::pair<int, char32_t> cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x0F, U'\u263C'}, {0x10, U'\u25BA'},
        {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
        {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
    };
    for (auto [code, point] : cases) {
        EXPECT_EQ(host::cp437_to_unicode[code], point) << "code " << code;
    }
    // Code 0 is left out because it maps to a space, as 0x20 does, and would count as a duplicate.
    // Sorting brings equal characters side by side, where adjacent_find sees them.
    std::vector<char32_t> sorted(host::cp437_to_unicode.begin() + 1, host::cp437_to_unicode.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two codes share a character";
    // ASCII maps to itself up to 0x7E; 0x7F is the house, U+2302.
    for (int code = 0x20; code < 0x7F; ++code) {
        EXPECT_EQ(host::cp437_to_unicode[code], static_cast<char32_t>(code));
    }
}

}  // namespace
