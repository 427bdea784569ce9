/*
 * Moves the machine's clock in hops, each to the earlier of the next scripted event and the next
 * dump, and acts there before the final hop to the limit.
 */
#include "host/headless/timeline.h"

#include <algorithm>

#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace host {

std::uint64_t Timeline::next_event_us() const
{
    return script_done() ? never_us : us_from_ms(events_[next_event_].time_ms);
}

bool Timeline::carry_clock_to(std::uint64_t limit_us, bool events_at_limit)
{
    pc::Machine& machine = pc::machine();
    bool delivered = false;
    for (;;) {
        const std::uint64_t event_us = next_event_us();
        const bool event_due = event_us < limit_us || (events_at_limit && event_us == limit_us);
        const std::uint64_t dump_us = outputs_.next_dump_us();
        // With both due at 5000, 5000 < 5000 is false, so the event goes first and the dump waits
        // for the next pass.
        if (dump_us <= limit_us && (!event_due || dump_us < event_us)) {
            // An instant already behind the clock is served at the present time; the clock is not
            // set back for it.
            machine.set_clock(std::max(dump_us, machine.now_us));
            outputs_.take_due(dump_us);
        } else if (event_due) {
            machine.set_clock(std::max(event_us, machine.now_us));
            for (std::uint8_t byte : events_[next_event_].bytes) {
                pc::deliver_key_byte(byte);
            }
            ++next_event_;
            delivered = true;
        } else {
            break;
        }
    }
    machine.set_clock(limit_us);
    return delivered;
}

}  // namespace host
