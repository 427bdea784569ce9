// Helpers for the game's tests: the tones a run should log, whole runs
// through the headless runner, and reading the screens the machine was left
// with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "platform/speaker.h"

namespace test {

// One logged speaker call: virtual microseconds and hz (0 for nosound).
using ToneCall = std::pair<std::uint64_t, int>;

std::vector<ToneCall> tone_calls(const std::vector<pc::SpeakerCall>& calls);

// A tone of the game's: hz, how long it sounds, the pause after it.
struct Tone {
    int hz;
    std::uint64_t length_ms;
    std::uint64_t pause_ms;
};

// The speaker log a sequence of waits and tones should leave, built on a
// clock of its own.
class ExpectedTones {
public:
    explicit ExpectedTones(std::uint64_t start_ms) : now_us_(start_ms * 1000) {}

    void wait_ms(std::uint64_t ms) { now_us_ += ms * 1000; }
    // sound (logged from 19 Hz up), delay, nosound, then the pause.
    void tone(int hz, std::uint64_t length_ms, std::uint64_t pause_ms = 0);

    void start_jingle();
    void shot_tones();
    void level_tones();
    void weapons_tones();
    void fanfare();
    void closing_tones();
    void fade() { wait_ms(420); }

    std::uint64_t now_ms() const { return now_us_ / 1000; }
    const std::vector<ToneCall>& calls() const { return calls_; }

private:
    void play(std::span<const Tone> tones);

    std::uint64_t now_us_;
    std::vector<ToneCall> calls_;
};

// The story's key at 0 ms: its fade-out, the mode switch, the fade-in and
// the start jingle come before the first frame.
inline constexpr std::uint64_t first_frame_ms = 840 + 33 * 55 + 5 * 350;
inline constexpr std::uint64_t frame_ms = 50;  // phase 1 at the start speed

// Runs the program from power-on with a key script (its parse must succeed).
host::RunResult run_game(std::string_view script, std::uint64_t until_ms = 3'600'000,
                         std::uint32_t clock_s = 1'000'000'000);

// What the machine was left with.
std::uint8_t pixel(int x, int y);
std::string text_row(int row);  // 80 characters
std::uint8_t text_attribute(int row, int column);

// True when the block of the readout at (bar_x, bar_y), bar_width + 1 by
// bar_height, shows exactly `text` in ROM glyphs at (text_x, text_y) in
// `colour` on colour 0.
bool shows_exactly(std::string_view text, int text_x, int text_y, std::uint8_t colour, int bar_x, int bar_y,
                   int bar_width, int bar_height);

// The first index at which `pattern` (hz values, 0 for nosound) runs in the
// log, from `from`; calls.size() when it does not.
std::size_t find_tones(const std::vector<ToneCall>& calls, const std::vector<int>& pattern, std::size_t from = 0);

// The hz of a whole sequence, in log order (nosound as 0, silent tones
// leave only their 0).
std::vector<int> tone_pattern(const ExpectedTones& expected);

}  // namespace test
