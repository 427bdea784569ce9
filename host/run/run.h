// One run of a program on the virtual PC, whatever brings the machine to
// life: the parts every front end shares (the outputs, the input log with
// its journal, the timeline of keys and dumps) and the one way to run a
// program on a front end's host: power on, run, catch the stop, close the
// journal, write the outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/input_log.h"
#include "host/run/run_options.h"
#include "host/run/run_outputs.h"
#include "host/run/run_stats.h"
#include "host/run/timeline.h"
#include "platform/host.h"
#include "platform/speaker.h"

namespace host {

struct RunResult {
    // How the run ended, as its journal records it: 0 main returned (or the
    // window was closed, or a stop signal came in a window), 3 cut (also by
    // a stop signal, headless); a replay ends with the status of the stop it
    // recorded, and with 3 when it leaves the recorded course.
    int exit_status = 0;
    bool main_returned = false;   // false: the program was stopped inside a host call
    std::string standard_output;  // what the program wrote to its stdout
    std::string message;          // why the run was cut or stopped (empty when main returned)
    std::uint64_t end_us = 0;     // the virtual clock at the end
    std::vector<pc::SpeakerCall> speaker_calls;
    // The pacing and the CPU share over the run; the front end adds its own.
    RunStats stats;
    // "cannot write FILE: reason" for each output that could not be
    // written (the journal first, then the others as they were attempted);
    // every other output was written.
    std::vector<std::string> output_failures;
    // "--vram WHEN:FILE not written: the run ended at MS ms" for each dump
    // whose instant the run never reached; the status stays the run's.
    std::vector<std::string> unreached_outputs;

    // The status the program ends with: 1 when an output could not be
    // written, whatever the run's own; else the run's.
    int final_status() const { return output_failures.empty() ? exit_status : 1; }
};

// Thrown from inside a host call when the run goes back (Run::go_back_to):
// run_program catches it, powers on again and replays the course.
struct RunRestart {};

// What a front end's host shares with the other front ends in one run. The
// front end makes it from the options (which must outlive it), then its
// host from it.
class Run {
public:
    // Opens the journal when one is to be recorded.
    explicit Run(const RunOptions& options);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The program's standard output: kept in the result, and echoed.
    void standard_output(std::string_view text);

    // --until: the instant of the cut, and the cut itself once the clock
    // stands there.
    std::uint64_t until_us() const { return until_us_; }
    [[noreturn]] void stop_at_until() const;

    // Going back in the run (host/run/course.h): to the end of course, a
    // point of this run or a saved game, then the source's keys from there,
    // or the player's alone when then_player. The front end's host throws
    // RunRestart from the host call it is in, or returns true from
    // FrontEndHost::after_end. A run that makes a video cannot go back (the
    // video has the frames already): why not, then; else empty.
    std::string go_back_to(Journal course, bool then_player);
    bool going_back() const { return target_.has_value(); }
    // The calendar time the machine powers on with: the options', or the
    // saved game's that was loaded.
    std::uint32_t clock_s() const { return clock_s_; }
    // The machine powers on again: the course, the journal, the timed dumps
    // and the result begin anew, and the timeline plays the course to its
    // end.
    void restart();

    const RunOptions& options;
    RunOutputs outputs;
    InputLog log;
    Timeline timeline;
    RunResult result;  // filled as the run goes; whole when run_program returns

private:
    std::uint64_t until_us_;
    std::optional<Journal> target_;
    std::uint32_t clock_s_;
    bool then_player_ = false;
};

// A front end's host, as run_program drives it.
class FrontEndHost : public pc::Host {
public:
    // The program's main has returned; the outputs are written next.
    virtual void program_returned() {}
    // The program was stopped inside a host call (pc::ProgramStopped); the
    // outputs are written next.
    virtual void program_stopped() {}
    // The wall clock the run's pacing is measured on, in microseconds.
    virtual std::uint64_t wall_us() { return steady_now_us(); }
    // How long the program stood paused so far, on that clock: left out of
    // the pacing and reported on its own.
    virtual std::uint64_t paused_us() const { return 0; }
    // The run goes back (RunRestart): the machine powers on next.
    virtual void restarting() {}
    // main has returned and the outputs are written: a front end that shows
    // the last screen shows it here. True when the player went back from it
    // (Run::go_back_to): the run then goes on from there.
    virtual bool after_end() { return false; }
};

// Powers the machine on with front_end as its host, every host call counted
// by the run's input log, and runs program to its end: main returning, a
// pc::ProgramStopped from the host, or any other exception out of main,
// which stops the run with status 1 and its text. Then closes the journal
// and writes the outputs. A program that calls exit has its run finished
// so as the process ends (options.ended_by_exit is told); one that aborts
// leaves no temporary file. An output that cannot be written, at the end or during the run,
// stops nothing: the run goes on to its end, every other output is written,
// and the result lists the failures. The machine is left as the run ended,
// for callers that inspect it. A run that goes back (RunRestart, or
// after_end) powers on again and goes on, as often as it goes back: the
// outputs are those of the course finally played.
RunResult run_program(Run& run, FrontEndHost& front_end, const Program& program);

// Writes result's figures to --stats, when it was given, with the process's
// own (CPU time, peak size) as they are now. A file that cannot be written
// is one more of result's output failures.
void write_run_stats(const RunOptions& options, RunResult& result);

}  // namespace host
