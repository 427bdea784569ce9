// The SDL2 window front end: the program in a window, paced against the
// wall clock, its speaker on the audio device, the host keyboard and game
// controllers read as a PC keyboard. The only part of the system that sees
// SDL.
#pragma once

#include <filesystem>
#include <string>

#include "host/headless/headless.h"
#include "host/window/settings.h"

namespace host {

struct WindowOptions {
    HeadlessOptions run;  // keys or replay, clock, --until, the files and the journal, as for a headless run
    Settings settings;    // this run's: the saved settings under the command line's
    bool square_pixels = false;
    bool integer_scaling = false;
    SettingsFile settings_file;  // where the player's changes are saved; an empty path: nowhere
    Settings saved;              // what that file holds
};

struct WindowResult {
    int exit_status = 0;  // 0 main returned or the window closed, 3 cut by --until (a replay: as recorded)
    std::string message;  // why the run was cut or stopped (empty when main returned)
};

// Runs the program once from power-on in a window. Throws
// std::runtime_error when no window can be opened (the message points to
// --headless) or an output file cannot be written.
WindowResult run_window(const WindowOptions& options, Program program);

}  // namespace host
