// The window's X connections when their server goes: every one that SDL
// opens, not the window's alone, must leave the process running, for the
// run to write its outputs and end as a stop. SDL's second connection
// sends the wake-ups of its event wait: a stop signal that comes as the
// server ends sends one on a dead connection.
#include "tests/faults/x_connections.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "host/window/x_faults.h"

namespace {

// Exit statuses of the child, by what it met.
constexpr int no_connection = 3;
constexpr int server_stayed = 4;
constexpr int loss_unnoted = 5;

TEST(XConnections, EveryOneOpenedWhileTheHandlersAreOursOutlivesItsServer)
{
    std::unique_ptr<faults::VirtualDisplay> display = faults::VirtualDisplay::start();
    if (!display) {
        GTEST_SKIP() << "no Xvfb: the X connections cannot be tested here";
    }
    EXPECT_TRUE(faults::libraries_open_connections_through_the_program())
        << "shared libraries (SDL) open X connections past the window's handlers";
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_IGN);  // as the program does
            const host::XFaultHandlers handlers("x_connections_test");
            switch (faults::lose_two_connections(*display)) {
                case faults::ConnectionsLost::no_connection:
                    std::_Exit(no_connection);
                case faults::ConnectionsLost::server_stayed:
                    std::_Exit(server_stayed);
                case faults::ConnectionsLost::went_on:
                    std::_Exit(host::x_connection_lost() ? 0 : loss_unnoted);
            }
        },
        testing::ExitedWithCode(0), "")
        << "status 1: a lost connection ended the process; " << no_connection << ": no connection to "
        << display->name() << "; " << server_stayed << ": the server never ended; " << loss_unnoted
        << ": the loss went unnoted";
}

}  // namespace
