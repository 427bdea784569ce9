// A run's scripted keys and timed dumps on the virtual clock. Whoever moves
// the clock (the headless host at once, the window paced against the wall)
// moves it through carry_clock_to, so that both front ends deliver and take
// the same things at the same virtual instants.
#pragma once

#include <cstdint>
#include <vector>

#include "host/headless/key_script.h"
#include "host/headless/run_outputs.h"

namespace host {

class Timeline {
public:
    Timeline(const std::vector<KeyEvent>& events, RunOutputs& outputs) : events_(events), outputs_(outputs) {}

    // Carries the clock forward to limit_us: delivers every scripted event
    // before it (and at it, when events_at_limit) and takes every dump up to
    // it, each at its own instant; at one instant the keys come first.
    // Returns whether any event was delivered.
    bool carry_clock_to(std::uint64_t limit_us, bool events_at_limit = true);

    // The time of the next scripted event; never_us when the script is done.
    std::uint64_t next_event_us() const;
    bool script_done() const { return next_event_ == events_.size(); }

private:
    const std::vector<KeyEvent>& events_;
    std::size_t next_event_ = 0;
    RunOutputs& outputs_;
};

}  // namespace host
