// The command line of quadrovex: which front end, and the run's options.
#pragma once

#include <ostream>
#include <variant>

#include "host/headless/headless.h"

namespace host {

struct CommandLine {
    bool headless = false;
    int scale = 3;        // the window's size in multiples of 320 x 240
    HeadlessOptions run;  // keys, clock, --until and the files, for either front end
};

inline constexpr int status_bad_options = 2;

// Parses the arguments and reads the key script. Returns the command line,
// or the exit status when there is nothing to run: 0 after --help or
// --version (printed on out), status_bad_options after an error (reported
// on err). with_window: whether this build has the window front end.
std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv, bool with_window,
                                                  std::ostream& out, std::ostream& err);

}  // namespace host
