// The window on the full screen, with a window manager or without one (a
// bare X server, where SDL's full screen asks a manager that is not there).
#pragma once

#include <SDL.h>

namespace host {

class WindowFullscreen {
public:
    // Enters or leaves the full screen; returns whether the window is now
    // on it. Leaving restores the window's place and size.
    bool toggle(SDL_Window* window);
    bool on() const { return on_; }

private:
    bool on_ = false;
    bool by_window_manager_ = false;  // how the full screen was entered
    SDL_Rect windowed_{};             // the window's place before it
};

}  // namespace host
