// What a run writes besides its standard output: the screen dumps at their
// virtual instants, the recorder's (the video's) at its own, and when the
// run ends the `end` dumps, the speaker log, its sound and the recording.
// Every front end uses it, so that a window, a page and a headless run with
// the same options write the same things. An output that cannot be written
// is noted and the run goes on: every other output is still written. A
// dump whose instant the run never reaches is noted too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/run/run_options.h"

namespace host {

class RunOutputs {
public:
    // Throws std::invalid_argument when pictures are asked for and the
    // options give no way to write them. A recorder that cannot be made is
    // a failure of its output: the run goes on without it.
    explicit RunOutputs(const RunOptions& options);

    // The earliest instant of a timed dump or of the recorder not yet
    // taken; never_us when none is left.
    std::uint64_t next_dump_us() const;

    // Takes every timed dump and recorder's instant due at or before instant_us,
    // from the machine as it is now.
    void take_due(std::uint64_t instant_us);

    // The run has ended: the timed dumps the clock has reached, the `end`
    // dumps, the speaker log and the WAV of the whole run, then the
    // recording.
    void finish();

    // The machine powers on again (the run goes back): every timed dump is
    // taken anew as the clock reaches it, and the failures begin anew.
    void restart();

    // "cannot write FILE: reason" for each output that could not be
    // written, in the order they were attempted.
    const std::vector<std::string>& failures() const { return failures_; }

    // "--vram WHEN:FILE not written: the run ended at MS ms" for each timed
    // dump whose instant the run never reached, by instant; after finish.
    const std::vector<std::string>& unreached() const { return unreached_; }

private:
    enum class Kind { snapshot, vram, textscreen };
    struct Request {
        std::uint64_t when_us = 0;
        Kind kind = Kind::snapshot;
        std::string path;
    };

    static const char* option_name(Kind kind);
    void take(const Request& request);
    // Runs write, noting its failure; returns whether it succeeded.
    template <typename Write>
    bool attempt(const Write& write);

    std::vector<Request> timed_;  // by instant; taken ones are before next_timed_
    std::size_t next_timed_ = 0;
    std::vector<Request> at_end_;
    std::string tones_path_;
    std::string wav_path_;
    PictureWriter write_picture_;
    std::unique_ptr<RunRecorder> recorder_;
    std::vector<std::string> failures_;
    std::vector<std::string> unreached_;
};

}  // namespace host
