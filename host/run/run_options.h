// What a run is asked to do, the same for every front end: where its keys,
// clock and program arguments come from (the command line, or a journal to
// replay), where it is cut, which files it writes, and what only a front
// end can give it: how a picture becomes a file, where the program's
// standard output is echoed, and a recorder of the run (its video).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/media/image.h"
#include "host/run/journal.h"
#include "host/run/key_script.h"
#include "host/run/run_recorder.h"

namespace host {

struct RunResult;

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

// Writes a picture of the screen to path (a PNG file natively; the page
// publishes it), throwing std::runtime_error naming path when it cannot.
using PictureWriter = std::function<void(const std::string& path, const Image& picture)>;

struct RunOptions {
    std::vector<KeyEvent> keys;          // parsed --keys script
    std::uint32_t clock_s = 0;           // calendar time at power-on
    std::vector<std::string> arguments;  // the program's command line after its name; a replay's are its journal's
    std::uint64_t until_ms = 3'600'000;
    std::optional<Replay> replay;  // --replay; keys stay empty
    // --take-over: a replay hands the game to the player at this instant, or
    // at its recorded stop when that comes first (when_end: there).
    std::optional<std::uint64_t> take_over_ms;
    // --load: a saved game to go on from, paused at its end; the clock and
    // the arguments are its own, and no keys are given.
    std::optional<Replay> load;
    std::string record_path;  // --record: the journal of this run; empty: none
    std::string tones_path;   // empty: not written
    std::string wav_path;
    std::string stats_path;                                           // --stats: the run's real-time figures
    std::vector<Dump> snapshots;                                      // pictures, through write_picture
    std::vector<Dump> vram;                                           // 64000 bytes of screen + 768 of DAC
    std::vector<Dump> textscreens;                                    // UTF-8 text
    PictureWriter write_picture;                                      // needed when snapshots are asked for
    std::function<void(std::string_view text)> standard_output_echo;  // also given the output as it comes
    RecorderMaker make_recorder;                                      // empty: nothing recorded
    // The program called exit: the run was finished as the process ends,
    // with this result, which the front end reports here.
    std::function<void(const RunResult& result)> ended_by_exit;
};

// A DOS program: its loader-and-main, returning the exit code.
using Program = std::function<int()>;

}  // namespace host
