// A recording that follows a run on the virtual clock, taken as the timed
// dumps are: whoever moves the clock carries it through each of its
// instants, where it takes the machine as it is, and when the run ends it
// is finished and written. The run's video is one (host/video); the run
// knows no more of it than this, so every front end records it and only the
// entry, which makes it, needs its encoders.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/machine.h"

namespace host {

class RunRecorder {
public:
    virtual ~RunRecorder() = default;

    // The instant at which the recorder next takes the machine.
    virtual std::uint64_t next_instant_us() const = 0;
    // The clock stands at next_instant_us(): takes the machine as it is now.
    virtual void take(const pc::Machine& machine) = 0;
    // The run has ended, every instant up to its end taken: the recording
    // is completed from the machine as the run left it, and written. Throws
    // std::runtime_error naming its file when it cannot be.
    virtual void finish(const pc::Machine& machine) = 0;
};

// Makes the recorder when the run begins; throws std::runtime_error naming
// its file when it cannot be made, before anything has run.
using RecorderMaker = std::function<std::unique_ptr<RunRecorder>()>;

}  // namespace host
