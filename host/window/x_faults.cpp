#include "host/window/x_faults.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iostream>

namespace host {

namespace {

// Xlib calls the handlers on the thread whose call met the fault.
std::atomic<bool> connection_lost{false};
std::atomic<bool> window_destroyed{false};
std::atomic<::Display*> watched_display{nullptr};
std::atomic<Window> watched_window{0};
std::atomic<int> errors_expected{0};
std::atomic<bool> error_reported{false};
std::atomic<bool> handlers_ours{false};
// The connections opened while the handlers are ours (SDL opens two and
// a third to look whether there is a display); more are left to Xlib.
std::array<std::atomic<::Display*>, 8> kept_connections{};

// Set while no fault can come: before the display is opened, and on the
// main thread before the handlers can be called.
std::string program_name;
std::string display_name;
XErrorHandler xlib_error_handler = nullptr;
XIOErrorHandler xlib_io_error_handler = nullptr;

::Display* x_display_of(SDL_Window* window, Window* x_window = nullptr)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    if (x_window != nullptr) {
        *x_window = info.info.x11.window;
    }
    return info.info.x11.display;
}

// Makes no request of the server, as Xlib asks of an error handler.
int on_x_error(::Display* display, XErrorEvent* error)
{
    if (errors_expected.load() > 0) {
        return 0;
    }
    // An id names one window on every connection to its server (SDL has two).
    const bool about_the_window = (error->error_code == BadWindow || error->error_code == BadDrawable) &&
                                  error->resourceid == watched_window.load();
    if (about_the_window) {
        window_destroyed.store(true);
        return 0;
    }
    if (!error_reported.exchange(true)) {
        std::array<char, 160> text{};
        XGetErrorText(display, error->error_code, text.data(), static_cast<int>(text.size()));
        std::cerr << program_name << ": the X server refused a request (" << text.data() << ", request "
                  << static_cast<int>(error->request_code) << '.' << static_cast<int>(error->minor_code)
                  << "); the window goes on\n";
    }
    return 0;
}

bool kept(::Display* display)
{
    return display == watched_display.load() ||
           std::any_of(kept_connections.begin(), kept_connections.end(),
                       [&](const std::atomic<::Display*>& connection) { return connection.load() == display; });
}

// A kept connection has an exit handler that returns (below); any other
// one ends the process as Xlib does.
int on_x_io_error(::Display* display)
{
    if (kept(display)) {
        connection_lost.store(true);
        return 0;
    }
    return xlib_io_error_handler != nullptr ? xlib_io_error_handler(display) : 0;
}

// Returning leaves the connection dead: Xlib's calls on it fail from now on.
void on_connection_lost(::Display* /*display*/, void* /*data*/)
{
    connection_lost.store(true);
}

void keep(::Display* display)
{
    for (std::atomic<::Display*>& connection : kept_connections) {
        ::Display* free = nullptr;
        if (connection.compare_exchange_strong(free, display)) {
            XSetIOErrorExitHandler(display, on_connection_lost, nullptr);
            return;
        }
    }
}

}  // namespace

XFaultHandlers::XFaultHandlers(std::string program)
{
    program_name = std::move(program);
    xlib_error_handler = XSetErrorHandler(on_x_error);
    xlib_io_error_handler = XSetIOErrorHandler(on_x_io_error);
    handlers_ours.store(true);
}

XFaultHandlers::~XFaultHandlers()
{
    handlers_ours.store(false);
    for (std::atomic<::Display*>& connection : kept_connections) {
        connection.store(nullptr);
    }
    XSetErrorHandler(xlib_error_handler);
    XSetIOErrorHandler(xlib_io_error_handler);
    watched_display.store(nullptr);
    watched_window.store(0);
    connection_lost.store(false);
    window_destroyed.store(false);
    error_reported.store(false);
}

void watch_window(SDL_Window* window)
{
    Window x_window = 0;
    ::Display* display = x_display_of(window, &x_window);
    if (display == nullptr) {
        return;
    }
    display_name = DisplayString(display);
    watched_window.store(x_window);
    watched_display.store(display);
    XSetIOErrorExitHandler(display, on_connection_lost, nullptr);  // also when opened past XOpenDisplay below
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void note_window_event(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& x_event = event.syswm.msg->msg.x11.event;
    if (x_event.type == DestroyNotify && x_event.xdestroywindow.window == watched_window.load()) {
        window_destroyed.store(true);
    }
}

std::string window_lost()
{
    if (connection_lost.load()) {
        return "the connection to the X server " + display_name + " was lost";
    }
    if (window_destroyed.load()) {
        return "another program destroyed the window";
    }
    return "";
}

bool x_connection_lost()
{
    return connection_lost.load();
}

ExpectedXErrors::ExpectedXErrors(SDL_Window* window) : window_(window)
{
    if (::Display* display = x_display_of(window_)) {
        XSync(display, False);  // what was asked before is not the asker's
    }
    errors_expected.fetch_add(1);
}

ExpectedXErrors::~ExpectedXErrors()
{
    if (::Display* display = x_display_of(window_)) {
        XSync(display, False);  // the errors of what was asked come in now
    }
    errors_expected.fetch_sub(1);
}

}  // namespace host

// Xlib takes a connection's exit handler before it calls the I/O error
// handler, so a connection can only be saved by an exit handler given
// before its loss, and SDL's second connection (for waking its event
// wait) is its own. Every connection is therefore given one as it opens:
// SDL calls XOpenDisplay through the dynamic linker, which finds this
// definition in the program before Xlib's.
extern "C" ::Display* XOpenDisplay(const char* name)
{
    using Open = ::Display* (*)(const char*);
    static const auto xlib_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    ::Display* display = xlib_open != nullptr ? xlib_open(name) : nullptr;
    if (display != nullptr && host::handlers_ours.load()) {
        host::keep(display);
    }
    return display;
}
