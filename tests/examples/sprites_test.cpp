// The sprite demo on the virtual PC: each frame is the background with the
// balls at the places their bounces give, shown at the start of a vertical
// retrace 70 times a second; the ball goes through its sprite file.
#include "examples/sprites/sprites.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/examples/examples_fixture.h"

namespace {

using examples_test::Bytes;
using examples_test::ExampleTest;
using examples_test::Outcome;
using sprites::ball_count;
using sprites::ball_size;

// The first microsecond of the nth retrace after power-on: frame n reaches
// the screen then.
std::uint64_t retrace_us(std::uint64_t n)
{
    // Rounds n / 70 s up to a whole microsecond: n = 1 gives 1,000,069 / 70 = 14,286, while n = 70
    // gives exactly 1,000,000.
    return (n * 1'000'000 + 69) / 70;
}

// Where a ball is after `moves` moves, bouncing between 0 and largest: its
// unbounded path folded back into the range.
int bounced(int start, int step, int moves, int largest)
{
    // The path repeats after one trip there and back. With largest 304, start 300 and step 3, ten
    // moves unfold to 330, which folds to 608 - 330 = 278. Adding the period before the second %
    // brings negative remainders into range: -3 becomes 605 and folds to 3. largest must be above
    // 0, or the % divides by zero.
    const int period = 2 * largest;
    const int unfolded = ((start + step * moves) % period + period) % period;
    return unfolded <= largest ? unfolded : period - unfolded;
}

struct Place {
    int x, y;
};

Place place(int ball, int frame)
{
    const sprites::Ball& b = sprites::first_balls[ball];
    // Frame 1 shows the starting places, so frame n is n - 1 moves on. The limits keep the whole
    // square of the ball on the screen.
    return {bounced(b.x, b.dx, frame - 1, 320 - ball_size), bounced(b.y, b.dy, frame - 1, 200 - ball_size)};
}

// Compares the squares round the balls, taking each pair once. Squares that only touch, exactly
// ball_size apart, do not count as meeting.
bool balls_meet(int frame)
{
    for (int a = 0; a < ball_count; ++a) {
        for (int b = a + 1; b < ball_count; ++b) {
            const Place p = place(a, frame), q = place(b, frame);
            if (p.x < q.x + ball_size && q.x < p.x + ball_size && p.y < q.y + ball_size && q.y < p.y + ball_size) {
                return true;
            }
        }
    }
    return false;
}

class SpritesTest : public ExampleTest {
protected:
    static Outcome sprites_demo(std::vector<std::string> args)
    {
        // Argument zero, so an empty list leaves the demo to choose its own sprite file name.
        args.insert(args.begin(), "sprites");
        return examples_test::run(sprites::run_program, args);
    }

    // The background as draw_background leaves it on an empty surface.
    static Bytes background()
    {
        // The drawing below goes to the same video memory the demo left its last frame in. That
        // frame is saved here and put back at the end, because the caller compares the screen only
        // after asking for the background.
        const Bytes shown = examples_test::screen();
        Mode13hLib lib;
        lib.ClearScreen(0);
        sprites::draw_background(lib);
        const Bytes scene = examples_test::screen();
        for (int i = 0; i < pc::screen_bytes; ++i) {
            pc::video_window[static_cast<std::uint16_t>(i)] = shown[i];
        }
        return scene;
    }
};

class SpritesFrames : public SpritesTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpritesFrames, AreTheBackgroundWithTheBallsAtTheirPlaces)
{
    const int frame = GetParam();
    // One microsecond past the retrace: frame n is on the screen and the next one is not due yet.
    host.cut_us = retrace_us(frame) + 1;
    ASSERT_TRUE(sprites_demo({"ball.spr"}).stopped);

    // The expected picture is built from the file the demo itself wrote, so this test checks
    // placing and erasing, while SpritesFile checks the shape of the ball.
    const Bytes ball = examples_test::read_file(folder / "ball.spr");
    ASSERT_EQ(ball.size(), static_cast<std::size_t>(ball_size * ball_size));
    Bytes expected = background();
    // Balls are laid down in index order, so where two overlap the higher index covers the lower.
    // Zero pixels are transparent and leave what is beneath them.
    for (int i = 0; i < ball_count; ++i) {
        const Place p = place(i, frame);
        for (int y = 0; y < ball_size; ++y) {
            for (int x = 0; x < ball_size; ++x) {
                if (const std::uint8_t pixel = ball[y * ball_size + x]; pixel != 0) {
                    expected[(p.y + y) * 320 + p.x + x] = pixel;
                }
            }
        }
    }
    EXPECT_TRUE(examples_test::screen() == expected) << "frame " << frame;
}

// The first frames, a frame where two balls overlap, and one long after
// balls have overlapped, crossed and bounced: no ball leaves a trace.
INSTANTIATE_TEST_SUITE_P(Some, SpritesFrames, ::testing::Values(1, 2, 26, 70, 600));

// Guards the choice of frames above: if the starting places or steps change, frame 26 might no
// longer show an overlap, and the frame tests would pass without trying one. It needs no machine,
// only the computed places.
TEST(SpritesBalls, OverlapInTheFramesChosen)
{
    EXPECT_TRUE(balls_meet(26));
    int meetings = 0;
    for (int frame = 1; frame < 600; ++frame) {
        // Counts frames with an overlap, not separate encounters: two balls that stay over each
        // other for five frames add five.
        meetings += balls_meet(frame) ? 1 : 0;
    }
    EXPECT_GT(meetings, 10);
}

TEST_F(SpritesTest, TheScreenChangesOnlyAtTheStartOfARetrace)
{
    std::vector<std::uint64_t> changes_us;
    // Starts as a black screen, so the first frame counts as a change.
    Bytes last(pc::screen_bytes, 0);
    pc::far_ptr video = pc::video_window;
    // Looks at the screen at every wait and notes the time whenever it differs from the last look.
    // A frame built up on the visible screen with a wait in between would add a time that is no
    // retrace.
    host.at_wait = [&] {
        const std::uint8_t* shown = &pc::machine().memory.bytes[video.linear()];
        if (std::memcmp(shown, last.data(), last.size()) != 0) {
            changes_us.push_back(pc::machine().now_us);
            std::memcpy(last.data(), shown, last.size());
        }
    };
    // Lets four frames through and no fifth, which is why exactly four times are expected.
    host.cut_us = retrace_us(4) + 1;
    ASSERT_TRUE(sprites_demo({"ball.spr"}).stopped);
    EXPECT_EQ(changes_us, (std::vector<std::uint64_t>{retrace_us(1), retrace_us(2), retrace_us(3), retrace_us(4)}));
}

struct QuitCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpritesQuitting : public SpritesTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(SpritesQuitting, AfterSeventyFramesASecond)
{
    // The key comes at 1,000,000 microseconds, exactly when retrace 70 begins, so 70 frames have
    // been shown.
    host.schedule(1'000'000, GetParam().bytes);
    // A limit for the failing case: a key that does not quit lets the run go on to 2 s, where it
    // is cut and reported as stopped.
    host.cut_us = 2'000'000;
    const Outcome result = sprites_demo({});
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(host.output, "70 frames\n");
    EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::text_80x25);
    // Every block the demo took from the DOS heap must be given back on the way out.
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, SpritesQuitting,
                         ::testing::Values(QuitCase{"q", {0x10, 0x90}}, QuitCase{"Escape", {0x01, 0x81}},
                                           QuitCase{"ShiftQ", {0x2A, 0x10, 0x90, 0xAA}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpritesTest, KeysWithoutACharacterDoNotQuit)
{
    // Page Down's scan code, 0x51, is the character "Q".
    host.tap_grey(500, examples_test::key_page_down);
    host.tap_grey(600, examples_test::key_left);
    // Both taps are over by then, so a run that is still going at 1 s ignored them.
    host.cut_us = 1'000'000;
    EXPECT_TRUE(sprites_demo({}).stopped);
}

struct SpriteFileCase {
    const char* name;
    std::vector<std::string> args;
    const char* file;
};

void PrintTo(const SpriteFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpritesFile : public SpritesTest, public ::testing::WithParamInterface<SpriteFileCase> {};

TEST_P(SpritesFile, HoldsTheBallAsItIsDrawn)
{
    // The run is cut as soon as frame 1 is up, so the sprite file has to be complete by then.
    host.cut_us = retrace_us(1) + 1;
    ASSERT_TRUE(sprites_demo(GetParam().args).stopped);
    const Bytes file = examples_test::read_file(folder / GetParam().file);
    ASSERT_EQ(file.size(), 256u);
    // Transparent corners round a ball of greys (16..31).
    for (int corner : {0, 15, 240, 255}) {
        EXPECT_EQ(file[corner], 0) << corner;
    }
    for (int y = 0; y < ball_size; ++y) {
        // Column 8 runs through the middle of the ball, so it must be grey in every row, the top
        // and bottom ones included.
        const std::uint8_t middle = file[y * ball_size + 8];
        EXPECT_TRUE(middle >= 16 && middle <= 31) << "row " << y;
    }
    // The first frame shows ball 0 from the file's bytes.
    const Place p = place(0, 1);
    // Byte i is row i / 16, column i % 16: byte 35 is row 2, column 3. Transparent bytes are
    // skipped because the background shows there. The check needs ball 0 to be uncovered by the
    // others in frame 1.
    for (int i = 0; i < 256; ++i) {
        if (file[i] != 0) {
            EXPECT_EQ(pc::video_window[static_cast<std::uint16_t>((p.y + i / 16) * 320 + p.x + i % 16)], file[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SpritesFile,
                         ::testing::Values(SpriteFileCase{"Given", {"mine.spr"}, "mine.spr"},
                                           SpriteFileCase{"Default", {}, "BALL.SPR"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpritesTest, EndsWithAMessageWhenTheSpriteFileCannotBeWritten)
{
    // The folder does not exist, so the file cannot be created. The demo must still return to text
    // mode, or its message could not be read from row 0, and free what it had allocated.
    const Outcome result = sprites_demo({"no-such-folder/ball.spr"});
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::text_80x25);
    EXPECT_EQ(examples_test::text_row(0),
              examples_test::padded("sprites: cannot write the sprite file no-such-folder/ball.spr"));
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), 0u);
}

TEST_F(SpritesTest, EndsWithAMessageWithoutMemoryForThePage)
{
    // Takes all but 60,000 bytes of the largest free block, which is less than the 64,000 a page
    // of 320 x 200 needs.
    const pc::far_ptr taken = dos::farmalloc(pc::machine().heap.largest_free_bytes() - 60000);
    ASSERT_FALSE(taken.is_null());
    const Outcome result = sprites_demo({});
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(examples_test::text_row(0), examples_test::padded("sprites: not enough memory for the page"));
    // Giving up for want of memory must not leave a sprite file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "BALL.SPR"));
}

}  // namespace
