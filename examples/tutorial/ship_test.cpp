// The tutorial's test: the ship, run in the test's process, moves right
// while Right is held and the program says where it stopped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/testing/testing.h"

namespace {

// The leftmost column where two screens differ: where the ship is in one
// of them and not in the other.
int first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    for (int x = 0; x < 320; ++x) {
        for (int y = 0; y < 200; ++y) {
            if (a[y * 320 + x] != b[y * 320 + x]) {
                return x;
            }
        }
    }
    return -1;
}

TEST(Ship, MovesRightWhileRightIsHeld)
{
    const host::testing::Outcome outcome =
        host::testing::run(host::program, {
                                              .keys = "500 down right\n1500 up right\n2000 tap escape\n",
                                              .screens_at_ms = {400, 1600},
                                          });
    ASSERT_EQ(outcome.exit_status, 0) << outcome.standard_output;
    ASSERT_EQ(outcome.screens.size(), 2u);
    // Before, the ship stands in the middle; after, 2 pixels a frame for a
    // second of 70 frames further right.
    EXPECT_EQ(first_difference(outcome.screens[0].memory, outcome.screens[1].memory), 148);
    EXPECT_EQ(outcome.standard_output, "ship: stopped at 288, 176\n");
}

}  // namespace
