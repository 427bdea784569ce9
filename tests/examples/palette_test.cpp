// The palette demo on the virtual PC: after its fade-in it steps the hue
// cycle every 20 ms, first towards the first hue; Space fades out and in and
// the cycle goes on where it stood.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "examples/palette/palette_demo.h"
#include "tests/examples/examples_fixture.h"

namespace {

using examples_test::ExampleTest;
using examples_test::Outcome;

constexpr std::uint64_t fade_ms = 21 * 20;
constexpr std::uint64_t cycle_start_ms = fade_ms;  // the first step, after the fade-in

// Known answers, not the library's pals again: the hue palette the cycle
// heads for (1 green, 2 cyan, 3 blue, 4 magenta, 5 red, 6 yellow), as
// init_palette fills it, written out once from the palette the demo showed:
// entries 1..3 grey, eleven entries lit at a brightness in the hue's own
// channels, the rest of 0..255 black.
pc::Palette hue(int palette)
{
    constexpr struct {
        int index;
        std::uint8_t level;
    } lit[] = {{4, 63},  {5, 19},  {7, 27},  {20, 23}, {56, 31}, {57, 35},
               {59, 43}, {60, 47}, {61, 51}, {62, 55}, {63, 59}};
    constexpr bool channels[7][3] = {{},
                                     {false, true, false},
                                     {false, true, true},
                                     {false, false, true},
                                     {true, false, true},
                                     {true, false, false},
                                     {true, true, false}};
    const bool* on = channels[palette];
    pc::Palette entries{};
    entries[1] = {26, 26, 26};
    entries[2] = {32, 32, 32};
    entries[3] = {38, 38, 38};
    for (const auto& entry : lit) {
        entries[entry.index] = {on[0] ? entry.level : std::uint8_t{0}, on[1] ? entry.level : std::uint8_t{0},
                                on[2] ? entry.level : std::uint8_t{0}};
    }
    return entries;
}

std::uint8_t toward(std::uint8_t from, std::uint8_t to, int steps)
{
    return from < to ? static_cast<std::uint8_t>(std::min<int>(from + steps, to))
                     : static_cast<std::uint8_t>(std::max<int>(from - steps, to));
}

// Entries 0..63 moved `steps` notches from `start` towards `target`; the
// rest as the mode left them.
pc::Palette stepped(const pc::Palette& start, const pc::Palette& target, int steps)
{
    pc::Palette entries = pc::default_palette_mode13h();
    for (int i = 0; i < 64; ++i) {
        entries[i] = {toward(start[i].red, target[i].red, steps), toward(start[i].green, target[i].green, steps),
                      toward(start[i].blue, target[i].blue, steps)};
    }
    return entries;
}

class PaletteTest : public ExampleTest {
protected:
    static Outcome palette_demo() { return examples_test::run(palette_demo::run_program, {"palette"}); }

    // Cut just as the wait after the given number of inc_pal calls would
    // begin, the cycle having started at start_ms.
    void cut_after_steps(int steps, std::uint64_t start_ms = cycle_start_ms)
    {
        host.cut_us = (start_ms + steps * palette_demo::step_ms) * 1000;
    }
};

struct CycleCase {
    int steps;
    int from;  // -1: the mode's own palette
    int to;    // the hue palette the steps head for
    int notches;
};

void PrintTo(const CycleCase& c, std::ostream* out)
{
    *out << c.steps << " steps";
}

class PaletteCycle : public PaletteTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(PaletteCycle, StandsWhereTheStepsLeadIt)
{
    const CycleCase& c = GetParam();
    cut_after_steps(c.steps);
    ASSERT_TRUE(palette_demo().stopped);
    const pc::Palette start = c.from < 0 ? pc::default_palette_mode13h() : hue(c.from);
    EXPECT_EQ(examples_test::dac(), stepped(start, hue(c.to), c.notches));
}

// 64 steps reach a target; the 65th takes the next, in the order 1, 2, ...,
// 6, 1.
INSTANTIATE_TEST_SUITE_P(Steps, PaletteCycle,
                         ::testing::Values(CycleCase{0, -1, 1, 0}, CycleCase{10, -1, 1, 10}, CycleCase{64, -1, 1, 64},
                                           CycleCase{65 + 10, 1, 2, 10}, CycleCase{65 + 64, 1, 2, 64},
                                           CycleCase{5 * 65 + 64, 5, 6, 64}, CycleCase{6 * 65 + 30, 6, 1, 30}));

TEST_F(PaletteTest, SpaceFadesOutAndInAndTheCycleGoesOn)
{
    const std::uint64_t space_ms = cycle_start_ms + 30 * palette_demo::step_ms;
    host.tap(space_ms, examples_test::key_space);
    host.cut_us = (space_ms + fade_ms) * 1000;  // the fade-out's last wait
    ASSERT_TRUE(palette_demo().stopped);
    pc::Palette faded = pc::default_palette_mode13h();
    std::fill_n(faded.begin(), 64, pc::DacEntry{});
    EXPECT_EQ(examples_test::dac(), faded);

    power_on_again();
    host.tap(space_ms, examples_test::key_space);
    cut_after_steps(30 + 10, cycle_start_ms + 2 * fade_ms);
    ASSERT_TRUE(palette_demo().stopped);
    EXPECT_EQ(examples_test::dac(), stepped(pc::default_palette_mode13h(), hue(1), 40));
}

TEST_F(PaletteTest, QuitsWithAFadeOutIntoTextMode)
{
    host.tap(2000, examples_test::key_q);
    const Outcome result = palette_demo();
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(pc::machine().now_us, (2000 + fade_ms) * 1000);
    EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::text_80x25);
}

}  // namespace
