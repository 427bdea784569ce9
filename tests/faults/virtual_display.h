// An X server of the test's own (Xvfb, which picks a free display number
// itself, so that tests running side by side never share one), and the
// window manager's acts the tests need: finding a window and asking it to
// close.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace faults {

class VirtualDisplay {
public:
    // Starts Xvfb; null when it is not installed or does not start.
    static std::unique_ptr<VirtualDisplay> start();
    VirtualDisplay(pid_t server, std::string name) : server_(server), name_(std::move(name)) {}
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }  // ":N", for DISPLAY

    // Whether a top-level window with this title is there.
    bool shows_window(const std::string& title) const;

    // Sends WM_DELETE_WINDOW to the top-level window with this title, as a
    // window manager does when its close button is clicked. False when no
    // such window is there.
    bool close_window(const std::string& title) const;

    // Another client's acts on the top-level window with this title, false
    // when none is there: the server told to close the window's connection
    // (xdotool windowkill); the window destroyed (xdotool windowclose); the
    // window resized (no window manager stands in the way).
    bool kill_client_of(const std::string& title) const;
    bool destroy_window(const std::string& title) const;
    bool resize_window(const std::string& title, unsigned int width, unsigned int height) const;

    // Leaves the root's _NET_SUPPORTING_WM_CHECK naming a window that is
    // gone, as a window manager that was killed leaves it.
    void leave_a_stale_window_manager_check() const;

    // Ends the server, as a session's end does.
    void end_server();

private:
    pid_t server_ = 0;
    std::string name_;
};

}  // namespace faults
