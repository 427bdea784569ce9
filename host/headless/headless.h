// The headless host: the program on the virtual PC with no window and no
// audio device, virtual time as fast as the machine runs. The command-line
// contract lives in docs/headless.md; this is the same runner as a library,
// for the command line and for tests that run whole games in one process,
// and the host of the page's fast runs.
#pragma once

#include <cstdint>

#include "host/run/run.h"

namespace host {

// Virtual time moves only when the program waits, and then at once: a wait
// delivers, in time order, the scripted key events and takes the screen
// dumps that fall inside it, each at its own instant, and leaves the clock
// at the wait's end. --until cuts the first wait that would reach it; getch
// with nothing left to type, or a keyboard polled forever with the clock
// standing still, cut the run as well, and so does a stop signal
// (host/run/stop_signals.h) at the next host call. A replay has its
// journal's guard instead (Timeline::note_host_call): a recorded run may
// have polled at one reading for as long as the player took.
class HeadlessHost final : public FrontEndHost {
public:
    explicit HeadlessHost(Run& run) : run_(run) {}

    void advance_to(std::uint64_t target_us) override;
    void kbhit_poll() override;
    void wait_for_input() override;
    void standard_output(std::string_view text) override { run_.standard_output(text); }

private:
    Run& run_;
    std::uint64_t polled_at_us_ = never_us;
    int polls_at_one_reading_ = 0;
};

// Runs the program once from power-on, headless. Output files are written
// as asked, the journal as the run goes; those that cannot be written are
// listed in the result. The machine is left as the run ended, for callers
// that inspect it.
RunResult run_headless(const RunOptions& options, const Program& program);

}  // namespace host
