// What a finished soak game must show: status 0 or 3, the report line when
// main returned, a cut named on standard error, a speaker log in time
// order, the files asked for at the end well formed, a journal closed by
// the run's end, and nothing from a sanitizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/soak/random_game.h"

namespace soak {

// How the process ended: its exit status, or the signal that ended it.
struct ProcessEnd {
    int exit_status = -1;  // -1 when a signal ended it
    int signal = 0;
};

enum class Ending { returned, cut_until, cut_input_ended, cut_no_progress, failed };

struct GameVerdict {
    Ending ending = Ending::failed;
    std::uint64_t last_tone_us = 0;     // the speaker log's last instant
    std::vector<std::string> problems;  // empty: the game passed
};

// Checks the run's files in directory: stdout.txt, stderr.txt and those
// that run_arguments named.
GameVerdict check_game(const RandomGame& game, const std::string& directory, ProcessEnd end);

}  // namespace soak
