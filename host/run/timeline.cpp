/*
 * Merges keys, dumps and a recorded run's end into one ordered walk of the virtual clock. Both
 * constructors fill the same keys_ list, which next_ passes through once, front to back, so the
 * events must be given in the order they are due. carry_clock_to keeps asking next_event_us and
 * the outputs for their next instants and serves the earlier. In a replay the program is also
 * compared with the journal on the way, and left_course stops it where the two part.
 */
#include "host/run/timeline.h"

#include <algorithm>

#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace host {

Timeline::Timeline(const std::vector<KeyEvent>& events, RunOutputs& outputs, InputLog* log)
    : outputs_(outputs), log_(log)
{
    keys_.reserve(events.size());
    for (const KeyEvent& event : events) {
        keys_.push_back({0, us_from_ms(event.time_ms), event.bytes, 0});
    }
}

Timeline::Timeline(const Journal& journal, const std::string& journal_path, RunOutputs& outputs, InputLog& log)
    : end_(journal.end), journal_path_(journal_path), outputs_(outputs), log_(&log)
{
    keys_.reserve(journal.keys.size());
    for (const JournalKeys& keys : journal.keys) {
        keys_.push_back({keys.call, keys.time_us, keys.bytes, keys.line});
    }
}

Timeline run_timeline(const RunOptions& options, RunOutputs& outputs, InputLog& log)
{
    if (options.replay) {
        return Timeline(options.replay->journal, options.replay->path, outputs, log);
    }
    return Timeline(options.keys, outputs, &log);
}

std::uint64_t Timeline::next_event_us() const
{
    const std::uint64_t call = present_call();
    if (next_ < keys_.size()) {
        const Due& due = keys_[next_];
        // A key recorded in call 12 is held back (never_us) during call 10, offered during call
        // 12, and ends the replay if call 13 finds it untaken.
        if (due.call == 0 || due.call == call) {
            return due.time_us;
        }
        if (due.call < call) {
            left_course(due.line, "its keys were not taken in host call " + std::to_string(due.call) +
                                      " (the replay is at call " + std::to_string(call) + ")");
        }
        return never_us;
    }
    if (end_ && call > end_->call) {
        left_course(end_->line, "the recorded run ended in host call " + std::to_string(end_->call) +
                                    "; the replay went on to call " + std::to_string(call));
    }
    // Only a run that was stopped has an instant to stop at; one whose main returned is checked in
    // program_returned.
    if (end_ && end_->stopped && call == end_->call) {
        return end_->time_us;
    }
    return never_us;
}

bool Timeline::carry_clock_to(std::uint64_t limit_us, bool events_at_limit)
{
    pc::Machine& machine = pc::machine();
    bool delivered = false;
    for (;;) {
        const std::uint64_t event_us = next_event_us();
        // With limit_us 5000 and both a key and a dump at 3000, the key goes first and the dump is
        // taken on a later pass. With events_at_limit false, a key at 5000 waits while a dump at
        // 5000 is taken.
        const bool event_due = event_us < limit_us || (events_at_limit && event_us == limit_us);
        const std::uint64_t dump_us = outputs_.next_dump_us();
        if (dump_us <= limit_us && (!event_due || dump_us < event_us)) {
            // An instant already passed is served at the present reading, so that this step does
            // not turn the clock back.
            machine.set_clock(std::max(dump_us, machine.now_us));
            outputs_.take_due(dump_us);
        } else if (event_due) {
            machine.set_clock(std::max(event_us, machine.now_us));
            // With no keys left, the due event is the recorded stop.
            if (next_ == keys_.size()) {
                throw pc::ProgramStopped{end_->exit_status, end_->message};
            }
            const std::vector<std::uint8_t>& bytes = keys_[next_++].bytes;
            if (log_ != nullptr) {
                log_->deliver(bytes);
            } else {
                for (std::uint8_t byte : bytes) {
                    pc::deliver_key_byte(byte);
                }
            }
            delivered = true;
        } else {
            break;
        }
    }
    machine.set_clock(limit_us);
    return delivered;
}

void Timeline::no_input_for_wait() const
{
    if (end_) {
        left_course(next_ < keys_.size() ? keys_[next_].line : end_->line, "the program waits for a key in host call " +
                                                                               std::to_string(present_call()) +
                                                                               ", and the journal has none for it");
    }
    throw pc::ProgramStopped{3, "the input ended while the program waited for a key"};
}

void Timeline::program_returned(int exit_status) const
{
    if (!end_) {
        return;
    }
    const std::uint64_t call = present_call();
    const std::uint64_t now_us = pc::machine().now_us;
    // Checked before the end record, so that the message cites the first key left over.
    if (next_ < keys_.size()) {
        left_course(keys_[next_].line,
                    "main returned in host call " + std::to_string(call) + " before these keys came");
    }
    // The match is exact, to the microsecond; a recording that was stopped never matches, because
    // here main returned.
    if (end_->stopped || end_->call != call || end_->time_us != now_us || end_->exit_status != exit_status) {
        left_course(end_->line, "main returned after " + std::to_string(call) + " host calls at " +
                                    std::to_string(now_us) + " us with status " + std::to_string(exit_status));
    }
}

void Timeline::left_course(std::uint64_t line, const std::string& what) const
{
    throw pc::ProgramStopped{
        3, journal_path_ + ":" + std::to_string(line) + ": the replay has left the course of the recording: " + what};
}

}  // namespace host
