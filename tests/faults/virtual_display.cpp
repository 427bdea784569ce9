/*
 * Runs Xvfb as a child process and acts on its windows as another X client would. start() forks
 * the server and reads the display number it reports through a pipe; that number becomes name_,
 * which each later act uses to open a connection of its own, find its window by title and close
 * the connection again. server_ holds the process id until end_server(), called directly or by the
 * destructor, stops and reaps the server.
 */
#include "tests/faults/virtual_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace faults {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The line Xvfb writes on -displayfd once it accepts connections: the
// display number. Empty when none came in time.
std::string display_number_from(int descriptor)
{
    std::string number;
    // The ten seconds are allowed for each byte, not for the whole line. "99\n" comes back as
    // "99"; a timeout, or an end of file before the newline, drops the digits read so far, so a
    // partial number is never returned.
    for (;;) {
        pollfd ready{descriptor, POLLIN, 0};
        if (poll(&ready, 1, 10'000) <= 0) {
            return "";
        }
        char c = 0;
        if (read(descriptor, &c, 1) != 1) {
            return "";
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
}

}  // namespace

std::unique_ptr<VirtualDisplay> VirtualDisplay::start()
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return nullptr;
    }
    const pid_t server = fork();
    if (server == 0) {
        close(pipe_ends[0]);
        // pipe() sets no close-on-exec flag, so this descriptor keeps its number in Xvfb.
        const std::string fd = std::to_string(pipe_ends[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // -noreset: without it the server starts over whenever its last
        // client leaves, and a test's look at the windows, made before the
        // program has connected, would leave the program no display to find.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, and closes the pipe, which the parent reads as an end of file.
        _exit(127);
    }
    // The parent's copy of the write end must go before the read: while it is open, a server that
    // dies early gives no end of file, and the wait runs to its timeout.
    close(pipe_ends[1]);
    const std::string number = server > 0 ? display_number_from(pipe_ends[0]) : "";
    close(pipe_ends[0]);
    if (number.empty()) {
        // After a failed fork server is -1, and kill(-1) would signal every process the user may
        // signal.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        return nullptr;
    }
    return std::make_unique<VirtualDisplay>(server, ":" + number);
}

VirtualDisplay::~VirtualDisplay()
{
    end_server();
}

void VirtualDisplay::end_server()
{
    // Zeroing server_ makes a second call, such as the destructor's, do nothing; the reaped id may
    // by then belong to another process.
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = 0;
    }
}

namespace {

// The top-level window with this title; 0 when there is none.
Window window_titled(Display* display, const std::string& title)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    Window found = 0;
    // XQueryTree lists bottom to top, so among windows sharing a title the lowest is taken.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (title == name) {
                found = children[i];
            }
            XFree(name);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

bool VirtualDisplay::shows_window(const std::string& title) const
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name_.c_str()));
    return display && window_titled(display.get(), title) != 0;
}

bool VirtualDisplay::close_window(const std::string& title) const
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name_.c_str()));
    if (!display) {
        return false;
    }
    const Window window = window_titled(display.get(), title);
    if (window == 0) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. True means the request went out, not that the window has closed.
    const bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
    XSync(display.get(), False);
    return sent;
}

namespace {

// act on the top-level window with this title, through a connection of its
// own that it then closes; false when no such window is there.
bool act_on_window(const std::string& name, const std::string& title, const std::function<void(Display*, Window)>& act)
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name.c_str()));
    if (!display) {
        return false;
    }
    const Window window = window_titled(display.get(), title);
    if (window == 0) {
        return false;
    }
    act(display.get(), window);
    XSync(display.get(), False);
    return true;
}

}  // namespace

bool VirtualDisplay::kill_client_of(const std::string& title) const
{
    return act_on_window(name_, title, [](Display* display, Window window) { XKillClient(display, window); });
}

bool VirtualDisplay::destroy_window(const std::string& title) const
{
    return act_on_window(name_, title, [](Display* display, Window window) { XDestroyWindow(display, window); });
}

bool VirtualDisplay::resize_window(const std::string& title, unsigned int width, unsigned int height) const
{
    return act_on_window(name_, title,
                         [&](Display* display, Window window) { XResizeWindow(display, window, width, height); });
}

void VirtualDisplay::leave_a_stale_window_manager_check() const
{
    // The window goes with the connection that made it; the root's
    // property stays.
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name_.c_str()));
    if (!display) {
        return;
    }
    const Window root = DefaultRootWindow(display.get());
    const Window check = XCreateSimpleWindow(display.get(), root, 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
    for (const Window on : {root, check}) {
        // Format 32 data is read as an array of long, which is the size of a Window, so &check can
        // be passed as it is.
        XChangeProperty(display.get(), on, property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
    }
    XSync(display.get(), False);
}

}  // namespace faults
