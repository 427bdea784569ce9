/*
 * Checks the graphics library against an emulated VGA, by comparing the bytes, palette entries and
 * clock it leaves behind with expected values. Drawing calls are mostly table-driven: a case holds
 * a call and the exact set of pixels it must set, and one parameterized body runs it on the
 * fixture's library object and compares that set with what was painted. The remaining tests use
 * the same fixture for long lines, screen clearing, mode switches, the palette, retrace timing and
 * VGA detection. Several of them set the machine's state directly first, so that the effect of the
 * library call can be told apart.
 */
#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "platform/adapter.h"
#include "tests/gfxlib/gfxlib_fixture.h"

namespace {

using gfxtest::cells;
using gfxtest::GfxlibTest;
using gfxtest::Pixels;
using pc::machine;

// One row of the table: `call` is only a label, used for the test name and failure text, so it
// must be kept in step with the lambda in `draw` by hand.
struct DrawCase {
    const char* call;
    std::function<void(Mode13hLib&)> draw;
    Pixels expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DrawCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const DrawCase& c, std::ostream* out)
{
    *out << c.call;
}

Pixels outline_10_10_5_3()
{
    // The four edges share their corners, and the set keeps each corner once: 6 + 6 + 4 + 4 cells
    // less 4 repeats leave 16 pixels.
    Pixels pixels = cells(10, 10, 15, 10);
    pixels.merge(cells(10, 13, 15, 13));
    pixels.merge(cells(10, 10, 10, 13));
    pixels.merge(cells(15, 10, 15, 13));
    return pixels;
}

Pixels diagonal_5_to_0()
{
    Pixels pixels;
    for (int i = 0; i <= 5; ++i) {
        pixels.insert({i, i});
    }
    return pixels;
}

class PixelRules : public GfxlibTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(PixelRules, SetExactlyTheseScreenBytes)
{
    GetParam().draw(lib);
    // Comparing whole sets makes a stray pixel fail just as a missing one does.
    EXPECT_EQ(painted(), GetParam().expected);
}

// Line lengths count steps, not pixels: a length of 10 from x = 10 covers 10 to 20, 0 gives one
// pixel and -1 none. Bar mixes two rules, width + 1 columns but exactly height rows, so (30, 40,
// 0, 5) is one column of five rows. Two long horizontal Line cases expect the end pixel to stay
// unset, at 319 and at 44, while the shorter diagonal includes its end.
INSTANTIATE_TEST_SUITE_P(
    Runs, PixelRules,
    ::testing::Values(
        DrawCase{"HorizontalLine(10, 5, 10)", [](Mode13hLib& m) { m.HorizontalLine(10, 5, 10, 3); },
                 cells(10, 5, 20, 5)},
        DrawCase{"HorizontalLine(7, 3, 0)", [](Mode13hLib& m) { m.HorizontalLine(7, 3, 0, 3); }, {{7, 3}}},
        DrawCase{"HorizontalLine(7, 3, -1)", [](Mode13hLib& m) { m.HorizontalLine(7, 3, -1, 3); }, {}},
        DrawCase{"VerticalLine(4, 2, 0)", [](Mode13hLib& m) { m.VerticalLine(4, 2, 0, 3); }, {{4, 2}}},
        DrawCase{"VerticalLine(9, 0, 199)", [](Mode13hLib& m) { m.VerticalLine(9, 0, 199, 3); }, cells(9, 0, 9, 199)},
        DrawCase{"VerticalLine(9, 0, -1)", [](Mode13hLib& m) { m.VerticalLine(9, 0, -1, 3); }, {}},
        DrawCase{"Bar(30, 40, 0, 5)", [](Mode13hLib& m) { m.Bar(30, 40, 0, 5, 3); }, cells(30, 40, 30, 44)},
        DrawCase{"Bar(30, 40, 5, 0)", [](Mode13hLib& m) { m.Bar(30, 40, 5, 0, 3); }, {}},
        DrawCase{"Bar(210, 55, 70, 10)", [](Mode13hLib& m) { m.Bar(210, 55, 70, 10, 3); }, cells(210, 55, 280, 64)},
        DrawCase{"Bar(273, 25, 45, 10)", [](Mode13hLib& m) { m.Bar(273, 25, 45, 10, 3); }, cells(273, 25, 318, 34)},
        DrawCase{"Rectangle(10, 10, 5, 3)", [](Mode13hLib& m) { m.Rectangle(10, 10, 5, 3, 3); }, outline_10_10_5_3()},
        DrawCase{"Rectangle(50, 60, 0, 0)", [](Mode13hLib& m) { m.Rectangle(50, 60, 0, 0, 3); }, {{50, 60}}},
        DrawCase{"Line(0, 0, 319, 0)", [](Mode13hLib& m) { m.Line(0, 0, 319, 0, 3); }, cells(0, 0, 318, 0)},
        DrawCase{"Line(300, 0, 44, 0)", [](Mode13hLib& m) { m.Line(300, 0, 44, 0, 3); }, cells(45, 0, 300, 0)},
        DrawCase{"Line(5, 5, 0, 0)", [](Mode13hLib& m) { m.Line(5, 5, 0, 0, 3); }, diagonal_5_to_0()},
        DrawCase{"Line(7, 8, 7, 8)", [](Mode13hLib& m) { m.Line(7, 8, 7, 8, 3); }, {{7, 8}}},
        DrawCase{"Line(0, 199, 0, 0)", [](Mode13hLib& m) { m.Line(0, 199, 0, 0, 3); }, cells(0, 0, 0, 199)}),
    [](const ::testing::TestParamInfo<DrawCase>& info) {
        std::string name = info.param.call;
        for (char& c : name) {
            // Test names may hold only letters, digits and underscores, so "HorizontalLine(7, 3,
            // 0)" becomes "HorizontalLine_7__3__0_". The cast is needed because isalnum is
            // undefined for negative char values.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        // The index keeps names unique even if two labels differ only in punctuation.
        return name + "_" + std::to_string(info.index);
    });

TEST_F(GfxlibTest, LineReachesItsEndWithoutGaps)
{
    lib.Line(0, 0, 100, 50, 3);
    const Pixels line = painted();
    EXPECT_TRUE(line.count({0, 0}));
    EXPECT_TRUE(line.count({100, 50}));
    std::set<int> columns;
    for (const auto& [x, y] : line) {
        EXPECT_TRUE(x >= 0 && x <= 100 && y >= 0 && y <= 50) << x << "," << y;
        columns.insert(x);
    }
    // With x held to 0..100 by the loop, 101 distinct columns mean that no column was skipped.
    EXPECT_EQ(columns.size(), 101u);
}

TEST_F(GfxlibTest, VerticalLineBeyondTheEightBitCounterStopsAfter256Pixels)
{
    // Offsets k x 320 for k < 256 are all distinct in 16 bits, so the count
    // of set bytes is the count of pixels drawn.
    lib.VerticalLine(0, 0, 254, 3);
    EXPECT_EQ(painted().size(), 255u);
    // Clears the 255 pixels of the first line, so that the next count comes from the second call
    // alone.
    lib.ClearScreen(0);
    lib.VerticalLine(0, 0, 1000, 3);
    EXPECT_EQ(painted().size(), 256u);
}

TEST_F(GfxlibTest, PixelsAndClearScreenReadBackAndFillTheWholeSurface)
{
    lib.PlotPixel(319, 199, 42);
    EXPECT_EQ(lib.GetPixel(319, 199), 42);
    EXPECT_EQ(screen(319, 199), 42);
    lib.ClearScreen(9);
    const gfxtest::Bytes bytes = window(pc::video_window);
    // 64000 is 320 x 200, the visible bytes; index 64000 is the first one past them.
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 64000, 9), 64000);
    EXPECT_EQ(bytes[64000], 0);  // the unseen part of the window stays
}

TEST_F(GfxlibTest, ConstructionTouchesNothingAndModeSwitchesKeepTheSurface)
{
    test::power_on(host);  // text mode, as the BIOS leaves it
    Mode13hLib fresh;
    EXPECT_EQ(fresh.vram, (pc::far_ptr{0xA000, 0x0000}));
    EXPECT_EQ(machine().adapter.mode, pc::VideoMode::text_80x25);
    fresh.SetMode13h();
    EXPECT_EQ(machine().adapter.mode, pc::VideoMode::graphics_320x200);
    fresh.CloseMode13h();
    EXPECT_EQ(machine().adapter.mode, pc::VideoMode::text_80x25);
    EXPECT_EQ(fresh.vram, (pc::far_ptr{0xA000, 0x0000}));
}

TEST_F(GfxlibTest, PaletteEntriesRoundTripThroughTheDac)
{
    for (int v = 0; v <= 63; ++v) {
        // The three ramps differ so that swapped channels show: v = 10 writes 10, 53 and 5. The
        // values stay within the DAC's six bits, 0 to 63.
        const ColorStruct written{static_cast<unsigned char>(v), static_cast<unsigned char>(63 - v),
                                  static_cast<unsigned char>(v / 2)};
        lib.SetPaletteColor(v + 100, written);
        ColorStruct read{};
        lib.GetPaletteColor(v + 100, read);
        EXPECT_EQ(read.r, written.r);
        EXPECT_EQ(read.g, written.g);
        EXPECT_EQ(read.b, written.b);
    }
}

TEST_F(GfxlibTest, PaletteMethodsSetThePixelMaskAndUseTheLowByteOfTheIndex)
{
    // A mask other than 0xFF is set before each call, here and below, so that each method has to
    // restore it by itself.
    machine().adapter.pixel_mask = 0x0F;
    lib.SetPaletteColor(256 + 5, ColorStruct{1, 2, 3});
    EXPECT_EQ(machine().adapter.dac[5], (pc::DacEntry{1, 2, 3}));
    EXPECT_EQ(machine().adapter.pixel_mask, 0xFF);

    machine().adapter.pixel_mask = 0x0F;
    ColorStruct read{};
    // 517 and the earlier 261 both have the low byte 5, so this reads the entry written above.
    lib.GetPaletteColor(512 + 5, read);
    EXPECT_EQ(read.b, 3);
    EXPECT_EQ(machine().adapter.pixel_mask, 0xFF);
}

// The first instant after `after` at which a retrace begins.
std::uint64_t next_retrace_start(std::uint64_t after)
{
    // Starting one past `after` keeps t - 1 from wrapping at 0 and skips a retrace that begins
    // exactly at `after`, so passing one start returns the following one.
    std::uint64_t t = after + 1;
    while (!(pc::in_vertical_retrace(t) && !pc::in_vertical_retrace(t - 1))) {
        ++t;
    }
    return t;
}

TEST_F(GfxlibTest, WaitVerticalRetraceReturnsAtTheStartOfTheNextRetrace)
{
    // The first wait below covers a call made during a retrace only if time 0 lies in one, hence
    // the assertion.
    ASSERT_TRUE(pc::in_vertical_retrace(0));
    const std::uint64_t first = next_retrace_start(0);

    lib.WaitVerticalRetrace();  // called inside the retrace at power-on
    EXPECT_EQ(machine().now_us, first);

    machine().wait_until(first + 1000);  // between retraces
    lib.WaitVerticalRetrace();
    const std::uint64_t second = next_retrace_start(first);
    EXPECT_EQ(machine().now_us, second);

    machine().wait_until(second + 10);  // inside the retrace that just began
    // Being inside a retrace is not enough to return: the wait runs through the rest of this one
    // to the next start.
    lib.WaitVerticalRetrace();
    EXPECT_EQ(machine().now_us, next_retrace_start(second));
}

TEST_F(GfxlibTest, DetectVgaAnswersFromBx)
{
    const gfxtest::Bytes before = window(pc::video_window);
    EXPECT_EQ(lib.DetectVGA(), 1);
    EXPECT_EQ(machine().adapter.mode, pc::VideoMode::graphics_320x200);
    EXPECT_EQ(window(pc::video_window), before);

    pc::Registers untouched;
    // 0xFFFF in BX stands for no answer; any change counts as one, and the second case shows that
    // even 0 does.
    untouched.bx = 0xFFFF;
    EXPECT_EQ(VGAAnswered(untouched), 0);
    pc::Registers overwritten;
    overwritten.bx = 0x0000;
    EXPECT_EQ(VGAAnswered(overwritten), 1);
}

}  // namespace
