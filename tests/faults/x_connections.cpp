/*
 * Opens two connections to a virtual display, ends its server and then writes on both, to see
 * whether the process survives; Xlib's default handler for a lost connection would exit instead.
 */
#include "tests/faults/x_connections.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

namespace faults {

namespace {

constexpr int server_end_deadline_ms = 60'000;  // generous for a loaded machine

// Whether the server's end shows on connection: its socket closed.
bool server_gone(::Display* connection)
{
    pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
    // A closed socket makes poll return 1; a timeout gives 0 and an error -1, both reported as
    // false.
    return poll(&descriptor, 1, server_end_deadline_ms) == 1;
}

}  // namespace

bool libraries_open_connections_through_the_program()
{
    return dlsym(RTLD_DEFAULT, "XOpenDisplay") == reinterpret_cast<void*>(&XOpenDisplay);
}

ConnectionsLost lose_two_connections(VirtualDisplay& display)
{
    ::Display* window_connection = XOpenDisplay(display.name().c_str());
    ::Display* wake_connection = XOpenDisplay(display.name().c_str());
    if (window_connection == nullptr || wake_connection == nullptr) {
        return ConnectionsLost::no_connection;
    }
    display.end_server();
    if (!server_gone(window_connection)) {
        return ConnectionsLost::server_stayed;
    }
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.format = 8;
    XSendEvent(wake_connection, DefaultRootWindow(wake_connection), False, NoEventMask, &wake);
    // XSendEvent only queues the request; the flush writes it to the dead socket.
    XFlush(wake_connection);
    XSync(window_connection, False);
    return ConnectionsLost::went_on;
}

}  // namespace faults
