// The SDL2 window front end: the program in a window, paced against the
// wall clock, its speaker on the audio device, the host keyboard read as a
// PC keyboard. The only part of the system that sees SDL.
#pragma once

#include <string>

#include "host/headless/headless.h"

namespace host {

struct WindowOptions {
    HeadlessOptions run;  // keys, clock, --until and the files, as for a headless run
    int scale = 3;        // the window starts at scale x (320 x 240)
};

struct WindowResult {
    int exit_status = 0;  // 0 main returned or the window closed, 3 cut by --until
    std::string message;  // why the run was cut or stopped (empty when main returned)
};

// Runs the program once from power-on in a window. Throws
// std::runtime_error when no window can be opened (the message points to
// --headless) or an output file cannot be written.
WindowResult run_window(const WindowOptions& options, Program program);

}  // namespace host
