// A stop signal wakes the window. SDL's wait for events goes on through a
// signal, and the paced clock sleeps in it until something is due, which
// at a prompt may be never: a thread of its own waits for the stop
// signals' descriptor (host/run/stop_signals.h) and puts an event in SDL's
// queue, after which the paced clock's pump finds the signal and stops the
// run.
#pragma once

#include <thread>

namespace host {

class StopSignalWake {
public:
    // Needs SDL's events started; does nothing while no stop signals are
    // handled.
    StopSignalWake();
    ~StopSignalWake();
    StopSignalWake(const StopSignalWake&) = delete;
    StopSignalWake& operator=(const StopSignalWake&) = delete;

private:
    int quit_ = -1;  // an eventfd that ends the thread
    std::thread thread_;
};

}  // namespace host
