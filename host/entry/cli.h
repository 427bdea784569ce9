// The command line of a program on the virtual PC: which front end, the
// run's options, and the program's own arguments. CLI11 reads its syntax;
// the run's rules are the run-options resolver's (host/run), and the
// window and the video declare their own options.
#pragma once

#include <ostream>
#include <string>
#include <variant>

#include "host/entry/entry.h"
#include "host/run/run_options.h"
#include "host/video/video_options.h"
#ifdef QUADROVEX_WITH_WINDOW
#include "host/window/window_command_line.h"
#endif

namespace host {

struct CommandLine {
    bool headless = false;
    bool quiet = false;  // --quiet: no progress bar
#ifdef QUADROVEX_WITH_WINDOW
    WindowChoices window;
#endif
    RunOptions run;      // keys or replay, clock, the program's arguments, --until, the files and the journal
    VideoOptions video;  // --video, --video-size and the progress bar's length; made into run's recorder by the entry
};

inline constexpr int status_bad_options = 2;

// Parses the arguments of program's command line and resolves the run's
// options, reading the key script or the journal to replay (a bad one is
// reported as "FILE:LINE: reason"). A headless run says once on err that
// it ignores the window's options it was given.
// What is no option goes to the program, unless it takes no arguments;
// a replay gives the program its journal's and takes none from the command
// line. Returns the command line, or the exit status when there is nothing
// to run: 0 after --help or --version (printed on out), status_bad_options
// after an error (reported on err, after program's name). with_window:
// whether this build has the window front end; settings_file: the window's
// settings file, which a window run reads and no output may overwrite. An
// output that names an input or another output, however it is spelled, is
// an error.
std::variant<CommandLine, int> parse_command_line(const ProgramInfo& program, int argc, const char* const* argv,
                                                  bool with_window, std::ostream& out, std::ostream& err,
                                                  const std::string& settings_file = {});

}  // namespace host
