// The headless runner: the program on the virtual PC with no window and no
// audio device, virtual time as fast as the machine runs. The command-line
// contract lives in docs/headless.md; this is the same runner as a library,
// for the command line and for tests that run whole games in one process.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/headless/key_script.h"
#include "host/journal/journal.h"
#include "host/video/video_options.h"
#include "platform/speaker.h"

namespace host {

inline constexpr std::uint64_t when_end = UINT64_MAX;  // the moment the run ends
inline constexpr std::uint64_t never_us = UINT64_MAX;  // an instant no clock reaches

// Milliseconds to microseconds, a time too far to count standing for never.
constexpr std::uint64_t us_from_ms(std::uint64_t ms)
{
    return ms > never_us / 1000 ? never_us : ms * 1000;
}

struct Dump {
    std::uint64_t when_ms = when_end;
    std::string path;
};

// A recorded run to play again, in place of the keys and the clock.
struct Replay {
    std::string path;  // names the journal in messages
    Journal journal;
};

struct HeadlessOptions {
    std::vector<KeyEvent> keys;  // parsed --keys script
    std::uint32_t clock_s = 0;   // calendar time at power-on
    std::uint64_t until_ms = 3'600'000;
    std::optional<Replay> replay;  // --replay; keys stay empty
    std::string record_path;       // --record: the journal of this run; empty: none
    std::string tones_path;        // empty: not written
    std::string wav_path;
    std::vector<Dump> snapshots;                   // PNG
    std::vector<Dump> vram;                        // 64000 bytes of screen + 768 of DAC
    std::vector<Dump> textscreens;                 // UTF-8 text
    VideoOptions video;                            // --video, --video-size and its progress bar
    std::ostream* standard_output_echo = nullptr;  // also written here as it comes, flushed
};

struct HeadlessResult {
    // 0 main returned, 3 cut; a replay ends with the status of the stop it
    // recorded, and with 3 when it leaves the recorded course.
    int exit_status = 0;
    std::string standard_output;  // what the program wrote to its stdout
    std::string message;          // why the run was cut (empty otherwise)
    std::uint64_t end_us = 0;     // the virtual clock at the end
    std::vector<pc::SpeakerCall> speaker_calls;
};

// A DOS program: its loader-and-main, returning the exit code.
using Program = int (*)();

// Runs the program once from power-on. Output files are written as asked,
// the journal as the run goes; a file that cannot be written throws
// std::runtime_error naming it. The machine is left as the run ended, for
// callers that inspect it.
HeadlessResult run_headless(const HeadlessOptions& options, Program program);

}  // namespace host
