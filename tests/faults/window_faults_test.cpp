// The window front end under faults from outside: no audio device, no
// display, and a stop in the middle of a tone, a fade or the interlude
// (tests/faults/window_stop.h). A stopped run must end promptly here; the
// 100 ms it should end within is measured apart, by faults_stop_timing, until
// the window's shutdown is quick enough for that to hold on a loaded
// machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/window_stop.h"

namespace {

using faults::Finished;
using faults::Launch;
using test::TempDir;

// Promptly, on any machine; the sanitizers' own work at exit, LeakSanitizer's
// scan above all, takes most of a second.
constexpr int prompt_end_ms = QUADROVEX_SANITIZED ? 3000 : 1000;

using WindowFaults = faults::WindowTest;
using StopInTheMiddleOfARun = faults::StopInTheMiddle;

TEST_F(WindowFaults, WithoutAnAudioDeviceTheGamePlaysSilentlyWithOneWarning)
{
    test::write_file(dir / "keys.txt", "300 tap Space\n400 tap Q\n");
    Launch launch = window({"--clock", "0", "--keys", "keys.txt", "--tones", "tones.txt"});
    launch.set_environment[1] = "SDL_AUDIODRIVER=nonexistent";

    const Finished run = faults::run(launch);

    EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_output, "Score = [ 0 ], Your Damage = [ 0 ]\n");
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1) << run.standard_error;
    EXPECT_NE(run.standard_error.find("audio"), std::string::npos) << run.standard_error;
    EXPECT_FALSE(test::read_file(dir / "tones.txt").empty()) << "the game played no tones";
}

TEST_P(StopInTheMiddleOfARun, EndsPromptlyWithItsFilesWholeUpToThere)
{
    expect_stop_ends_well(std::get<0>(GetParam()), std::get<1>(GetParam()), prompt_end_ms);
}

INSTANTIATE_TEST_SUITE_P(Stops, StopInTheMiddleOfARun, faults::every_stop(), faults::stop_case_name);

// At the story screen the program waits for a key and nothing else is due
// for ten minutes, so the window sleeps until an event comes: a stop signal
// must be one. The shift pressed at 1 s types nothing; the dump taken
// just before it shows the story waiting.
TEST_F(WindowFaults, AStopSignalEndsAWaitForAKey)
{
    test::write_file(dir / "keys.txt", "1000 down LShift\n600000 up LShift\n");
    faults::Process process(window({"--clock", "0", "--keys", "keys.txt", "--textscreen", "1000:story.txt"}));
    const faults::WallClock::time_point give_up = faults::WallClock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir / "story.txt")) {
        ASSERT_LT(faults::WallClock::now(), give_up)
            << "the story screen was never dumped at 1000 ms: " << test::read_file(dir / "stderr.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!process.blocked_in_poll()) {
        ASSERT_LT(faults::WallClock::now(), give_up) << "the window never went to sleep on the story screen";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const faults::WallClock::time_point stopped_at = faults::WallClock::now();
    process.send(SIGTERM);
    const std::optional<faults::Ended> end = process.wait_for(std::chrono::milliseconds(10'000));
    ASSERT_TRUE(end) << "still running 10 s after the signal";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(end->at - stopped_at);
    EXPECT_LE(took.count(), prompt_end_ms) << "took " << took.count() << " ms to end";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    EXPECT_EQ(end->exit_status, 0) << test::read_file(dir / "stderr.txt");
}

// Without a display the window cannot open: the message says how to run
// without one, and nothing is written.
struct NoDisplay {
    const char* label;
    std::vector<std::string> set_environment;
    friend void PrintTo(const NoDisplay& c, std::ostream* out) { *out << c.label; }
};

class WithoutADisplay : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(WithoutADisplay, TheRunPointsToHeadlessAndWritesNothing)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", faults::stop_script);
    Launch launch = faults::launch_in(dir.path(), {"--clock", "0", "--keys", "keys.txt", "--tones", "tones.txt"});
    launch.set_environment = GetParam().set_environment;
    launch.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const Finished run = faults::run(launch);

    EXPECT_EQ(run.end.exit_status, 1) << run.standard_error;
    // Libraries SDL tries on the way may add lines of their own; ours is
    // the one that names the program.
    const std::size_t ours = run.standard_error.find("quadrovex: ");
    ASSERT_NE(ours, std::string::npos) << run.standard_error;
    EXPECT_EQ(run.standard_error.find("quadrovex: ", ours + 1), std::string::npos) << run.standard_error;
    EXPECT_NE(run.standard_error.find("--headless", ours), std::string::npos) << run.standard_error;
    EXPECT_FALSE(std::filesystem::exists(dir / "tones.txt"));
}

INSTANTIATE_TEST_SUITE_P(Displays, WithoutADisplay,
                         ::testing::Values(NoDisplay{"none_named", {}},
                                           NoDisplay{"one_no_server_runs", {"DISPLAY=:4093"}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
