// A window run stopped from outside in the middle of a tone, a fade or the
// interlude, by a stop signal or by the window being closed, and the checks
// on how it ended: status 0, no signal, within a time limit, and its files
// whole up to the instant it stopped (tests/faults/stop_checks.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/faults/process.h"
#include "tests/faults/stop_checks.h"
#include "tests/faults/virtual_display.h"

namespace faults {

// The window on display, run in directory, the speaker on SDL's silent
// driver.
Launch window_on(const VirtualDisplay& display, const std::filesystem::path& directory,
                 std::vector<std::string> arguments);

// A window test: its own X server for the whole suite, a directory per
// case.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The window on the test's display, the speaker on SDL's silent driver.
    Launch window(std::vector<std::string> arguments) const;

    // Plays the stop script, stops it at the moment, and checks the end;
    // the run must end within limit_ms of the stop.
    void expect_stop_ends_well(Stop stop, Moment moment, int limit_ms) const;

    static std::unique_ptr<VirtualDisplay> display;
    test::TempDir dir;
};

class StopInTheMiddle : public WindowTest, public ::testing::WithParamInterface<std::tuple<Stop, Moment>> {};

std::string stop_case_name(const ::testing::TestParamInfo<std::tuple<Stop, Moment>>& info);

inline auto every_stop()
{
    return ::testing::Combine(
        ::testing::Values(Stop::sigint, Stop::sigterm, Stop::sighup, Stop::sigquit, Stop::window_closed),
        ::testing::Values(Moment::tone, Moment::fade, Moment::interlude));
}

}  // namespace faults
