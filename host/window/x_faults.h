// The window outlives its X server. Xlib's own handlers end the process at
// the first X error (a request the server refused) and when the connection
// is lost (the server ended, or another client had the window killed), and
// SDL's X11 driver leaves both to them: every output of the run would be
// lost. Here an X error is reported once and the window goes on; a lost
// connection, or the window destroyed by another client, is noted, and the
// window's wall stops the run at its next look at the events, as a close:
// the journal closed with the reason, every output written.
//
// So it is for every connection opened while the handlers are ours: the
// window's, and SDL's second one, which wakes its event wait and would
// otherwise end the process when a wake-up is sent after the server went.
// After the connection is lost, Xlib's calls on it do nothing and fail, so
// SDL may go on calling them until the run has stopped; its video is then
// left as it is rather than shut down (taking the window down would wait
// for the server's answer).
#pragma once

#include <SDL.h>

#include <string>

namespace host {

// Ours instead of Xlib's handlers for as long as this lives; made before
// SDL opens the display, so that SDL's X11 driver passes what it does not
// handle on to them.
class XFaultHandlers {
public:
    explicit XFaultHandlers(std::string program);  // program: what the one report of an X error begins with
    ~XFaultHandlers();
    XFaultHandlers(const XFaultHandlers&) = delete;
    XFaultHandlers& operator=(const XFaultHandlers&) = delete;
};

// From now on window's connection (when on X11) ends nothing when lost,
// and the window's end is watched: its destruction, as another client's
// DestroyNotify or an X error about it.
void watch_window(SDL_Window* window);

// Notes an event that tells of the watched window's end (SDL's X11 events
// are enabled by watch_window).
void note_window_event(const SDL_Event& event);

// Why the window is gone ("the connection to the X server :1 was lost",
// "another program destroyed the window"); empty while it is not.
std::string window_lost();
// Whether the watched window's connection is lost (and SDL's video is not
// to be shut down).
bool x_connection_lost();

// The X errors of what is asked within its scope are the asker's: they are
// expected (a window that names itself gone), neither reported nor taken
// for the window's end. Done on the watched window's connection.
class ExpectedXErrors {
public:
    explicit ExpectedXErrors(SDL_Window* window);
    ~ExpectedXErrors();
    ExpectedXErrors(const ExpectedXErrors&) = delete;
    ExpectedXErrors& operator=(const ExpectedXErrors&) = delete;

private:
    SDL_Window* window_;
};

}  // namespace host
