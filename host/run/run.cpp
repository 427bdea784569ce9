#include "host/run/run.h"

#include <stdexcept>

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
    const std::uint64_t powered_on_us = steady_now_us();
    const double cpu_at_power_on_s = process_cpu_s();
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
    RunStats& stats = run.result.stats;
    stats.wall_s = static_cast<double>(steady_now_us() - powered_on_us) / 1e6;
    stats.virtual_s = static_cast<double>(machine.now_us) / 1e6;
    if (stats.wall_s > 0.0) {
        stats.process_share = (process_cpu_s() - cpu_at_power_on_s) / stats.wall_s;
    }
    run.outputs.finish();
    run.result.speaker_calls = machine.speaker.calls;
    if (!run.log.failure().empty()) {
        run.result.output_failures.push_back(run.log.failure());
    }
    run.result.output_failures.insert(run.result.output_failures.end(), run.outputs.failures().begin(),
                                      run.outputs.failures().end());
    run.result.unreached_outputs = run.outputs.unreached();
    return run.result;
}

void write_run_stats(const RunOptions& options, RunResult& result)
{
    if (options.stats_path.empty()) {
        return;
    }
    RunStats stats = result.stats;
    add_process_figures(stats);
    try {
        write_stats(options.stats_path, stats);
    } catch (const std::runtime_error& error) {
        result.output_failures.emplace_back(error.what());
    }
}

}  // namespace host
