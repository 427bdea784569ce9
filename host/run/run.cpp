#include "host/run/run.h"

#include "platform/machine.h"

namespace host {

Run::Run(const RunOptions& options)
    : options(options),
      outputs(options),
      log(options.record_path, options.clock_s, options.arguments),
      timeline(run_timeline(options, outputs, log)),
      until_us_(us_from_ms(options.until_ms))
{
}

void Run::standard_output(std::string_view text)
{
    result.standard_output.append(text);
    if (options.standard_output_echo) {
        options.standard_output_echo(text);
    }
}

void Run::stop_at_until() const
{
    throw pc::ProgramStopped{3, "the run reached --until at " + std::to_string(until_us_ / 1000) + " ms"};
}

RunResult run_program(Run& run, FrontEndHost& front_end, const Program& program)
{
    LoggedHost logged(front_end, run.log);
    pc::Machine& machine = pc::machine();
    machine.power_on(logged, run.options.clock_s);
    try {
        run.result.exit_status = program();
        run.timeline.program_returned(run.result.exit_status);
        run.log.exited(run.result.exit_status);
        front_end.program_returned();
        run.result.main_returned = true;
    } catch (const pc::ProgramStopped& stopped) {
        front_end.program_stopped();
        run.result.exit_status = stopped.exit_status;
        run.result.message = stopped.message;
        run.log.stopped(stopped);
    }
    machine.detach_host();
    run.result.end_us = machine.now_us;
    run.outputs.finish();
    run.result.speaker_calls = machine.speaker.calls;
    if (!run.log.failure().empty()) {
        run.result.output_failures.push_back(run.log.failure());
    }
    run.result.output_failures.insert(run.result.output_failures.end(), run.outputs.failures().begin(),
                                      run.outputs.failures().end());
    return run.result;
}

}  // namespace host
