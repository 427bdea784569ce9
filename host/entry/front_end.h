// Which front end runs a command line, and in which executable. The
// window's libraries (SDL, X, the sound server's) are loaded only by a
// process that shows a window: a program's own executable (NAME) has the
// headless front end alone and links none of them; a window run is handed to
// the program's window executable (NAME-window: beside it in a build tree,
// in ../libexec/NAME/ from its folder once installed), which takes over the
// process with the same arguments and has both front ends. So there is one
// process and one virtual PC either way. Only the window executable's main
// (window_main.cpp) gives the entry the window front end.
#pragma once

#include <string>
#include <string_view>

#include "host/entry/entry.h"
#include "host/run/run.h"

namespace host {

struct WindowOptions;

// The window front end, host::run_window (host/window/window.h).
using WindowFrontEnd = RunResult (*)(const WindowOptions& options, const Program& program);

// run_entry, in the executable that shows the window itself: window is the
// window front end; nullptr in the program's own executable, which hands a
// window run to the window executable.
int run_entry(const ProgramInfo& program, int argc, char** argv, WindowFrontEnd window);

// Whether a command line may ask for a window: no argument is --headless,
// --help, -h or --version. The parser takes none of those as the value of
// another option, so only the executable that has the window need parse the
// rest; a command line that is bad, or asks for headless some other way,
// is its to answer.
bool may_ask_for_window(int argc, const char* const* argv);

// Replaces this process with the window executable of the program called
// program_name, PROGRAM_NAME-window, looked for beside this process's
// executable, then in ../libexec/PROGRAM_NAME/ from that executable's
// folder, with the same arguments. Returns only when there is none to run,
// with the reason.
std::string exec_window_program(char** argv, std::string_view program_name);

}  // namespace host
