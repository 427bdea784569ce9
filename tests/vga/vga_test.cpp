/*
 * Checks the VGA drawing routines and mode sets against the bytes they leave in the emulated
 * machine's memory. The fixture powers on a machine and enters graphics mode before each test. A
 * drawing test then fills the 64 KiB window with a marker, draws, and compares both the expected
 * pixels and the number of bytes that lost the marker, so a stray write shows up as well as a
 * missing one. The window has to be marked again before each drawing, since the count covers
 * everything written since the last marking.
 */
#include "vga/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/adapter.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace {

// A drawing in this colour would go uncounted by changed_bytes(), so no case may expect it.
constexpr std::uint8_t untouched = 0xEE;

struct Pixel {
    int x;
    int y;
    int color;
};

class VgaTest : public ::testing::Test {
protected:
    // The machine is one shared object, so each test powers it on again rather than inherit memory
    // and palette from the test before.
    void SetUp() override
    {
        test::power_on(host);
        vga_mode();
    }

    // Every byte of the 64 KiB window set to a value no drawing here uses.
    static void mark_window()
    {
        // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching 0x10000
        // and the loop would not end.
        for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
            pc::video_window[static_cast<std::uint16_t>(offset)] = untouched;
        }
    }

    // The cast wraps the offset within the window: (0, 205) is 65600 and reads byte 64.
    static std::uint8_t pixel(int x, int y) { return pc::video_window[static_cast<std::uint16_t>(y * 320 + x)]; }

    static int changed_bytes()
    {
        int count = 0;
        for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
            count += pc::video_window[static_cast<std::uint16_t>(offset)] != untouched;
        }
        return count;
    }

    // Exactly these pixels in these colours, and nothing else in the window.
    static void expect_only(const std::vector<Pixel>& pixels)
    {
        for (const Pixel& p : pixels) {
            EXPECT_EQ(pixel(p.x, p.y), p.color) << "at (" << p.x << ", " << p.y << ")";
        }
        // With every listed pixel matched, an equal count leaves no room for others. This needs
        // the list to hold each position once and no pixel in the marker colour.
        EXPECT_EQ(changed_bytes(), static_cast<int>(pixels.size()));
    }

    test::TestHost host;
};

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    unsigned char color;
    // Above the colour, the index at which a colour rising by one per pixel stops; at or below it,
    // as with -1, the line keeps one colour.
    int end_index;
    std::vector<Pixel> pixels;
};

std::vector<Pixel> row_of(int y, int first_x, const std::vector<int>& colors)
{
    std::vector<Pixel> pixels;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        pixels.push_back({first_x + static_cast<int>(i), y, colors[i]});
    }
    return pixels;
}

// The line from (10, 10) to (7, 4) has 3 columns and 6 rows to cover: three diagonal steps reach
// (7, 7), the rest go straight up, and (7, 4) itself stays undrawn. A line to its own start
// therefore draws nothing.
TEST_F(VgaTest, LinesLeaveOutTheEndPointAndStepDiagonallyFirst)
{
    const std::vector<LineCase> cases = {
        {"horizontal", 0, 0, 3, 0, 5, -1, {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}}},
        {"45 degrees then straight", 0, 0, 5, 2, 5, -1, {{0, 0, 5}, {1, 1, 5}, {2, 2, 5}, {3, 2, 5}, {4, 2, 5}}},
        {"point to itself", 7, 7, 7, 7, 5, 9, {}},
        {"up-left", 10, 10, 7, 4, 5, -1, {{10, 10, 5}, {9, 9, 5}, {8, 8, 5}, {7, 7, 5}, {7, 6, 5}, {7, 5, 5}}},
        {"grey ramp then held", 0, 0, 20, 0, 16, 31,
         row_of(0, 0, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 31, 31, 31, 31})},
        {"ramp wraps past 255", 0, 0, 10, 0, 250, 300, row_of(0, 0, {250, 251, 252, 253, 254, 255, 0, 1, 2, 3})},
        {"end index not above the colour", 0, 0, 3, 0, 40, 40, row_of(0, 0, {40, 40, 40})},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        mark_window();
        line(c.x1, c.y1, c.x2, c.y2, c.color, c.end_index);
        expect_only(c.pixels);
    }
}

TEST_F(VgaTest, FadelineTakesItsRampEndFromTheBoundsTable)
{
    struct Case {
        int start;
        int ramp_end;
    };
    // Above 49 the table has nothing: the line keeps its one colour.
    const Case cases[] = {{0, 31},  {14, 31}, {16, 31}, {31, 31},   {32, 32},  {33, 40}, {40, 40},
                          {41, 41}, {42, 42}, {43, 43}, {44, 45},   {45, 45},  {46, 46}, {47, 49},
                          {49, 49}, {50, 50}, {51, 51}, {128, 128}, {255, 255}};
    // The longest ramp, from 0 to 31, takes 32 pixels, so 60 leaves 28 to show that the last
    // colour is held.
    constexpr int length = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        mark_window();
        fadeline(0, 10, length, 10, static_cast<unsigned char>(c.start));
        std::vector<int> colors;
        for (int i = 0; i < length; ++i) {
            // From 33 with a ramp end of 40 this gives 33 to 40 and then 40 for the rest; where
            // start and end are equal the colour is constant.
            colors.push_back(c.start < c.ramp_end ? std::min(c.start + i, c.ramp_end) : c.start);
        }
        expect_only(row_of(10, 0, colors));
    }
}

TEST_F(VgaTest, SquareNeverDrawsTheCornerX2Y2)
{
    mark_window();
    square(0, 0, 200, 150, 0x1A5);  // only the low byte is the colour
    for (int x = 0; x < 200; ++x) {
        EXPECT_EQ(pixel(x, 0), 0xA5) << x;
        EXPECT_EQ(pixel(x, 150), 0xA5) << x;
    }
    for (int y = 0; y < 150; ++y) {
        EXPECT_EQ(pixel(0, y), 0xA5) << y;
        EXPECT_EQ(pixel(200, y), 0xA5) << y;
    }
    EXPECT_EQ(pixel(200, 150), untouched);
    // The top and bottom give 200 each and the right side 150. The left side adds 149, because its
    // pixel (0, 0) was already counted in the top: 699 in all.
    EXPECT_EQ(changed_bytes(), 200 + 150 + 200 + 149);

    // With the corners swapped the gap moves to (0, 0), so it follows the second point and not the
    // lower right corner.
    mark_window();
    square(200, 150, 0, 0, 7);
    EXPECT_EQ(pixel(0, 0), untouched);
    EXPECT_EQ(pixel(200, 150), 7);
    EXPECT_EQ(pixel(0, 150), 7);
    EXPECT_EQ(pixel(200, 0), 7);
    EXPECT_EQ(changed_bytes(), 699);
}

TEST_F(VgaTest, ClearFillsTheFrameAndNothingBeyondIt)
{
    mark_window();
    auto& bytes = pc::machine().memory.bytes;
    const std::uint32_t window = pc::video_window.linear();
    // The bytes on either side of the window are marked through the machine's memory, because the
    // fixture's helpers cut offsets to 16 bits and cannot reach them.
    bytes[window - 1] = untouched;
    bytes[window + 0x10000] = untouched;

    clear(0x134);
    for (std::uint32_t offset = 0; offset < 64000; ++offset) {
        ASSERT_EQ(bytes[window + offset], 0x34) << offset;
    }
    // The picture takes 320 * 200 = 64000 bytes; the remaining 1536 bytes of the window must keep
    // the marker.
    for (std::uint32_t offset = 64000; offset < 0x10000; ++offset) {
        ASSERT_EQ(bytes[window + offset], untouched) << offset;
    }
    EXPECT_EQ(bytes[window - 1], untouched);
    EXPECT_EQ(bytes[window + 0x10000], untouched);
    EXPECT_EQ(vga, pc::video_window);
}

TEST_F(VgaTest, PlotOffsetsWrapInsideTheVideoWindow)
{
    struct Case {
        int x, y;
        std::uint16_t offset;
    };
    // Offsets are taken modulo 65536, negative ones too: (5, -1) is -315, which becomes 65221, or
    // 0xFEC5, and 70000 becomes 4464.
    const Case cases[] = {
        {0, 0, 0},
        {319, 199, 63999},
        {100, 200, 64100},  // below the screen, in the unseen part of the window
        {0, 205, 64},       // 65600 wraps to 64
        {-1, 0, 0xFFFF},
        {5, -1, 0xFEC5},  // -320 + 5
        {70000, 0, 70000 - 0x10000},
    };
    auto& bytes = pc::machine().memory.bytes;
    const std::uint32_t window = pc::video_window.linear();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        mark_window();
        // mark_window() stops at the window's edges, so the two neighbours are set again for each
        // case.
        bytes[window - 1] = untouched;
        bytes[window + 0x10000] = untouched;
        plot(c.x, c.y, 9);
        EXPECT_EQ(pc::video_window[c.offset], 9);
        EXPECT_EQ(changed_bytes(), 1);
        EXPECT_EQ(bytes[window - 1], untouched);
        EXPECT_EQ(bytes[window + 0x10000], untouched);
    }
}

TEST_F(VgaTest, ModeSetsClearTheScreenAndLoadTheDefaultPalette)
{
    pc::Machine& m = pc::machine();
    mark_window();
    // One palette entry is spoiled and the window is marked, so the checks pass only if the mode
    // set itself restores both.
    m.adapter.dac[20] = {1, 2, 3};
    vga_mode();
    EXPECT_EQ(m.adapter.mode, pc::VideoMode::graphics_320x200);
    EXPECT_EQ(m.adapter.dac, pc::default_palette_mode13h());
    for (std::uint32_t offset = 0; offset < 64000; ++offset) {
        ASSERT_EQ(pc::video_window[static_cast<std::uint16_t>(offset)], 0) << offset;
    }

    text_mode();
    EXPECT_EQ(m.adapter.mode, pc::VideoMode::text_80x25);
    EXPECT_EQ(m.adapter.dac, pc::default_palette_text());
    EXPECT_EQ(m.adapter.cursor_row, 0);
    EXPECT_EQ(m.adapter.cursor_column, 0);
}

}  // namespace
