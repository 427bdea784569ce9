// X connections of the test process's own, opened as a library of the
// program (SDL) opens them, apart from the test's file: Xlib's macros
// (None, Bool) clash with GoogleTest's names.
#pragma once

#include "tests/faults/virtual_display.h"

namespace faults {

// Whether shared libraries in the process reach the program's own
// XOpenDisplay (the one the test binary links) when they open a connection.
bool libraries_open_connections_through_the_program();

enum class ConnectionsLost { no_connection, server_stayed, went_on };
// Two connections to display, as SDL keeps them (the window's, and one for
// the wake-ups of its event wait); then the server ended, a wake-up sent on
// the second and the first synchronised, as when a stop signal comes while
// the server goes. Returns went_on when the process came through.
ConnectionsLost lose_two_connections(VirtualDisplay& display);

}  // namespace faults
