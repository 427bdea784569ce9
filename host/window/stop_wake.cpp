/*
 * Turns a stop signal into an SDL event, so that a loop waiting in SDL wakes for it. A thread
 * sleeps in poll on the stop descriptor and on quit_, an eventfd through which the destructor ends
 * it. quit_ must stay open until the thread is joined.
 */
#include "host/window/stop_wake.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "host/run/stop_signals.h"

namespace host {

namespace {

void wait_and_wake(int stop, int quit, Uint32 event_type)
{
    std::array<pollfd, 2> descriptors{{{stop, POLLIN, 0}, {quit, POLLIN, 0}}};
    while (::poll(descriptors.data(), descriptors.size(), -1) < 0 && errno == EINTR) {
    }
    // The descriptor is not read, so it stays readable for others. Woken by quit alone, the thread
    // ends without an event.
    if ((descriptors[0].revents & POLLIN) != 0) {
        SDL_Event event{};
        event.type = event_type;
        SDL_PushEvent(&event);  // wakes SDL's wait from any thread
    }
}

}  // namespace

StopSignalWake::StopSignalWake()
{
    const int stop = stop_signal_descriptor();
    if (stop < 0) {
        return;
    }
    quit_ = ::eventfd(0, EFD_CLOEXEC);
    if (quit_ < 0) {
        throw std::runtime_error("cannot wait for the stop signals: no eventfd");
    }
    const Uint32 registered = SDL_RegisterEvents(1);
    const Uint32 event_type = registered == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : registered;
    // A constructor that throws gets no destructor call, so quit_ has to be closed here.
    try {
        thread_ = std::thread(wait_and_wake, stop, quit_, event_type);
    } catch (...) {
        ::close(quit_);
        throw;
    }
}

StopSignalWake::~StopSignalWake()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(quit_, &one, sizeof one);
        thread_.join();
    }
    if (quit_ >= 0) {
        ::close(quit_);
    }
}

}  // namespace host
