// A window run stopped from outside in the middle of a tone, a fade or the
// interlude, by SIGINT, by SIGTERM or by the window being closed, and the
// checks on how it ended: status 0, no signal, within a time limit, and
// what it writes at its end (the speaker log, the WAV) whole up to the
// instant it stopped, the same as a headless run of the same script wrote
// up to there; its journal closed, so that a replay of it plays the same.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/faults/process.h"
#include "tests/faults/virtual_display.h"

namespace faults {

// The story is left at 300 ms; the text screen fades out and mode 13h fades
// in until the start jingle at 1140 ms; its first 33 tones play back to
// back until 2955 ms. The "t", typed during the fade, is read in the first
// frame and ends the phase: the fanfare, then the interlude from 7841 to
// 14597 ms.
inline constexpr const char* stop_script = "300 tap Space\n400 tap T\n";

enum class Stop { sigint, sigterm, window_closed };
enum class Moment { tone, fade, interlude };

// As the cases are named: "sigint", "interlude".
void PrintTo(Stop stop, std::ostream* out);
void PrintTo(Moment moment, std::ostream* out);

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
    return ::testing::Combine(::testing::Values(Stop::sigint, Stop::sigterm, Stop::window_closed),
                              ::testing::Values(Moment::tone, Moment::fade, Moment::interlude));
}

}  // namespace faults
