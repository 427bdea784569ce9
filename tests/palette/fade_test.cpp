/*
 * Checks the palette routines from single DAC entries up to whole fades. set_palette and
 * get_palette go through the adapter's ports; fade_screen moves the first 64 entries towards a
 * target in 20 ms steps; fade_out saves the palette in original_pal and fades to black, and
 * fade_in goes back to what was saved. Time is virtual, so a recording host can photograph the DAC
 * at each wait and the tests can compare every step and the exact total time.
 */
#include "palette/fade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/adapter.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace {

// Keeps the DAC as it stands at the start of every wait, and the waits'
// targets.
class RecordingHost : public test::TestHost {
public:
    void advance_to(std::uint64_t target_us) override
    {
        // The copy is taken before the clock moves on, so it shows the DAC as the step just
        // finished left it.
        dac_at_wait.push_back(pc::machine().adapter.dac);
        wait_targets_us.push_back(target_us);
        TestHost::advance_to(target_us);
    }

    std::vector<pc::Palette> dac_at_wait;
    std::vector<std::uint64_t> wait_targets_us;
};

class FadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host);
        reset_palette_globals();
    }

    static void set_mode(std::uint8_t mode)
    {
        pc::Registers regs;
        regs.set_ax(0x00, mode);
        dos::int86(0x10, regs);
    }

    static pc::Palette& dac() { return pc::machine().adapter.dac; }

    RecordingHost host;
};

TEST_F(FadeTest, EntriesGoThroughTheDacPorts)
{
    pc::Adapter& adapter = pc::machine().adapter;
    const rgb_color values[] = {{0, 0, 0}, {1, 2, 3}, {63, 0, 31}, {63, 63, 63}};
    for (int index : {0, 7, 64, 255}) {
        for (const rgb_color& value : values) {
            // The mask is cleared before each call so that the 0xFF found afterwards must have
            // been written by that call.
            adapter.pixel_mask = 0;
            set_palette(index, value);
            EXPECT_EQ(dac()[index], (pc::DacEntry{value.red, value.green, value.blue}));
            EXPECT_EQ(adapter.pixel_mask, 0xFF);
            EXPECT_FALSE(adapter.reading);
            // The index is one byte wide: after entry 255 it is 0 again.
            EXPECT_EQ(adapter.write_index, static_cast<std::uint8_t>(index + 1));  // three data writes
            EXPECT_EQ(adapter.write_component, 0);

            adapter.pixel_mask = 0;
            // 99 is outside the range 0 to 63, so a component that get_palette failed to store
            // would show.
            rgb_color read{99, 99, 99};
            get_palette(index, &read);
            EXPECT_EQ(read.red, value.red);
            EXPECT_EQ(read.green, value.green);
            EXPECT_EQ(read.blue, value.blue);
            EXPECT_EQ(adapter.pixel_mask, 0xFF);
            EXPECT_TRUE(adapter.reading);
            EXPECT_EQ(adapter.read_index, static_cast<std::uint8_t>(index + 1));  // three data reads
            EXPECT_EQ(adapter.read_component, 0);
        }
    }
    // Only the low byte of the index reaches the adapter.
    set_palette(256 + 9, {10, 20, 30});
    EXPECT_EQ(dac()[9], (pc::DacEntry{10, 20, 30}));
}

TEST_F(FadeTest, ComponentsStepBySpeedAndStopAtTheTarget)
{
    dac()[0] = {5, 0, 30};
    dac()[63] = {63, 62, 1};
    // The braces make all other targets black, so only entries 0 and 63 have somewhere to go.
    rgb_color target[64]{};
    target[0] = {0, 62, 30};
    target[63] = {0, 62, 2};
    fade_screen(3, target);

    // The DAC as each step's 20 ms wait begins.
    ASSERT_EQ(host.dac_at_wait.size(), 21u);
    std::vector<int> red, green;
    for (const pc::Palette& step : host.dac_at_wait) {
        red.push_back(step[0].red);
        green.push_back(step[0].green);
        EXPECT_EQ(step[0].blue, 30);  // equal to its target: written back unchanged
        EXPECT_EQ(step[63].green, 62);
        EXPECT_EQ(step[63].blue, 2);  // 1 + 3 would pass 2
    }
    // Red goes from 5 to 2, and the next step stops at 0 instead of passing it. Green climbs by 3
    // to 60 in twenty steps, and the last one is cut short at 62.
    EXPECT_EQ(red, (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(green,
              (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48, 51, 54, 57, 60, 62}));
    EXPECT_EQ(host.dac_at_wait.back()[63].red, 0);
}

TEST_F(FadeTest, StepsTake20MsEachOnTheVirtualClock)
{
    struct Case {
        int speed;
        std::size_t steps;
        int reached_from_0_towards_63;
    };
    // A speed that does not divide 63 leaves a far component short of its target.
    const Case cases[] = {{3, 21, 63}, {1, 63, 63}, {4, 15, 60}, {63, 1, 63}, {64, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // Powering on again sets the clock back to 0, which the absolute wait targets below depend
        // on. The recorded waits belong to the host and are cleared separately.
        test::power_on(host);
        host.wait_targets_us.clear();
        dac()[1] = {0, 0, 0};
        rgb_color target[64]{};
        target[1] = {63, 63, 63};
        fade_screen(c.speed, target);
        // The step count is 63 divided by the speed, rounded down: speed 4 gives 15 steps and
        // reaches 15 * 4 = 60, and speed 64 gives none. Speed 0 must also return without a step.
        ASSERT_EQ(host.wait_targets_us.size(), c.steps);
        for (std::size_t step = 0; step < c.steps; ++step) {
            EXPECT_EQ(host.wait_targets_us[step], 20'000 * (step + 1));
        }
        EXPECT_EQ(pc::machine().now_us, 20'000 * c.steps);
        EXPECT_EQ(dac()[1].red, c.reached_from_0_towards_63);
    }
}

TEST_F(FadeTest, FadeOutThenInRestoresTheLowEntriesAndNeverTouchesTheRest)
{
    set_mode(0x13);
    const pc::Palette shown = pc::default_palette_mode13h();
    // A colour set by hand shows that fade_in brings back the saved palette and not the mode's
    // default one.
    dac()[40] = {1, 62, 33};
    pc::Palette before = dac();

    fade_out();
    // 21 steps of 20 ms.
    EXPECT_EQ(pc::machine().now_us, 420'000u);
    for (int index = 0; index < 256; ++index) {
        EXPECT_EQ(original_pal[index].red, before[index].red) << index;
        EXPECT_EQ(original_pal[index].green, before[index].green) << index;
        EXPECT_EQ(original_pal[index].blue, before[index].blue) << index;
        EXPECT_EQ(dac()[index], index < 64 ? pc::DacEntry{} : shown[index]) << index;
    }

    host.dac_at_wait.clear();
    fade_in();
    EXPECT_EQ(pc::machine().now_us, 840'000u);
    EXPECT_EQ(dac(), before);
    // The first step already starts from black: fade_in blackens at once.
    ASSERT_FALSE(host.dac_at_wait.empty());
    // One step of 3 up from black: red stops at its target 1, while green and blue reach 3 on
    // their way to 62 and 33.
    EXPECT_EQ(host.dac_at_wait.front()[40], (pc::DacEntry{1, 3, 3}));
    for (const pc::Palette& step : host.dac_at_wait) {
        for (int index = 64; index < 256; ++index) {
            ASSERT_EQ(step[index], shown[index]) << index;
        }
    }
}

TEST_F(FadeTest, FadeInWithNothingSavedLeavesTheLowEntriesBlack)
{
    set_mode(0x13);
    const pc::Palette shown = dac();
    // The reset globals leave original_pal black, so the fade runs from black to black, yet it
    // still takes its full 420 ms.
    fade_in();
    for (int index = 0; index < 256; ++index) {
        EXPECT_EQ(dac()[index], index < 64 ? pc::DacEntry{} : shown[index]) << index;
    }
    EXPECT_EQ(pc::machine().now_us, 420'000u);
}

}  // namespace
