// A run of the stop script stopped from outside in the middle of a tone, a
// fade or the interlude, and the checks on what it wrote by its end: the
// speaker log and the WAV whole up to the instant it stopped, the same as
// a headless run of the same script wrote up to there; its journal closed,
// so that a replay of it ends as the run did and logs the same tones.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace faults {

// The story is left at 300 ms; the text screen fades out and mode 13h fades
// in until the start jingle at 1140 ms; its first 33 tones play back to
// back until 2955 ms. The "t", typed during the fade, is read in the first
// frame and ends the phase: the fanfare, then the interlude from 7841 to
// 14597 ms.
inline constexpr const char* stop_script = "300 tap Space\n400 tap T\n";

enum class Stop { sigint, sigterm, sighup, sigquit, window_closed };
enum class Moment { tone, fade, interlude };

// As the cases are named: "sighup", "interlude".
void PrintTo(Stop stop, std::ostream* out);
void PrintTo(Moment moment, std::ostream* out);
int signal_of(Stop stop);  // 0 for the window closed

struct MomentSpan {
    const char* label;
    int stop_at_ms;                // when the stop is sent, on the virtual clock
    std::uint64_t from_us, to_us;  // the span the stop must land in
};
MomentSpan span_of(Moment moment);

// The files of a stopped run in dir, as the run was asked for them with
// "--tones tones.txt --wav sound.wav --record journal.qvxj": checks them
// against the headless run of the script, and that the replay of the
// journal ends with replay_status. Returns the instant of the stop, as the
// WAV's length tells it.
std::uint64_t expect_whole_up_to_the_stop(const std::filesystem::path& dir, Moment moment, int replay_status);
// The same checks for a stop at any instant.
std::uint64_t expect_as_headless_up_to_the_stop(const std::filesystem::path& dir, int replay_status);

}  // namespace faults
