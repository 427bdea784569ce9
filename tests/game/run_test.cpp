// Whole runs through the headless runner: key scripts in; the report, the
// speaker log, video memory and the text screen out. Every run is timed from
// the story's key at 0 ms, so the first frame starts at first_frame_ms and a
// phase-1 frame without tones lasts 50 ms.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "enemies/bugs.h"
#include "tests/game/game_support.h"

namespace {

using test::ExpectedTones;
using test::first_frame_ms;
using test::frame_ms;
using test::pixel;

std::string at(std::uint64_t ms, const std::string& action_and_key)
{
    return std::to_string(ms) + " " + action_and_key + "\n";
}

// The start of frame n (0 = the first) while no frame plays a tone.
std::uint64_t frame_start_ms(std::uint64_t n)
{
    return first_frame_ms + n * frame_ms;
}

const std::string story_key = at(0, "tap Enter");

struct QuitCase {
    const char* name;
    std::string keys;  // typed at the first frame
    friend void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }
};

class QuitAtOnce : public testing::TestWithParam<QuitCase> {};

TEST_P(QuitAtOnce, EndsAfterOneFrameWithTheClosingTones)
{
    const host::RunResult result = test::run_game(story_key + GetParam().keys);

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output, "Score = [ 0 ], Your Damage = [ 0 ]\n");

    ExpectedTones expected(0);
    expected.fade();
    expected.fade();
    expected.start_jingle();
    ASSERT_EQ(expected.now_ms(), first_frame_ms);
    expected.wait_ms(frame_ms);
    expected.fade();
    expected.fade();
    expected.closing_tones();
    EXPECT_EQ(test::tone_calls(result.speaker_calls), expected.calls());
    EXPECT_EQ(result.end_us, expected.now_ms() * 1000);

    // The report, then the credits, on a fresh text screen; no win line.
    EXPECT_EQ(test::text_row(0).substr(0, 34), "Score = [ 0 ], Your Damage = [ 0 ]");
    EXPECT_EQ(test::text_row(1).substr(0, 33), "Quadrovex, by the Quadrovex team.");
    EXPECT_EQ(test::text_row(2).substr(0, 52), "Like my corny game? They get better, check my page  ");
    EXPECT_EQ(test::text_row(4).substr(0, 37), "e-mail at quadrovex@example.org, or  ");
    EXPECT_EQ(test::text_row(5).substr(0, 5), "l8tz.");
    EXPECT_EQ(test::text_attribute(1, 0), 15);  // "#E"
    EXPECT_EQ(test::text_attribute(1, 9), 8);   // "#d,"
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitAtOnce,
                         testing::Values(QuitCase{"q", at(first_frame_ms, "tap Q")},
                                         QuitCase{"ShiftQ", at(first_frame_ms, "down LShift") +
                                                                at(first_frame_ms, "tap Q") +
                                                                at(first_frame_ms, "up LShift")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Shots, ASpaceDrawsTheShotInTheFrameItIsRead)
{
    const host::RunResult result = test::run_game(story_key + at(first_frame_ms, "tap Space"), first_frame_ms + 25);

    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(pixel(65, 128), 14);
    EXPECT_EQ(pixel(65, 129), 15);
    EXPECT_EQ(pixel(65, 130), 0);
    EXPECT_EQ(pixel(65, 131), 0);

    ExpectedTones expected(first_frame_ms);
    expected.shot_tones();
    const auto calls = test::tone_calls(result.speaker_calls);
    ASSERT_GE(calls.size(), expected.calls().size());
    EXPECT_EQ(std::vector(calls.end() - static_cast<long>(expected.calls().size()), calls.end()), expected.calls());
}

TEST(Shots, FiveSpacesFillTheFiveSlotsAndASixthStartsNothing)
{
    std::string keys = story_key;
    for (int n = 0; n < 6; n++) {
        keys += at(first_frame_ms, "tap Space");  // read one per frame
    }
    // Frames 0..4 start a shot each (70 ms with its tones); frame 5 reads the
    // sixth space; the run is cut in frame 5's delay.
    const std::uint64_t frame5_ms = first_frame_ms + 5 * 70;
    const host::RunResult result = test::run_game(keys, frame5_ms + 25);

    ExpectedTones expected(0);
    expected.fade();
    expected.fade();
    expected.start_jingle();
    for (int n = 0; n < 5; n++) {
        expected.shot_tones();
        expected.wait_ms(frame_ms);
    }
    EXPECT_EQ(test::tone_calls(result.speaker_calls), expected.calls());

    // The shot of slot k has been advanced 6 - k times: top rows 113 ... 125.
    for (int slot = 1; slot <= 5; slot++) {
        const int top = 131 - 3 * (7 - slot);
        EXPECT_EQ(pixel(65, top), 14) << "slot " << slot;
        EXPECT_EQ(pixel(65, top + 1), 15) << "slot " << slot;
        EXPECT_EQ(pixel(65, top + 2), 0) << "slot " << slot;
    }
    EXPECT_EQ(pixel(65, 112), 0);
}

struct BoundsCase {
    const char* name;
    std::string held;
    int stops_at;
    friend void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }
};

class ShipBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(ShipBounds, HeldArrowsStopTheShipAtItsBound)
{
    // 100 frames: far more than the 60 steps to either bound.
    const host::RunResult result = test::run_game(story_key + GetParam().held, frame_start_ms(100) + 25);
    ASSERT_EQ(result.exit_status, 3);

    const int x = GetParam().stops_at;
    for (int k = 0; k < 30; k++) {
        EXPECT_EQ(pixel(x + k, 134), 16 + std::min(k, 15)) << "x + " << k;
    }
    EXPECT_EQ(pixel(0, 134), 80);  // the playfield outline is untouched
    EXPECT_EQ(pixel(200, 134), 80);
    for (int column = 1; column < 200; column++) {
        if (column < x || column >= x + 30) {
            EXPECT_EQ(pixel(column, 134), 0) << "column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrows, ShipBounds,
    testing::Values(BoundsCase{"Right", at(first_frame_ms, "down Right"), 170},
                    BoundsCase{"Left", at(first_frame_ms, "down Left"), 2},
                    BoundsCase{"KeypadRight", at(first_frame_ms, "down KP6"), 170},
                    BoundsCase{"Both", at(first_frame_ms, "down Left") + at(first_frame_ms, "down Right"), 50}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpeedCase {
    const char* name;
    std::string keys;
    int step_ms;  // -5 faster, +5 slower
    friend void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.name; }
};

class Speed : public testing::TestWithParam<SpeedCase> {};

// One speed key keeps acting in every frame until it hits its bound. The
// frame it was read in is the first to use the new delay; a space read much
// later shows where the frames start, through its tones.
TEST_P(Speed, OneKeyRepeatsInEveryFrameUpToItsBound)
{
    // The ship is parked at the left edge, where no falling box can meet it.
    const std::string keys = story_key + at(first_frame_ms, "down Left") + GetParam().keys;
    const bool faster = GetParam().step_ms < 0;
    const std::uint64_t space_ms = faster ? 10'000 : 700'000;

    // With "+" the delays run 15, 10, 5, 0, 0, ...; with "-" 25, 30, ...,
    // 2560, 2560, ... (each frame lasts its delay plus 30 ms).
    std::uint64_t start_ms = first_frame_ms;
    int delay_ms = 20;
    const int bound_ms = faster ? 0 : 2560;
    while (start_ms < space_ms) {
        if (delay_ms != bound_ms) {
            delay_ms += GetParam().step_ms;
        }
        start_ms += static_cast<std::uint64_t>(delay_ms) + 30;
    }
    EXPECT_EQ(start_ms, faster ? 10'015u : 702'135u);

    const host::RunResult result = test::run_game(keys + at(space_ms, "tap Space"), start_ms + 25);

    ExpectedTones expected(0);
    expected.fade();
    expected.fade();
    expected.start_jingle();
    expected.wait_ms(start_ms - expected.now_ms());
    expected.shot_tones();
    EXPECT_EQ(test::tone_calls(result.speaker_calls), expected.calls());
}

std::string shifted(std::uint64_t ms, const char* key)
{
    return at(ms, "down LShift") + at(ms, std::string("tap ") + key) + at(ms, "up LShift");
}

INSTANTIATE_TEST_SUITE_P(Keys, Speed,
                         testing::Values(SpeedCase{"Plus", shifted(first_frame_ms, "Equals"), -5},
                                         SpeedCase{"Equals", at(first_frame_ms, "tap Equals"), -5},
                                         SpeedCase{"KeypadPlus", at(first_frame_ms, "tap KPPlus"), -5},
                                         SpeedCase{"Minus", at(first_frame_ms, "tap Minus"), 5},
                                         SpeedCase{"Underscore", shifted(first_frame_ms, "Minus"), 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first small box drifts along the top to column 86 (41 frames), then
// falls two rows a frame there. Its colour and its later columns depend on
// the clock; this first course does not.
TEST(Boxes, AShotBoxScoresAndTheScoreReadoutIsRedrawn)
{
    // Eleven steps right put the shot column, x + 15, at 87. The shot fired
    // in frame 45 climbs into the falling box in frame 68.
    const std::string keys = story_key + at(frame_start_ms(0), "down Right") + at(frame_start_ms(10) + 25, "up Right") +
                             at(frame_start_ms(45), "tap Space");
    const std::uint64_t hit_ms = frame_start_ms(68) + 20;
    const host::RunResult result = test::run_game(keys, hit_ms + 150 + 25);

    const auto calls = test::tone_calls(result.speaker_calls);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], test::ToneCall(hit_ms * 1000, 220));
    EXPECT_EQ(calls.back(), test::ToneCall((hit_ms + 150) * 1000, 0));
    EXPECT_EQ(score, 10);
    EXPECT_EQ(hit, 0);
    EXPECT_TRUE(test::shows_exactly("10", 270, 5, 90, 268, 5, 45, 10));
    EXPECT_TRUE(test::shows_exactly("Score = ", 210, 5, 60, 210, 5, 57, 8));
}

TEST(Boxes, ACrashDamagesTheShipAndTheDamageReadoutIsRedrawn)
{
    // At x 60 the ship spans 60..89, so the box at 86..89 lies wholly over it
    // and meets its row in frame 104.
    const std::string keys = story_key + at(frame_start_ms(0), "down Right") + at(frame_start_ms(4) + 25, "up Right");
    const std::uint64_t crash_ms = frame_start_ms(104);
    const host::RunResult result = test::run_game(keys, crash_ms + 150 + 25);

    const auto calls = test::tone_calls(result.speaker_calls);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], test::ToneCall(crash_ms * 1000, 100));
    EXPECT_EQ(calls.back(), test::ToneCall((crash_ms + 150) * 1000, 0));
    EXPECT_EQ(hit, 10);
    EXPECT_EQ(score, 0);
    EXPECT_TRUE(test::shows_exactly("10", 275, 25, 90, 273, 25, 45, 10));
    EXPECT_TRUE(test::shows_exactly("Damage = ", 210, 25, 60, 210, 25, 62, 8));
}

}  // namespace
