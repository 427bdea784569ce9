/*
 * Merges keys, timed dumps, a replay's end and its hand-over to the player into one sequence on
 * the virtual clock. carry_clock_to asks next_event_us for the nearest event, moves the clock
 * there, acts on it, and repeats until nothing is due within the limit. next_ and end_ belong to
 * whatever is being played, the course of a rewind or the run's own source, so rewind, arrive and
 * take_over must change them together. A replay that departs from its records ends in left_course,
 * which throws.
 */
#include "host/run/timeline.h"

#include <algorithm>

#include "host/run/run_stats.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace host {

Timeline::Timeline(const std::vector<KeyEvent>& events, RunOutputs& outputs, InputLog* log)
    : script_(&events), outputs_(outputs), log_(log)
{
}

Timeline::Timeline(const Journal& journal, const std::string& journal_path, RunOutputs& outputs, InputLog& log,
                   std::uint64_t standstill_us)
    : journal_(&journal),
      end_(journal.end),
      journal_path_(journal_path),
      outputs_(outputs),
      log_(&log),
      standstill_us_(standstill_us)
{
    // Kept apart because rewind overwrites end_ with the course's end; arrive puts this one back.
    source_end_ = end_;
}

std::size_t Timeline::key_count() const
{
    // The course is asked first: its keys are still played after the source has been taken over.
    // With no course, a taken-over source counts 0 keys, so nothing reads the script or journal
    // again.
    if (fast_) {
        return course_->keys.size();
    }
    if (taken_over_) {
        return 0;
    }
    return journal_ != nullptr ? journal_->keys.size() : script_->size();
}

Timeline::Due Timeline::due(std::size_t index) const
{
    if (fast_) {
        const JournalKeys& keys = course_->keys[index];
        return {keys.call, keys.time_us, course_->bytes_of(keys), keys.line};
    }
    if (journal_ != nullptr) {
        const JournalKeys& keys = journal_->keys[index];
        return {keys.call, keys.time_us, journal_->bytes_of(keys), keys.line};
    }
    // A script key has call 0, which next_event_us accepts in any host call, and no journal line.
    const KeyEvent& event = (*script_)[index];
    return {0, us_from_ms(event.time_ms), event.bytes, 0};
}

Timeline run_timeline(const RunOptions& options, RunOutputs& outputs, InputLog& log)
{
    // With --until at 5000 ms the clock may stand for 5 s of the host's time, not the full 60.
    if (options.replay) {
        // --until holds on the host's time too, where the clock stands.
        return Timeline(options.replay->journal, options.replay->path, outputs, log,
                        std::min(replay_standstill_us, us_from_ms(options.until_ms)));
    }
    return Timeline(options.keys, outputs, &log);
}

std::uint64_t Timeline::next_event_us() const
{
    const std::uint64_t call = present_call();
    if (next_ < key_count()) {
        const Due next = due(next_);
        // A key recorded in call 7 gives never_us while the replay is at call 5, its time at call
        // 7, and stops the replay at call 8.
        if (next.call == 0 || next.call == call) {
            return next.time_us;
        }
        if (next.call < call) {
            left_course(next.line, "its keys were not taken in host call " + std::to_string(next.call) +
                                       " (the replay is at call " + std::to_string(call) + ")");
        }
        return never_us;
    }
    if (end_ && call > end_->call) {
        left_course(end_->line, "the recorded run ended in host call " + std::to_string(end_->call) +
                                    "; the replay went on to call " + std::to_string(call));
    }
    // An end where main returned is no event on the clock; program_returned checks it instead.
    if (end_ && end_->stopped && call == end_->call) {
        return end_->time_us;
    }
    return never_us;
}

// The records' calls and times never go back, so in every host call
// before a record's the recorded clock stayed at or before its time: a
// replay whose clock goes past it there can no longer deliver it where it
// came.
void Timeline::check_not_past_next_record(std::uint64_t limit_us) const
{
    if (!end_) {
        return;
    }
    // A record of call 9 at 2'000'000 us stops the replay if call 8 wants the clock at 2'500'000;
    // reaching exactly 2'000'000 is allowed. With no keys left, the end is the record to check.
    const std::uint64_t call = present_call();
    const bool key_next = next_ < key_count();
    const std::uint64_t record_call = key_next ? due(next_).call : end_->call;
    const std::uint64_t record_us = key_next ? due(next_).time_us : end_->time_us;
    if (record_call > call && limit_us > record_us) {
        left_course(next_record_line(), "the clock went on to " + std::to_string(limit_us) + " us in host call " +
                                            std::to_string(call) + ", past the " + std::to_string(record_us) +
                                            " us of this record of host call " + std::to_string(record_call));
    }
}

void Timeline::note_host_call()
{
    // The host's clock is read once every so many calls at one reading:
    // polls cost little, and most readings see only a few.
    constexpr std::uint64_t calls_between_looks = 1024;
    if (!end_) {
        return;
    }
    const std::uint64_t now_us = pc::machine().now_us;
    // A new reading, or a count of 0 after held(), starts the watch afresh with this call as its
    // first.
    if (standing_calls_ == 0 || now_us != standing_at_us_) {
        standing_at_us_ = now_us;
        standing_calls_ = 1;
        standing_since_us_ = steady_now_us();
        return;
    }
    // The host's clock is next read at the 1024th call at this reading, then at the 2048th, so a
    // standstill with fewer calls goes unnoticed.
    if (++standing_calls_ % calls_between_looks != 0) {
        return;
    }
    const std::uint64_t host_us = steady_now_us();
    if (host_us - standing_since_us_ >= standstill_us_) {
        left_course(next_record_line(),
                    "the clock stood at " + std::to_string(now_us) + " us for " +
                        std::to_string(standstill_us_ / 1000) + " ms of the host's time (--until, or at most " +
                        std::to_string(replay_standstill_us / 1'000'000) + " s), and this record never came");
    }
}

std::uint64_t Timeline::next_record_line() const
{
    return next_ < key_count() ? due(next_).line : end_->line;
}

// Each round handles one event and then asks again, as delivering a key or taking over changes
// what comes next. At one instant the order is take-over, keys, dumps; a journal key due at the
// very instant of the take-over is therefore not delivered.
bool Timeline::carry_clock_to(std::uint64_t limit_us, bool events_at_limit)
{
    pc::Machine& machine = pc::machine();
    bool delivered = false;
    for (;;) {
        const std::uint64_t event_us = next_event_us();
        // When events_at_limit is false, an event at the limit waits for a later call, but a dump
        // at the limit is still taken now.
        const bool event_due = event_us < limit_us || (events_at_limit && event_us == limit_us);
        const std::uint64_t dump_us = outputs_.next_dump_us();
        if (dump_us <= limit_us && (!event_due || dump_us < event_us) && dump_us < take_over_us_) {
            // The clock must not run backwards: something due at 100 us when the clock already
            // reads 250 happens at 250.
            machine.set_clock(std::max(dump_us, machine.now_us));
            outputs_.take_due(dump_us);
        } else if (take_over_us_ <= limit_us && (!event_due || take_over_us_ <= event_us)) {
            machine.set_clock(std::max(take_over_us_, machine.now_us));
            take_over();
        } else if (event_due) {
            machine.set_clock(std::max(event_us, machine.now_us));
            // With every key delivered, next_event_us can only have given the time of end_.
            if (next_ == key_count() && end_goes_on_) {
                if (fast_) {
                    arrive();
                    return delivered;  // the point of the rewind: the front end goes on from here
                }
                // This empties end_, so the next round finds no event from the journal, while
                // dumps up to the limit are still taken.
                take_over();  // the replay's own stop hands over
                continue;
            }
            if (next_ == key_count()) {
                throw pc::ProgramStopped{end_->exit_status, end_->message};
            }
            // Only source keys are noted: arrive uses these calls to find where the source goes
            // on.
            if (!fast_) {
                source_calls_.push_back(present_call());
            }
            const std::span<const std::uint8_t> bytes = due(next_++).bytes;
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
    // Checked only now, when next_ stands at the first record not delivered.
    check_not_past_next_record(limit_us);
    machine.set_clock(limit_us);
    return delivered;
}

void Timeline::no_input_for_wait() const
{
    if (end_) {
        left_course(next_record_line(), "the program waits for a key in host call " + std::to_string(present_call()) +
                                            ", and the journal has none for it");
    }
    throw pc::ProgramStopped{3, "the input ended while the program waited for a key"};
}

// Call, time and status must all equal the recorded end, and that end must be a return, not a
// stop. A course that ends with main returning also finishes here, since it has no point at which
// arrive would run.
void Timeline::program_returned(int exit_status)
{
    fast_ = false;
    if (!end_) {
        return;
    }
    const std::uint64_t call = present_call();
    const std::uint64_t now_us = pc::machine().now_us;
    if (next_ < key_count()) {
        left_course(due(next_).line, "main returned in host call " + std::to_string(call) + " before these keys came");
    }
    if (end_->stopped || end_->call != call || end_->time_us != now_us || end_->exit_status != exit_status) {
        left_course(end_->line, "main returned after " + std::to_string(call) + " host calls at " +
                                    std::to_string(now_us) + " us with status " + std::to_string(exit_status));
    }
}

// source_calls_ is left as it is, because arrive needs it to find the source's place. With
// then_player the source is dropped at once, and a pending take-over with it.
void Timeline::rewind(const Journal& course, bool then_player)
{
    if (then_player) {
        taken_over_ = true;
        source_end_.reset();
        source_taken_over_at_end_ = false;
        take_over_us_ = never_us;
    }
    course_ = course;
    next_ = 0;
    end_ = course_->end;
    end_goes_on_ = course_->end.stopped;
    fast_ = true;
}

// At the end of a rewind's course: the source's keys from there on. The
// source's keys that came in host calls before the point are the course's;
// they are the first ones, as keys come in order.
void Timeline::arrive()
{
    // Read before end_ is replaced below.
    const std::uint64_t point_call = end_->call;
    fast_ = false;
    course_.reset();
    // With source calls 2, 5, 5, 9 and a point in call 5, only the first key is kept and next_
    // becomes 1, so the keys of call 5 come from the source again. A point in call 0 counts as
    // call 1, which keeps keys noted in call 0 as delivered.
    const auto first_after =
        std::lower_bound(source_calls_.begin(), source_calls_.end(), std::max<std::uint64_t>(point_call, 1));
    source_calls_.erase(first_after, source_calls_.end());
    next_ = taken_over_ ? 0 : source_calls_.size();
    end_ = taken_over_ ? std::nullopt : source_end_;
    end_goes_on_ = end_.has_value() && source_taken_over_at_end_;
}

void Timeline::take_over_at(std::uint64_t instant_us)
{
    take_over_us_ = instant_us;
    source_taken_over_at_end_ = source_end_.has_value() && source_end_->stopped;
    // While a course is played, end_goes_on_ speaks of its point; arrive sets it for the source
    // afterwards.
    if (!fast_) {
        end_goes_on_ = source_taken_over_at_end_;
    }
}

void Timeline::take_over()
{
    taken_over_ = true;
    // During a course only the source is dropped: the course's keys and point stay, and arrive
    // then sees taken_over_ and leaves no source keys.
    if (!fast_) {
        next_ = 0;
        end_.reset();
        end_goes_on_ = false;
    }
    source_end_.reset();
    source_taken_over_at_end_ = false;
    take_over_us_ = never_us;
}

void Timeline::left_course(std::uint64_t line, const std::string& what) const
{
    throw pc::ProgramStopped{
        3, journal_path_ + ":" + std::to_string(line) + ": the replay has left the course of the recording: " + what};
}

}  // namespace host
