// The window's X server failing it: a window resized to a line or a
// pixel. Each case has an X server of its own, since some leave it changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

constexpr auto window_deadline = std::chrono::seconds(60);  // to start, on a loaded machine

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
