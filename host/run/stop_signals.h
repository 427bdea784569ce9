// The signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) end a run whole, in every front end. The handler only notes the
// signal; the host stops the program at its next host call (the paced
// clock as a close, status 0; the headless host as a cut, status 3), and
// run_program then closes the journal with its stop record and writes
// every output, as after any stop. A signal that comes while the outputs
// are being written lets them finish. A second stop signal wants the
// program ended at once: every output file not yet whole is abandoned, its
// temporary removed (host/media/file_output.h).
#pragma once

#include <string>

namespace host {

// The handlers, installed for as long as this lives; the dispositions it
// found come back when it goes, and the signals it noted are forgotten. A
// signal found ignored (nohup, a shell's background job) stays ignored.
// System calls that a signal interrupts are restarted.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// The first stop signal that came since the handlers were installed; 0
// while none has, or when they are not.
int stop_signal();

// A descriptor that becomes readable when a stop signal comes, for a front
// end that sleeps in a wait which signals do not break (the window waits
// in SDL, which restarts its wait); -1 while no StopSignals lives.
int stop_signal_descriptor();

// Why the run stopped, at the present reading of the virtual clock:
// "SIGTERM stopped the run at 2000 ms".
std::string signal_stop_message(int signal);

}  // namespace host
