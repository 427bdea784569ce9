/*
 * Plays a scripted run in a window on the suite's one Xvfb, stops it at a given moment and checks
 * how it ended. SetUpTestSuite starts the server before the cases and TearDownTestSuite ends it;
 * SetUp turns a missing server into a skip or a failure, so window() can dereference display. The
 * stop is timed by a file the run itself writes, and the other output files are examined only once
 * the process has ended.
 */
#include "tests/faults/window_stop.h"

#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/outside_tools.h"

namespace faults {

std::unique_ptr<VirtualDisplay> WindowTest::display;

void WindowTest::SetUpTestSuite()
{
    display = VirtualDisplay::start();
}

void WindowTest::TearDownTestSuite()
{
    display.reset();
}

void WindowTest::SetUp()
{
    if (!display) {
        if (!test::on_path("Xvfb")) {
            SKIP_WITHOUT_TOOL("Xvfb is not installed: the window cannot be tested here");
        }
        GTEST_FAIL() << "Xvfb is installed but did not start";
    }
    test::write_file(dir / "keys.txt", stop_script);
}

Launch window_on(const VirtualDisplay& display, const std::filesystem::path& directory,
                 std::vector<std::string> arguments)
{
    Launch launch = launch_in(directory, std::move(arguments));
    // The order counts: a test replaces element 1 to name another audio driver.
    launch.set_environment = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy"};
    launch.unset_environment = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    return launch;
}

Launch WindowTest::window(std::vector<std::string> arguments) const
{
    return window_on(*display, dir.path(), std::move(arguments));
}

void WindowTest::expect_stop_ends_well(Stop stop, Moment moment, int limit_ms) const
{
    const MomentSpan span = span_of(moment);

    // The text-screen dump appears when the window's clock, paced against
    // the wall, reaches the moment.
    const std::string mark = std::to_string(span.stop_at_ms) + ":mark.txt";
    Process process(window({"--clock", "0", "--keys", "keys.txt", "--tones", "tones.txt", "--wav", "sound.wav",
                            "--record", "journal.qvxj", "--textscreen", mark}));
    const WallClock::time_point give_up = WallClock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir / "mark.txt")) {
        ASSERT_LT(WallClock::now(), give_up)
            << "the run never reached " << span.stop_at_ms << " ms: " << test::read_file(dir / "stderr.txt");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    // Taken before the stop is sent, so for a closed window the time also covers opening the
    // connection and finding the window.
    const WallClock::time_point stopped_at = WallClock::now();
    if (stop == Stop::window_closed) {
        ASSERT_TRUE(display->close_window("Quadrovex")) << "no window titled Quadrovex";
    } else {
        process.send(signal_of(stop));
    }
    // Ten seconds only bounds a hang; limit_ms is checked below with EXPECT, so a late end still
    // has its status and files checked.
    const std::optional<Ended> end = process.wait_for(std::chrono::milliseconds(10'000));
    ASSERT_TRUE(end) << "still running 10 s after the stop";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(end->at - stopped_at);
    ::testing::Test::RecordProperty("stop_to_end_ms", static_cast<int>(took.count()));
    EXPECT_LE(took.count(), limit_ms) << "took " << took.count() << " ms to end";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    EXPECT_EQ(end->exit_status, 0) << test::read_file(dir / "stderr.txt");

    expect_whole_up_to_the_stop(dir.path(), moment, 0);
}

std::string stop_case_name(const ::testing::TestParamInfo<std::tuple<Stop, Moment>>& info)
{
    // GoogleTest allows only letters, digits and underscores here, and each name must be unique in
    // the suite, hence the underscores and both parameters.
    std::ostringstream name;
    PrintTo(std::get<0>(info.param), &name);
    name << "_during_the_";
    PrintTo(std::get<1>(info.param), &name);
    return name.str();
}

}  // namespace faults
