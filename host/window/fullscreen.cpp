#include "host/window/fullscreen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <optional>

#include "host/window/x_faults.h"

namespace host {

namespace {

// Whether a window manager looks after the display's windows (EWMH's
// check: the root names a window that names itself). Only X11 can be
// without one; there SDL's full screen asks the window manager, and with
// none the request goes unanswered.
bool has_window_manager(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    ::Display* display = info.info.x11.display;
    const ExpectedXErrors stale_check_window(window);  // a manager that has gone leaves its window named
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    const auto named_window = [&](Window on) -> std::optional<Window> {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        const int status =
            XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data);
        std::optional<Window> named;
        if (status == Success && type == XA_WINDOW && format == 32 && items == 1) {
            named = *reinterpret_cast<Window*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return named;
    };
    const std::optional<Window> manager = named_window(DefaultRootWindow(display));
    return manager && named_window(*manager) == manager;
}

}  // namespace

// With a window manager, SDL's full screen (the manager makes the window
// cover the screen); without one, the window itself is made to cover the
// screen, borderless. Leaving puts the window back where it was, at the size
// it had.
bool WindowFullscreen::toggle(SDL_Window* window)
{
    if (!on_) {
        SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
        by_window_manager_ = has_window_manager(window);
        SDL_Rect screen{};
        if (by_window_manager_) {
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) == 0) {
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, screen.x, screen.y);
            SDL_SetWindowSize(window, screen.w, screen.h);
        } else {
            return false;
        }
        on_ = true;
    } else {
        if (by_window_manager_) {
            SDL_SetWindowFullscreen(window, 0);
        } else {
            SDL_SetWindowBordered(window, SDL_TRUE);
        }
        SDL_SetWindowSize(window, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
        on_ = false;
    }
    return on_;
}

}  // namespace host
