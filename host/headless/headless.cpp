/*
 * Moves the virtual clock for a program run without a window. Each host call checks for a stop
 * signal first, then works through the run's timeline, which delivers keys and takes dumps as the
 * clock moves. A signal or endless polling cuts the run by throwing pc::ProgramStopped with status
 * 3.
 */
#include "host/headless/headless.h"

#include <algorithm>
#include <string>

#include "host/run/stop_signals.h"
#include "platform/machine.h"

namespace host {

namespace {

// kbhit calls in a row with the clock at one reading before the run is cut.
constexpr int polls_without_progress = 10'000;

// A stop signal cuts the run, as --until does: the contract's status 3.
void stop_if_signalled()
{
    if (const int signal = stop_signal(); signal != 0) {
        throw pc::ProgramStopped{3, signal_stop_message(signal)};
    }
}

}  // namespace

void HeadlessHost::advance_to(std::uint64_t target_us)
{
    stop_if_signalled();
    run_.timeline.note_host_call();
    if (target_us >= run_.until_us()) {
        // False leaves out keys scripted at the until instant itself: with until at 5000 us, a key
        // at 4999 is delivered and one at 5000 is not.
        run_.timeline.carry_clock_to(run_.until_us(), false);
        run_.stop_at_until();
    }
    run_.timeline.carry_clock_to(target_us);
}

void HeadlessHost::kbhit_poll()
{
    stop_if_signalled();
    const std::uint64_t now_us = pc::machine().now_us;
    run_.timeline.note_host_call();
    run_.timeline.carry_clock_to(now_us);
    if (run_.timeline.replaying()) {
        return;
    }
    if (now_us != polled_at_us_) {
        polled_at_us_ = now_us;
        polls_at_one_reading_ = 0;
    }
    // The first poll at a new reading counts as 1, so the 10,000th at that same reading throws.
    if (++polls_at_one_reading_ >= polls_without_progress) {
        throw pc::ProgramStopped{3, "the program polled the keyboard " + std::to_string(polls_without_progress) +
                                        " times while the clock stood at " + std::to_string(now_us / 1000) +
                                        " ms; the run was cut"};
    }
}

void HeadlessHost::wait_for_input()
{
    stop_if_signalled();
    const std::uint64_t next_us = run_.timeline.next_event_us();
    if (next_us == never_us) {
        run_.timeline.no_input_for_wait();
    }
    // An event already due must not pull the clock back, hence the later of the two.
    advance_to(std::max(next_us, pc::machine().now_us));
}

RunResult run_headless(const RunOptions& options, const Program& program)
{
    Run run(options);
    HeadlessHost host(run);
    RunResult result = run_program(run, host, program);
    result.stats.front_end = "headless";
    write_run_stats(options, result);
    return result;
}

}  // namespace host
