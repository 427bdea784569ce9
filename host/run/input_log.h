// Where a front end's keyboard bytes enter the machine. Every front end
// delivers through the input log and has its host calls counted by it (the
// machine is powered on with a LoggedHost around the front end's host), so
// every front end records its journal the same way: each
// delivery with the ordinal of the host call it came in and the virtual
// clock at that moment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/run/course.h"
#include "host/run/journal.h"
#include "platform/host.h"

namespace host {

class InputLog {
public:
    // Records into a journal at record_path, unless it is empty; the journal
    // begins with clock_s, the calendar time at power-on, and the program's
    // arguments. A journal that cannot be made, or written later, is dropped
    // (its temporary removed) and the run goes on without it; failure() says
    // why.
    explicit InputLog(const std::string& record_path = {}, std::uint32_t clock_s = 0,
                      std::span<const std::string> arguments = {});

    // The host call in progress: 1 in the first since power-on.
    std::uint64_t call() const { return calls_; }
    void count_call();

    // Bytes from the keyboard at the present virtual instant, one interrupt
    // each. A journal that has no room left for them (a replay reads no
    // more) cuts the run there: throws pc::ProgramStopped, status 3, before
    // they are delivered.
    void deliver(std::span<const std::uint8_t> bytes);

    // How the run ended, to close the journal.
    void exited(int exit_status);
    void stopped(const pc::ProgramStopped& stopped);

    // "cannot write FILE: reason" when the journal was dropped; else empty.
    const std::string& failure() const { return failure_; }

    // What was played so far.
    const Course& course() const { return course_; }
    // The machine powers on again, at calendar time clock_s, to replay a
    // course: the calls are counted from 1 again, the course and the
    // journal begin anew (the journal under its temporary name, which
    // replaces what it had written).
    void restart(std::uint32_t clock_s);

private:
    template <typename Record>
    void record(const Record& write);

    std::string record_path_;
    std::optional<JournalWriter> journal_;
    std::string failure_;
    Course course_;
    std::uint64_t calls_ = 0;
};

// The front end's host as the machine sees it, each call counted.
class LoggedHost final : public pc::Host {
public:
    LoggedHost(pc::Host& front_end, InputLog& log) : front_end_(front_end), log_(log) {}

    void advance_to(std::uint64_t target_us) override
    {
        log_.count_call();
        front_end_.advance_to(target_us);
    }
    void kbhit_poll() override
    {
        log_.count_call();
        front_end_.kbhit_poll();
    }
    void wait_for_input() override
    {
        log_.count_call();
        front_end_.wait_for_input();
    }
    void standard_output(std::string_view text) override { front_end_.standard_output(text); }

private:
    pc::Host& front_end_;
    InputLog& log_;
};

}  // namespace host
