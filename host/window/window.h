// The SDL2 window front end: the program in a window, paced against the
// wall clock, its speaker on the audio device, the host keyboard and game
// controllers read as a PC keyboard. The only part of the system that sees
// SDL.
#pragma once

#include <string>

#include "host/run/run.h"
#include "host/window/settings.h"

namespace host {

// How the program names itself in the window.
struct WindowNames {
    std::string program;  // its messages and its screenshots' names begin with it
    std::string title;    // the window's title, before what the window adds ("replay", "paused", ...)
    std::string desktop;  // the window's class (X11) and application id (Wayland): its desktop entry's name
};

struct WindowOptions {
    WindowNames names;
    RunOptions run;     // keys or replay, clock, --until, the files and the journal, as for a headless run
    Settings settings;  // this run's: the saved settings under the command line's
    bool square_pixels = false;
    bool integer_scaling = false;
    bool area_scaling = false;   // mode 13h by area too
    SettingsFile settings_file;  // where the player's changes are saved; an empty path: nowhere
    Settings saved;              // what that file holds
};

// Runs the program once from power-on in a window. Throws
// std::runtime_error when no window can be opened (the message points to
// --headless); outputs that cannot be written are listed in the result.
RunResult run_window(const WindowOptions& options, const Program& program);

}  // namespace host
