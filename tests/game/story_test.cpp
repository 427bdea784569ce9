// The story screen as the program leaves it waiting for its key, and the
// fade that follows the key.
#include <gtest/gtest.h>

#include <string>

#include "host/media/image.h"
#include "platform/machine.h"
#include "tests/game/game_support.h"

namespace {

// Row, its text, and the colour of each of its cells (one hex digit a cell).
struct StoryRow {
    int row;
    std::string text;
    std::string colours;
};

const StoryRow story_rows[] = {
    {1, "Quadrovex!", "A222222228"},
    {3, "Alien boxes are threatening to destroy the city below!",
     "F77777777777777777777777777777777777777777777777777778"},
    {4, "Can you save us? With your corny ability to fire several",
     "77777777777777788777777777777777777777777777777777777777"},
    {9, "4 direct hits before POOF!", "EE7777777777777777777CCCC7"},
    {11, "Use the arrow keys to move side to side, space bar to shoot.",
     "77777777DDDDDDDDDDD7777777777777777777788DDDDDDDDDD777777778"},
    {14, "hit a key to begin ..", "FFFFFFFFFFFFFFFFFFF88"},
};

TEST(StoryScreen, PrintsTheStoryInItsColoursAndWaitsForAKey)
{
    const host::RunResult result = test::run_game("");
    EXPECT_EQ(result.exit_status, 3);  // the input ended in the story's getch
    EXPECT_EQ(result.end_us, 0u);
    EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::text_80x25);

    for (const StoryRow& expected : story_rows) {
        SCOPED_TRACE(expected.text);
        const std::string row = test::text_row(expected.row);
        EXPECT_EQ(row.substr(0, expected.text.size()), expected.text);
        EXPECT_EQ(row.find_first_not_of(' ', expected.text.size()), std::string::npos);
        for (std::size_t column = 0; column < expected.text.size(); ++column) {
            const int colour = std::stoi(std::string(1, expected.colours[column]), nullptr, 16);
            EXPECT_EQ(test::text_attribute(expected.row, static_cast<int>(column)) & 0x0F, colour)
                << "column " << column;
        }
    }
    EXPECT_EQ(pc::machine().adapter.cursor_row, 14);
    EXPECT_EQ(pc::machine().adapter.cursor_column, 21);
}

long brightness()
{
    const host::Image image = host::render_screen(pc::machine());
    long sum = 0;
    for (std::uint8_t v : image.rgb) {
        sum += v;
    }
    return sum;
}

TEST(StoryScreen, TheKeyFadesTheStoryToBlackIn420Milliseconds)
{
    test::run_game("0 tap space", 0);
    const long before = brightness();
    test::run_game("0 tap space", 200);
    const long halfway = brightness();
    test::run_game("0 tap space", 420);
    const long faded = brightness();

    EXPECT_GT(before, 0);
    EXPECT_LT(halfway, before * 3 / 4);
    EXPECT_GT(halfway, 0);
    EXPECT_EQ(faded, 0);
    EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::text_80x25);  // the mode switch comes after the fade
}

}  // namespace
