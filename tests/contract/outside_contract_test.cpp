// Drawing calls outside what the libraries promise: pixels off the screen,
// lines tens of thousands of pixels long, runs with negative or huge
// lengths, character codes above 127. Nothing is clipped, so such calls
// draw into the surface's own 64 KiB window where its 16-bit offsets land;
// what they must never do is touch any other byte of the machine, fault on
// the host, or leave the heap different. Run under the sanitizers, any
// stray access of the host's memory stops the test.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gfxlib/mode13h.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"
#include "vga/vga.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct OutsideCall {
    const char* call;
    std::function<void(Mode13hLib&, Sprite)> draw;  // with a 100 x 100 sprite made beforehand
};

void PrintTo(const OutsideCall& c, std::ostream* out)
{
    *out << c.call;
}

// Characters 1..255 in one string, then the same again: the pen runs far
// past the right edge.
std::string every_code_twice()
{
    std::string text;
    for (int round = 0; round < 2; ++round) {
        for (int code = 1; code < 256; ++code) {
            text += static_cast<char>(code);
        }
    }
    return text;
}

constexpr int sprite_side = 100;

Sprite checkered_sprite()
{
    const Sprite sprite = dos::farmalloc(sprite_side * sprite_side);
    for (int i = 0; i < sprite_side * sprite_side; ++i) {
        sprite[static_cast<std::uint16_t>(i)] = static_cast<std::uint8_t>(i % 3);
    }
    return sprite;
}

const OutsideCall library_calls[] = {
    {"PlotPixel off every edge",
     [](Mode13hLib& m, Sprite) {
         for (const auto& [x, y] : {std::pair{400, 300},
                                    {-1, -1},
                                    {320, 0},
                                    {0, 200},
                                    {-30000, 30000},
                                    {INT_MAX, INT_MIN},
                                    {INT_MIN, INT_MAX}}) {
             m.PlotPixel(x, y, 7);
             EXPECT_EQ(m.GetPixel(x, y), 7);
         }
     }},
    {"Line from -30000 to 30000",
     [](Mode13hLib& m, Sprite) {
         m.Line(-30000, -30000, 30000, 30000, 9);
         m.Line(30000, -30000, -30000, 30000, 10);
         m.Line(INT_MIN, INT_MAX, INT_MAX, INT_MIN, 11);
     }},
    {"VerticalLine with yy 1000 and more",
     [](Mode13hLib& m, Sprite) {
         m.VerticalLine(10, 10, 1000, 3);
         m.VerticalLine(319, 199, INT_MAX, 4);
         m.VerticalLine(-5, -5, 254, 5);
     }},
    {"HorizontalLine with xx -5 and huge",
     [](Mode13hLib& m, Sprite) {
         m.HorizontalLine(10, 10, -5, 6);  // a 16-bit count of 65532
         m.HorizontalLine(300, 199, 100, 7);
         m.HorizontalLine(0, 0, INT_MAX, 8);
         m.HorizontalLine(-320, -200, -32768, 9);
     }},
    {"Bar and Rectangle beyond the screen",
     [](Mode13hLib& m, Sprite) {
         m.Bar(-100, -100, 500, 400, 12);
         m.Bar(0, 0, -5, 3, 13);
         m.Rectangle(300, 190, 100, 100, 14);
         m.Rectangle(-10, -10, 1000, 1000, 15);
     }},
    {"BltText with codes above 127 past every edge",
     [](Mode13hLib& m, Sprite) {
         const std::string text = every_code_twice();
         m.BltText(text.c_str(), 316, 196, 20);
         m.BltText(text.c_str(), -4, -4, 21);
         m.BltText("\x80\xff\xc9\xcd\xbb", 30000, -30000, 22);
     }},
    {"sprites drawn across the edges",
     [](Mode13hLib& m, Sprite sprite) {
         m.DrawSprite(310, 195, sprite_side, sprite_side, sprite);
         m.DrawSpriteNoTrans(-50, -50, sprite_side, sprite_side, sprite);
         m.DrawSpriteNoTrans(30000, 30000, sprite_side, sprite_side, sprite);
     }},
};

// The whole memory of the machine, and the heap's blocks.
struct MachineState {
    Bytes memory;
    std::size_t blocks = 0;
};

MachineState machine_state()
{
    const pc::Machine& machine = pc::machine();
    return {Bytes(machine.memory.bytes.begin(), machine.memory.bytes.end()), machine.heap.blocks_in_use()};
}

// Every byte outside the 64 KiB window from linear address window_start
// is as it was.
void expect_only_window_changed(const MachineState& before, std::uint32_t window_start)
{
    const MachineState after = machine_state();
    EXPECT_EQ(after.blocks, before.blocks) << "the heap's blocks changed";
    std::size_t changed_outside = 0;
    for (std::uint32_t at = 0; at < after.memory.size(); ++at) {
        if ((at < window_start || at >= window_start + 0x10000) && after.memory[at] != before.memory[at]) {
            ++changed_outside;
        }
    }
    EXPECT_EQ(changed_outside, 0u) << "bytes changed outside the surface's window";
}

class OutsideContract : public ::testing::TestWithParam<OutsideCall> {
protected:
    void SetUp() override
    {
        test::power_on(host);
        lib.SetMode13h();
        sprite = checkered_sprite();
    }

    test::TestHost host;
    Mode13hLib lib;
    Sprite sprite;
};

TEST_P(OutsideContract, OnTheScreenStaysInTheVideoWindow)
{
    const MachineState before = machine_state();
    const pc::Palette dac = pc::machine().adapter.dac;
    GetParam().draw(lib, sprite);
    expect_only_window_changed(before, pc::video_window.linear());
    EXPECT_EQ(pc::machine().adapter.dac, dac) << "drawing changed the palette";
}

TEST_P(OutsideContract, OnAPageStaysInThePagesBlock)
{
    ASSERT_EQ(lib.SetUpPage(), 1);
    // A block right after the page, so that a store beyond the page would
    // land in memory someone owns.
    const pc::far_ptr after_page = dos::farmalloc(0x10000);
    ASSERT_FALSE(after_page.is_null());
    const MachineState before = machine_state();
    GetParam().draw(lib, sprite);
    expect_only_window_changed(before, lib.vram.linear());
    lib.ClosePage();
    dos::farfree(after_page);
    dos::farfree(sprite);
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Library, OutsideContract, ::testing::ValuesIn(library_calls),
                         [](const ::testing::TestParamInfo<OutsideCall>& info) {
                             std::string name = info.param.call;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The game's own drawing routines, off the screen and far along.
TEST(OutsideContractVga, DirectDrawingStaysInTheVideoWindow)
{
    test::TestHost host;
    test::power_on(host);
    vga_mode();
    const MachineState before = machine_state();
    plot(400, 300, 1);
    plot(-1, -1, 2);
    plot(INT_MIN, INT_MAX, 3);
    line(-30000, -30000, 30000, 30000, 4, -1);
    fadeline(30000, 0, -30000, 5, 16);
    fadeline(0, 0, 500, 500, 255);
    square(-400, -300, 400, 300, 0x1FF);
    expect_only_window_changed(before, pc::video_window.linear());
}

}  // namespace
