/*
 * Runs a program through run_headless and gathers what it did into one Outcome. The key script is
 * parsed first; during the run a recorder writes the screens straight into the Outcome, and the
 * status, output and tones are copied from the result afterwards. The recorder holds the Outcome
 * by reference, so it must outlive the recorder's use.
 */
#include "host/testing/testing.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "host/headless/headless.h"
#include "host/media/image.h"
#include "host/run/key_script.h"
#include "platform/machine.h"

namespace host::testing {

namespace {

Screen screen_of(const pc::Machine& machine, std::uint64_t time_ms)
{
    std::vector<std::uint8_t> bytes = screen_and_dac(machine);
    Screen screen;
    screen.time_ms = time_ms;
    // The buffer holds the screen memory first and the DAC behind it, so the DAC must be copied
    // out before resize cuts it off.
    screen.dac.assign(bytes.begin() + pc::screen_bytes, bytes.end());
    bytes.resize(pc::screen_bytes);
    screen.memory = std::move(bytes);
    screen.text = text_screen_utf8(machine);
    return screen;
}

// Takes the screen at its instants, as the run's timed dumps are taken,
// and at the end.
class ScreenTaker final : public RunRecorder {
public:
    ScreenTaker(std::vector<std::uint64_t> instants_ms, Outcome& outcome)
        : instants_ms_(std::move(instants_ms)), outcome_(outcome)
    {
        // next_ only moves forward, so the instants must ascend: 800, 500 is taken as 500, 800. A
        // duplicate stays an instant of its own.
        std::sort(instants_ms_.begin(), instants_ms_.end());
    }

    std::uint64_t next_instant_us() const override
    {
        return next_ < instants_ms_.size() ? us_from_ms(instants_ms_[next_]) : never_us;
    }
    // Call it only while next_instant_us is not never_us, as the index is not checked. The screen
    // carries the instant asked for, not the machine's clock.
    void take(const pc::Machine& machine) override
    {
        outcome_.screens.push_back(screen_of(machine, instants_ms_[next_++]));
    }
    // The end is cut to whole milliseconds: 1'234'567 us gives 1234.
    void finish(const pc::Machine& machine) override { outcome_.end = screen_of(machine, machine.now_us / 1000); }

private:
    std::vector<std::uint64_t> instants_ms_;
    std::size_t next_ = 0;
    Outcome& outcome_;
};

}  // namespace

Outcome run(const ProgramInfo& program, const Options& options)
{
    const KeyScript script = parse_key_script(options.keys);
    if (script.error) {
        throw std::invalid_argument("keys:" + std::to_string(script.error->line) + ": " + script.error->reason);
    }
    Outcome outcome;
    RunOptions run_options;
    run_options.keys = script.events;
    run_options.clock_s = options.clock_s;
    run_options.until_ms = options.until_ms;
    run_options.arguments = options.arguments;
    // The recorder gets its own copy of the instants to sort, which leaves the caller's options
    // untouched.
    run_options.make_recorder = [&] { return std::make_unique<ScreenTaker>(options.screens_at_ms, outcome); };
    const RunResult result = run_headless(run_options, started(program, run_options.arguments));
    outcome.exit_status = result.exit_status;
    outcome.main_returned = result.main_returned;
    outcome.message = result.message;
    outcome.standard_output = result.standard_output;
    for (const pc::SpeakerCall& call : result.speaker_calls) {
        outcome.tones.push_back({call.time_us, call.hz});
    }
    return outcome;
}

}  // namespace host::testing
