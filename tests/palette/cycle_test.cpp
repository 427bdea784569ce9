/*
 * Checks a palette cycle in which init_palette fills the targets in pals and each inc_pal call
 * moves DAC entries 0 to 63 one notch towards the current one. After 64 steps, one more call only
 * selects the next target, so a full turn takes 65 calls. Progress lives in globals (fade, c_pal,
 * palette and the three directions) and in the adapter's DAC. SetUp resets them and sets mode 13h,
 * so entries from 64 up hold known colours that must not change.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "palette/fade.h"
#include "platform/adapter.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace {

class CycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host);
        reset_palette_globals();
        pc::Registers regs;
        regs.set_ax(0x00, 0x13);
        dos::int86(0x10, regs);
    }

    // This is the live table, not a copy; a test that needs an earlier state has to copy it first,
    // as start does.
    static pc::Palette& dac() { return pc::machine().adapter.dac; }

    test::TestHost host;
};

bool same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST_F(CycleTest, InitPaletteLaysAHueRampOverTheTextEntries)
{
    init_palette();
    struct Case {
        int p;
        int entry;
        rgb_color value;
    };
    const Case cases[] = {
        {3, 7, {0, 0, 27}},
        {6, 63, {59, 59, 0}},
        {1, 58, {0, 0, 0}},  // 58 is not in the list
        {1, 5, {0, 19, 0}},
        {2, 59, {0, 43, 43}},  // 59 twice: the later value
        {4, 20, {23, 0, 23}},
        {5, 62, {55, 0, 0}},
        {1, 4, {0, 63, 0}},  // the ramp's last step wraps round to the
                             // list's first entry
        {6, 4, {63, 63, 0}},
        {2, 0, {0, 0, 0}},
        {3, 1, {26, 26, 26}},
        {4, 2, {32, 32, 32}},
        {5, 3, {38, 38, 38}},
        {1, 6, {0, 0, 0}},
        {6, 64, {0, 0, 0}},
        {2, 255, {0, 0, 0}},
        {0, 0, {63, 63, 63}},
        {0, 255, {63, 63, 63}},
    };
    for (const Case& c : cases) {
        const rgb_color got = pals[c.p][c.entry];
        EXPECT_TRUE(same(got, c.value)) << "pals[" << c.p << "][" << c.entry << "] = (" << int{got.red} << ", "
                                        << int{got.green} << ", " << int{got.blue} << ")";
    }
}

TEST_F(CycleTest, SixtyFourStepsThenASwitchToTheNextTarget)
{
    init_palette();
    const pc::Palette start = dac();
    // Components run from 0 to 63, so the longest way is 63 notches and 64 steps reach any target.
    for (int call = 0; call < 64; ++call) {
        inc_pal();
    }
    EXPECT_EQ(fade, 64);
    EXPECT_EQ(c_pal, 1);
    for (int index = 0; index < 256; ++index) {
        EXPECT_EQ(dac()[index], index < 64 ? pc::DacEntry{} : start[index]) << index;  // the first target is black
    }

    const pc::Palette before_switch = dac();
    inc_pal();
    EXPECT_EQ(fade, 0);
    EXPECT_EQ(c_pal, 2);
    // The switching call copies pals[2] into palette but leaves the DAC alone.
    EXPECT_EQ(dac(), before_switch);
    for (int index = 0; index < 256; ++index) {
        ASSERT_TRUE(same(palette[index], pals[2][index])) << index;
    }

    for (int call = 0; call < 64; ++call) {
        inc_pal();
    }
    for (int index = 0; index < 256; ++index) {
        const rgb_color& target = pals[2][index];
        const pc::DacEntry expected = index < 64 ? pc::DacEntry{target.red, target.green, target.blue} : start[index];
        EXPECT_EQ(dac()[index], expected) << index;
    }
    EXPECT_EQ(pc::machine().now_us, 0u);  // no pause of its own
}

TEST_F(CycleTest, TargetsFollowInTurnAndSkipTheWhitePalette)
{
    init_palette();
    // The cycle starts on target 1, so the first switch gives 2. After 6 it returns to 1, passing
    // over the white pals[0].
    const int expected[] = {2, 3, 4, 5, 6, 1, 2, 3};
    for (int target : expected) {
        for (int call = 0; call < 65; ++call) {
            inc_pal();
        }
        EXPECT_EQ(c_pal, target);
        EXPECT_EQ(fade, 0);
    }
}

TEST_F(CycleTest, StepsMoveOneNotchTowardsTheTarget)
{
    // Entry 63 is the last one stepped: the directions stay as it left them.
    dac()[63] = {10, 0, 5};
    palette[63] = {0, 2, 5};
    inc_pal();
    // Red goes down from 10 to 9, green up from 0 to 1, and blue already matches. Two more calls
    // bring red to 7, while green stops at 2.
    EXPECT_EQ(dac()[63], (pc::DacEntry{9, 1, 5}));
    EXPECT_EQ(r_dir, -1);
    EXPECT_EQ(g_dir, 1);
    EXPECT_EQ(b_dir, 0);
    inc_pal();
    inc_pal();
    EXPECT_EQ(dac()[63], (pc::DacEntry{7, 2, 5}));
}

}  // namespace
