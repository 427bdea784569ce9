// The headless host. Virtual time moves only when the program waits, and
// then at once: a wait delivers, in time order, the scripted key events and
// takes the screen dumps that fall inside it, each at its own instant, and
// leaves the clock at the wait's end. --until cuts the first wait that
// would reach it; getch with nothing left to type, or a keyboard polled
// forever with the clock standing still, cut the run as well. A replay
// needs no such guard: its journal ends the run where the recorded run
// ended.
#include "host/headless/headless.h"

#include <algorithm>

#include "host/headless/run_outputs.h"
#include "host/headless/timeline.h"
#include "host/journal/input_log.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace host {

namespace {

// kbhit calls in a row with the clock at one reading before the run is cut.
constexpr int polls_without_progress = 10'000;

std::string ms_text(std::uint64_t time_us)
{
    return std::to_string(time_us / 1000) + " ms";
}

class HeadlessHost final : public pc::Host {
public:
    HeadlessHost(const HeadlessOptions& options, RunOutputs& outputs, InputLog& log, HeadlessResult& result)
        : timeline_(run_timeline(options, outputs, log)),
          until_us_(us_from_ms(options.until_ms)),
          echo_(options.standard_output_echo),
          result_(result)
    {
    }

    void advance_to(std::uint64_t target_us) override
    {
        if (target_us >= until_us_) {
            timeline_.carry_clock_to(until_us_, false);
            throw pc::ProgramStopped{3, "the run reached --until at " + ms_text(until_us_)};
        }
        timeline_.carry_clock_to(target_us);
    }

    void kbhit_poll() override
    {
        const std::uint64_t now_us = pc::machine().now_us;
        timeline_.carry_clock_to(now_us);
        if (timeline_.replaying()) {
            return;
        }
        if (now_us != polled_at_us_) {
            polled_at_us_ = now_us;
            polls_at_one_reading_ = 0;
        }
        if (++polls_at_one_reading_ >= polls_without_progress) {
            throw pc::ProgramStopped{3, "the program polled the keyboard " + std::to_string(polls_without_progress) +
                                            " times while the clock stood at " + ms_text(now_us) + "; the run was cut"};
        }
    }

    void wait_for_input() override
    {
        const std::uint64_t next_us = timeline_.next_event_us();
        if (next_us == never_us) {
            timeline_.no_input_for_wait();
        }
        advance_to(std::max(next_us, pc::machine().now_us));
    }

    void standard_output(std::string_view text) override
    {
        result_.standard_output.append(text);
        if (echo_ != nullptr) {
            echo_->write(text.data(), static_cast<std::streamsize>(text.size()));
            echo_->flush();
        }
    }

    void program_returned(int exit_status) const { timeline_.program_returned(exit_status); }

private:
    Timeline timeline_;
    std::uint64_t until_us_;
    std::ostream* echo_;
    HeadlessResult& result_;
    std::uint64_t polled_at_us_ = never_us;
    int polls_at_one_reading_ = 0;
};

}  // namespace

HeadlessResult run_headless(const HeadlessOptions& options, Program program)
{
    HeadlessResult result;
    RunOutputs outputs(options);
    InputLog log(options.record_path, options.clock_s);
    HeadlessHost host(options, outputs, log, result);
    LoggedHost logged(host, log);
    pc::Machine& machine = pc::machine();
    machine.power_on(logged, options.clock_s);
    try {
        result.exit_status = program();
        host.program_returned(result.exit_status);
        log.exited(result.exit_status);
    } catch (const pc::ProgramStopped& stopped) {
        result.exit_status = stopped.exit_status;
        result.message = stopped.message;
        log.stopped(stopped);
    }
    machine.detach_host();
    result.end_us = machine.now_us;
    outputs.finish();
    result.speaker_calls = machine.speaker.calls;
    return result;
}

}  // namespace host
