/*
 * Turns stop signals into state that the host polls: the handler notes the first signal, wakes a
 * sleeping front end through a pipe and, from the second signal on, abandons the output files.
 * That state is process-wide, as a handler gets no object, so only one StopSignals may live at a
 * time. The constructor opens the pipe before it installs the handler; the destructor puts the old
 * dispositions back before it clears the state and closes the pipe.
 */
#include "host/run/stop_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "host/media/file_output.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr std::array<int, 4> stop_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Lock-free, so that the handler may touch them.
std::atomic<int> first_signal{0};
std::atomic<int> signals_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Same order as stop_signals. The handler does not touch it, so it need not be atomic.
std::array<struct sigaction, stop_signals.size()> previous_actions{};

// The pipe that a stop signal writes a byte into, for a front end whose
// wait no signal breaks; -1 when there is none.
std::atomic<int> wake_read{-1};
std::atomic<int> wake_write{-1};

void note_stop_signal(int signal)
{
    int none = 0;
    // Succeeds only while first_signal is 0: SIGINT followed by SIGTERM leaves SIGINT noted.
    first_signal.compare_exchange_strong(none, signal);
    if (const int descriptor = wake_write.load(); descriptor >= 0) {
        // write may change errno, and the interrupted code may be about to read the errno of its
        // own failed call.
        const int saved_errno = errno;
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);  // a full pipe wakes already
        errno = saved_errno;
    }
    // fetch_add gives the count before this signal: 0 for the first, 1 for the second, which
    // abandons the files.
    if (signals_received.fetch_add(1) > 0) {
        abandon_output_files();
    }
}

}  // namespace

StopSignals::StopSignals()
{
    // Non-blocking, so that a full pipe cannot hang the handler. If pipe2 fails both ends stay -1:
    // signals are still noted, but wake nobody.
    if (int ends[2]; ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read.store(ends[0]);
        wake_write.store(ends[1]);
    }
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < stop_signals.size(); ++i) {
        sigaction(stop_signals[i], nullptr, &previous_actions[i]);
        // Ignored by whoever started us (nohup, a shell's background job):
        // it stays so.
        if (previous_actions[i].sa_handler != SIG_IGN) {
            sigaction(stop_signals[i], &action, nullptr);
        }
    }
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < stop_signals.size(); ++i) {
        sigaction(stop_signals[i], &previous_actions[i], nullptr);
    }
    first_signal.store(0);
    signals_received.store(0);
    for (std::atomic<int>* end : {&wake_read, &wake_write}) {
        if (const int descriptor = end->exchange(-1); descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

int stop_signal_descriptor()
{
    return wake_read.load();
}

int stop_signal()
{
    return first_signal.load(std::memory_order_relaxed);
}

std::string signal_stop_message(int signal)
{
    std::string name;
    switch (signal) {
        case SIGINT:
            name = "SIGINT";
            break;
        case SIGTERM:
            name = "SIGTERM";
            break;
        case SIGHUP:
            name = "SIGHUP";
            break;
        case SIGQUIT:
            name = "SIGQUIT";
            break;
        default:
            name = "signal " + std::to_string(signal);
            break;
    }
    return name + " stopped the run at " + std::to_string(pc::machine().now_us / 1000) + " ms";
}

}  // namespace host
