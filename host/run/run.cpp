#include "host/run/run.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "host/media/file_output.h"
#include "platform/machine.h"

namespace host {

Run::Run(const RunOptions& options)
    : options(options),
      outputs(options),
      log(options.record_path, options.clock_s, options.arguments),
      timeline(run_timeline(options, outputs, log)),
      until_us_(us_from_ms(options.until_ms)),
      clock_s_(options.clock_s)
{
    if (options.take_over_ms) {
        timeline.take_over_at(*options.take_over_ms == when_end ? never_us : us_from_ms(*options.take_over_ms));
    }
    if (options.load) {
        if (const std::string why = go_back_to(options.load->journal, true); !why.empty()) {
            throw std::invalid_argument(options.load->path + ": " + why);
        }
    }
}

// What a course replayed up to its point prints again was shown already.
void Run::standard_output(std::string_view text)
{
    result.standard_output.append(text);
    if (options.standard_output_echo && !timeline.fast_forwarding()) {
        options.standard_output_echo(text);
    }
}

void Run::stop_at_until() const
{
    // The exception unwinds through the program's own frames to the catch in run_program, which
    // takes the 3 as exit status.
    throw pc::ProgramStopped{3, "the run reached --until at " + std::to_string(until_us_ / 1000) + " ms"};
}

std::string Run::go_back_to(Journal course, bool then_player)
{
    if (options.make_recorder) {
        return "a run that makes a video cannot go back";
    }
    if (course.arguments != options.arguments) {
        return "the save is of a run with other arguments";
    }
    target_ = std::move(course);
    then_player_ = then_player;
    return {};
}

void Run::restart()
{
    clock_s_ = target_->clock_s;
    log.restart(clock_s_);
    timeline.rewind(*target_, then_player_);
    target_.reset();
    outputs.restart();
    result = {};
}

namespace {

// main has returned exit_status (or the program called exit with it).
void program_returned(Run& run, FrontEndHost& front_end, int exit_status)
{
    run.timeline.program_returned(exit_status);
    run.result.exit_status = exit_status;
    run.log.exited(exit_status);
    front_end.program_returned();
    run.result.main_returned = true;
}

void program_stopped(Run& run, FrontEndHost& front_end, const pc::ProgramStopped& stopped)
{
    front_end.program_stopped();
    run.result.exit_status = stopped.exit_status;
    run.result.message = stopped.message;
    run.log.stopped(stopped);
}

// An exception out of main stops the run as the front end's stops do: the
// journal records it, every output is written.
pc::ProgramStopped stop_for_exception()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return {1, "out of memory"};
    } catch (const std::exception& error) {
        return {1, std::string("the program threw: ") + error.what()};
    } catch (...) {
        return {1, "the program threw something that is no std::exception"};
    }
}

void finish_run(Run& run, FrontEndHost& front_end, std::uint64_t powered_on_us, double cpu_at_power_on_s)
{
    pc::Machine& machine = pc::machine();
    machine.detach_host();
    run.result.end_us = machine.now_us;
    RunStats& stats = run.result.stats;
    const std::uint64_t elapsed_us = front_end.wall_us() - powered_on_us;
    const std::uint64_t paused_us = std::min(front_end.paused_us(), elapsed_us);
    stats.wall_s = static_cast<double>(elapsed_us - paused_us) / 1e6;
    stats.paused_s = static_cast<double>(paused_us) / 1e6;
    stats.virtual_s = static_cast<double>(machine.now_us) / 1e6;
    if (elapsed_us > 0) {
        stats.process_share = (process_cpu_s() - cpu_at_power_on_s) / (static_cast<double>(elapsed_us) / 1e6);
    }
    run.outputs.finish();
    run.result.speaker_calls = machine.speaker.calls;
    if (!run.log.failure().empty()) {
        run.result.output_failures.push_back(run.log.failure());
    }
    run.result.output_failures.insert(run.result.output_failures.end(), run.outputs.failures().begin(),
                                      run.outputs.failures().end());
    run.result.unreached_outputs = run.outputs.unreached();
}

// The run in progress, for a program that calls exit: it leaves main with
// no unwinding, and the process ends after the handlers registered with
// on_exit have run.
struct RunInProgress {
    Run* run = nullptr;
    FrontEndHost* front_end = nullptr;
    std::uint64_t powered_on_us = 0;
    double cpu_at_power_on_s = 0.0;
};
RunInProgress in_progress;

// The run in progress while the program runs, however that part ends.
class ProgramRunning {
public:
    explicit ProgramRunning(const RunInProgress& run) { in_progress = run; }
    ~ProgramRunning() { in_progress = {}; }
    ProgramRunning(const ProgramRunning&) = delete;
    ProgramRunning& operator=(const ProgramRunning&) = delete;
};

#ifndef __EMSCRIPTEN__
void finish_at_exit(int exit_status, void*)
{
    if (in_progress.run == nullptr) {
        return;
    }
    const RunInProgress ending = std::exchange(in_progress, {});
    Run& run = *ending.run;
    try {
        program_returned(run, *ending.front_end, exit_status & 0xFF);
    } catch (const pc::ProgramStopped& stopped) {
        program_stopped(run, *ending.front_end, stopped);
    }
    finish_run(run, *ending.front_end, ending.powered_on_us, ending.cpu_at_power_on_s);
    if (run.options.ended_by_exit) {
        run.options.ended_by_exit(run.result);
    }
}

// A program that aborts ends at once, with nothing written; what is being
// written is removed, so that no temporary stays behind.
void remove_temporaries_on_abort(int)
{
    remove_temporary_files();
}

// Whether a program that calls exit will have its run finished.
bool watch_exit_and_abort()
{
    struct sigaction action {};
    action.sa_handler = remove_temporaries_on_abort;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, nullptr);
    return ::on_exit(finish_at_exit, nullptr) == 0;
}
#else
// A page's program ends with its page, which writes what it can.
bool watch_exit_and_abort()
{
    return false;
}
#endif

// One course from power-on: true when it ended in going back.
bool run_course(Run& run, FrontEndHost& front_end, const Program& program, const RunInProgress& progress)
{
    const ProgramRunning running(progress);
    try {
        try {
            program_returned(run, front_end, program());
        } catch (const pc::ProgramStopped&) {
            throw;
        } catch (const RunRestart&) {
            throw;
        } catch (...) {
            throw stop_for_exception();
        }
    } catch (const pc::ProgramStopped& stopped) {
        program_stopped(run, front_end, stopped);
    } catch (const RunRestart&) {
        return true;
    }
    return false;
}

}  // namespace

RunResult run_program(Run& run, FrontEndHost& front_end, const Program& program)
{
    static const bool finish_at_exit_registered = watch_exit_and_abort();
    LoggedHost logged(front_end, run.log);
    pc::Machine& machine = pc::machine();
    const std::uint64_t powered_on_us = front_end.wall_us();
    const double cpu_at_power_on_s = process_cpu_s();
    const RunInProgress progress =
        finish_at_exit_registered ? RunInProgress{&run, &front_end, powered_on_us, cpu_at_power_on_s} : RunInProgress{};
    for (;;) {
        machine.power_on(logged, run.clock_s());
        if (run_course(run, front_end, program, progress)) {
            front_end.restarting();
            run.restart();
            continue;
        }
        finish_run(run, front_end, powered_on_us, cpu_at_power_on_s);
        if (!run.result.main_returned || !front_end.after_end() || !run.going_back()) {
            return run.result;
        }
        front_end.restarting();
        run.restart();
    }
}

void write_run_stats(const RunOptions& options, RunResult& result)
{
    if (options.stats_path.empty()) {
        return;
    }
    // The process figures go into a copy: they reach the file, while result.stats stays as it was.
    RunStats stats = result.stats;
    add_process_figures(stats);
    try {
        write_stats(options.stats_path, stats);
    } catch (const std::runtime_error& error) {
        result.output_failures.emplace_back(error.what());
    }
}

}  // namespace host
