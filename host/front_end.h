// Which front end runs a command line, and in which program. The window's
// libraries (SDL, X, the sound server's) are loaded only by a process that
// shows a window: the program one starts (quadrovex) has the headless front
// end alone and links none of them; a window run is handed to its window
// program (quadrovex-window: beside it in a build tree, in libexec once
// installed), which takes over the process with the same arguments and has
// both front ends. So there is one process and one virtual PC either way.
#pragma once

#include <string>

namespace host {

// Whether a command line may ask for a window: no argument is --headless,
// --help, -h or --version. The parser takes none of those as the value of
// another option, so only the program that has the window need parse the
// rest; a command line that is bad, or asks for headless some other way,
// is its to answer.
bool may_ask_for_window(int argc, const char* const* argv);

// Replaces this process with the window program `name`, looked for beside
// this program's executable, then in `installed_folder` (relative to that
// executable's folder), with the same arguments. Returns only when there is
// none to run, with the reason.
std::string exec_window_program(char** argv, const std::string& name, const std::string& installed_folder);

}  // namespace host
