// The window's X server failing it: the window's connection killed, the
// window destroyed by another client, the server ending, a killed window
// manager's stale check window at --fullscreen, a window resized to a
// line or a pixel; and a desktop without a session bus. Each case has an X
// server of its own, since some end it or leave it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/window_stop.h"

namespace {

using faults::Finished;
using faults::Launch;
using faults::WallClock;

constexpr auto window_deadline = std::chrono::seconds(60);  // to start, or to reach a moment, on a loaded machine
constexpr auto end_deadline = std::chrono::milliseconds(10'000);

class XServerFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = faults::VirtualDisplay::start();
        if (!display) {
            GTEST_SKIP() << "no Xvfb: the window cannot be tested here";
        }
    }

    Launch window(std::vector<std::string> arguments) const
    {
        return faults::window_on(*display, dir.path(), std::move(arguments));
    }

    // Waits for the file the run writes at a moment of its own; false when
    // it never came.
    bool wait_for_file(const std::string& name) const
    {
        const WallClock::time_point give_up = WallClock::now() + window_deadline;
        while (!std::filesystem::exists(dir / name)) {
            if (WallClock::now() >= give_up) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool wait_for_window() const
    {
        const WallClock::time_point give_up = WallClock::now() + window_deadline;
        while (!display->shows_window("Quadrovex")) {
            if (WallClock::now() >= give_up) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // each look is a connection to the server
        }
        return true;
    }

    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> left;
        for (const std::string& name : faults::file_names(dir.path())) {
            if (name.ends_with(".tmp")) {
                left.push_back(name);
            }
        }
        return left;
    }

    std::unique_ptr<faults::VirtualDisplay> display;
    test::TempDir dir;
};

struct Loss {
    const char* label;
    std::function<bool(faults::VirtualDisplay&)> act;
    bool connection_lost;  // else the window alone is gone
    friend void PrintTo(const Loss& loss, std::ostream* out) { *out << loss.label; }
};

class WindowLost : public XServerFaults, public ::testing::WithParamInterface<Loss> {};

// The run ends as a stop at the loss: status 0, the reason on one line, every
// output written, the journal closed and replayable, no temporary file.
TEST_P(WindowLost, EndsTheRunAsAStopWithEveryOutputWritten)
{
    test::write_file(dir / "keys.txt", faults::stop_script);
    const faults::MomentSpan tone = faults::span_of(faults::Moment::tone);
    const std::string mark = std::to_string(tone.stop_at_ms) + ":mark.txt";
    faults::Process process(window({"--clock", "0", "--keys", "keys.txt", "--tones", "tones.txt", "--wav", "sound.wav",
                                    "--record", "journal.qvxj", "--stats", "stats.json", "--snapshot", "end:shot.png",
                                    "--video", "game.mkv", "--textscreen", mark}));
    ASSERT_TRUE(wait_for_file("mark.txt"))
        << "the run never reached " << tone.stop_at_ms << " ms: " << test::read_file(dir / "stderr.txt");

    ASSERT_TRUE(GetParam().act(*display)) << "no window titled Quadrovex";
    const std::optional<faults::Ended> end = process.wait_for(end_deadline);
    ASSERT_TRUE(end) << "still running 10 s after the window was lost";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    const std::string standard_error = test::read_file(dir / "stderr.txt");
    EXPECT_EQ(end->exit_status, 0) << standard_error;

    const std::string reason = GetParam().connection_lost
                                   ? "quadrovex: the connection to the X server " + display->name() + " was lost at "
                                   : std::string("quadrovex: another program destroyed the window at ");
    EXPECT_TRUE(standard_error.starts_with(reason) &&
                std::count(standard_error.begin(), standard_error.end(), '\n') == 1)
        << "wanted one line starting \"" << reason << "\", got: " << standard_error;
    for (const char* output : {"stats.json", "shot.png", "game.mkv"}) {
        EXPECT_GT(std::filesystem::file_size(dir / output), 0u) << output << " was not written";
    }
    EXPECT_TRUE(temporaries().empty()) << "left behind: " << temporaries().front();
    faults::expect_whole_up_to_the_stop(dir.path(), faults::Moment::tone, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, WindowLost,
    ::testing::Values(Loss{"its_connection_killed",
                           [](faults::VirtualDisplay& display) { return display.kill_client_of("Quadrovex"); }, true},
                      Loss{"destroyed_by_another_client",
                           [](faults::VirtualDisplay& display) { return display.destroy_window("Quadrovex"); }, false},
                      Loss{"the_server_ended",
                           [](faults::VirtualDisplay& display) {
                               display.end_server();
                               return true;
                           },
                           true}),
    [](const auto& info) { return std::string(info.param.label); });

// At the story screen the window sleeps until an event comes; the loss of
// its window must be one.
TEST_F(XServerFaults, TheWindowLostDuringAWaitForAKeyEndsTheRun)
{
    faults::Process process(window({"--clock", "0", "--record", "journal.qvxj"}));
    ASSERT_TRUE(wait_for_window()) << "no window came: " << test::read_file(dir / "stderr.txt");
    ASSERT_TRUE(display->destroy_window("Quadrovex")) << "no window titled Quadrovex";
    const std::optional<faults::Ended> end = process.wait_for(end_deadline);
    ASSERT_TRUE(end) << "still waiting for a key 10 s after its window was destroyed";
    EXPECT_EQ(end->exit_status, 0) << test::read_file(dir / "stderr.txt");
    const Finished replay = faults::run(faults::launch_in(dir.path(), {"--headless", "--replay", "journal.qvxj"}));
    EXPECT_EQ(replay.end.exit_status, 0) << "the journal does not replay: " << replay.standard_error;
}

// A window manager that was killed leaves the root naming its check window;
// asking that window whether it names itself is an X error, which must not
// end the game: the full screen is then made without a manager.
TEST_F(XServerFaults, AStaleWindowManagerCheckLeavesTheFullScreenWorking)
{
    display->leave_a_stale_window_manager_check();
    test::write_file(dir / "keys.txt", faults::quick_game);
    const Finished run = faults::run(window({"--clock", "0", "--keys", "keys.txt", "--fullscreen"}));
    EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_output, "Score = [ 0 ], Your Damage = [ 0 ]\n");
    EXPECT_EQ(run.standard_error, "");
}

using WithoutASessionBus = XServerFaults;

// Where the session has no D-Bus bus, the window starts none: libdbus left
// alone runs dbus-launch (here a stand-in that leaves a mark) along PATH.
TEST_F(WithoutASessionBus, TheWindowStartsNone)
{
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "runtime");
    test::write_file(dir / "bin" / "dbus-launch", "#!/bin/sh\ntouch \"" + dir.file("dbus-launch-ran") + "\"\nexit 1\n");
    std::filesystem::permissions(dir / "bin" / "dbus-launch", std::filesystem::perms::owner_all);
    Launch launch = window({"--clock", "0", "--until", "300"});
    const char* path = std::getenv("PATH");
    launch.set_environment.push_back("PATH=" + dir.file("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    launch.set_environment.push_back("XDG_RUNTIME_DIR=" + dir.file("runtime"));
    launch.unset_environment.push_back("DBUS_SESSION_BUS_ADDRESS");

    const Finished run = faults::run(launch);
    EXPECT_EQ(run.end.exit_status, 3) << run.standard_error;
    EXPECT_FALSE(std::filesystem::exists(dir / "dbus-launch-ran")) << "the window ran dbus-launch";
}

// Any size is drawn, whatever the screen shows: text (the story screen) and
// mode 13h (the game that follows).
struct TinySize {
    unsigned int width, height;
    friend void PrintTo(const TinySize& size, std::ostream* out) { *out << size.width << "x" << size.height; }
};

class TinyWindow : public XServerFaults, public ::testing::WithParamInterface<TinySize> {};

TEST_P(TinyWindow, DrawsTheGameToItsEnd)
{
    test::write_file(dir / "keys.txt", "1500 tap Space\n1600 tap Q\n");
    faults::Process process(window({"--clock", "0", "--keys", "keys.txt", "--record", "journal.qvxj"}));
    ASSERT_TRUE(wait_for_window()) << "no window came: " << test::read_file(dir / "stderr.txt");
    ASSERT_TRUE(display->resize_window("Quadrovex", GetParam().width, GetParam().height))
        << "the window was gone before it could be resized";
    const std::optional<faults::Ended> end = process.wait_for(std::chrono::milliseconds(60'000));
    ASSERT_TRUE(end) << "the game never ended";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    EXPECT_EQ(end->exit_status, 0) << test::read_file(dir / "stderr.txt");
    EXPECT_EQ(test::read_file(dir / "stdout.txt"), "Score = [ 0 ], Your Damage = [ 0 ]\n");
    EXPECT_TRUE(temporaries().empty()) << "left behind: " << temporaries().front();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyWindow, ::testing::Values(TinySize{1, 1}, TinySize{1, 300}, TinySize{400, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
