// Whole games played by the autopilot, then replayed from the key script it
// wrote down through the headless runner: the replay must be the same game,
// and its end is checked on the report, the text screen and the tones.
#include "tests/game/autopilot.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/bugs.h"
#include "game/quadrovex.h"
#include "platform/machine.h"
#include "tests/game/game_support.h"

namespace {

using test::Autopilot;

constexpr std::uint32_t clock_s = 1'000'000'000;

struct Played {
    std::string script;
    std::string output;
    std::vector<test::ToneCall> tones;
    std::uint64_t t_pressed_ms = 0;
};

Played play(Autopilot pilot)
{
    pc::machine().power_on(pilot, clock_s);
    EXPECT_EQ(game::run_program(), 0);
    return {pilot.script, pilot.output, test::tone_calls(pc::machine().speaker.calls), pilot.t_pressed_ms};
}

// The replay through the headless runner is the same game.
host::RunResult replay(const Played& played)
{
    host::RunResult result = test::run_game(played.script, 3'600'000, clock_s);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output, played.output);
    EXPECT_EQ(test::tone_calls(result.speaker_calls), played.tones);
    return result;
}

std::size_t count_tones(const std::vector<test::ToneCall>& tones, int hz)
{
    return static_cast<std::size_t>(
        std::count_if(tones.begin(), tones.end(), [hz](const test::ToneCall& call) { return call.second == hz; }));
}

TEST(Autopilot, FourCrashesEndTheGame)
{
    const Played played = play(Autopilot(Autopilot::Aim::crash, 600'000));
    EXPECT_EQ(played.output, "Score = [ 0 ], Your Damage = [ 40 ]\n");
    EXPECT_EQ(count_tones(played.tones, 100), 4u);  // the small box's crash
    replay(played);
    EXPECT_EQ(hit, 40);
    EXPECT_EQ(test::text_row(0).substr(0, 35), "Score = [ 0 ], Your Damage = [ 40 ]");
}

// "t" at 40 points: the interlude, then the second phase, which the same
// "t", still the last key read, ends in its first frame. The report gives
// the first phase's 40.
TEST(Autopilot, ATAtFortyPointsEndsBothPhases)
{
    const Played played = play(Autopilot(Autopilot::Aim::score, 600'000, 40));
    ASSERT_GT(played.t_pressed_ms, 0u);
    const std::string damage = played.output.substr(played.output.find("Damage"));
    EXPECT_EQ(played.output, "Score = [ 40 ], Your " + damage);
    replay(played);

    test::ExpectedTones fanfare(0);
    fanfare.fanfare();
    const std::size_t start = test::find_tones(played.tones, test::tone_pattern(fanfare));
    ASSERT_LT(start, played.tones.size());
    const std::uint64_t fanfare_ms = played.tones[start].first / 1000;
    EXPECT_GE(fanfare_ms, played.t_pressed_ms);

    test::ExpectedTones rest(fanfare_ms);
    rest.fanfare();
    rest.fade();
    rest.fade();
    rest.wait_ms(5060);
    rest.fade();
    rest.fade();
    rest.start_jingle();
    rest.wait_ms(20);  // the rest of the frame: its delay, at the second phase's pace
    rest.fanfare();    // the second phase's first frame
    rest.wait_ms(20);
    rest.fade();
    rest.fade();
    rest.closing_tones();
    EXPECT_EQ(std::vector(played.tones.begin() + static_cast<long>(start), played.tones.end()), rest.calls());

    // Cut inside the interlude's wait: "Phase ][" alone on the screen.
    const std::uint64_t interlude_ms = fanfare_ms + 3152 + 420 + 420 + 2000;
    const host::RunResult cut = test::run_game(played.script, interlude_ms, clock_s);
    EXPECT_EQ(cut.exit_status, 3);
    EXPECT_TRUE(test::shows_exactly("Phase ][", 75, 130, 43, 0, 0, 319, 200));
    EXPECT_EQ(score, -10);
}

TEST(Autopilot, ASecondPhaseWonPrintsTheWinLineAndTheFirstPhasesScore)
{
    const Played played = play(Autopilot(Autopilot::Aim::score, 3'600'000));
    ASSERT_EQ(played.output.rfind("Score = [ ", 0), 0u) << played.output;
    replay(played);
    EXPECT_GT(score, 295);
    EXPECT_LT(hit, 40);
    EXPECT_EQ(test::text_row(0).substr(0, 34), "You win!! You beat the boxes. heh.");
    EXPECT_EQ(test::text_attribute(0, 0) & 0x0F, 14);
    const std::string report = test::text_row(1);
    EXPECT_EQ(report.substr(0, report.find(']') + 1), "Score = [ 300 ]");
}

}  // namespace
