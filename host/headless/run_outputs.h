// What a run writes besides its standard output: the screen dumps at their
// virtual instants, the video's frames at theirs, and when the run ends the
// `end` dumps, the speaker log, its sound and the video. Both front ends use it, so that a window run and a
// headless run with the same options write the same kinds of files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/video/video_recorder.h"

namespace host {

class RunOutputs {
public:
    // A video's encoder that falls behind makes the run wait for it, or
    // with WhenBehind::drop (the window) loses frames instead. Throws
    // std::runtime_error when the video cannot be made (its kind unknown,
    // its encoder missing, its folder not writable).
    explicit RunOutputs(const HeadlessOptions& options, WhenBehind video_when_behind = WhenBehind::wait);

    // The instant of the earliest timed dump or video frame not yet taken;
    // UINT64_MAX when none is left.
    std::uint64_t next_dump_us() const;

    // Takes every timed dump and video frame due at or before instant_us,
    // from the machine as it is now.
    void take_due(std::uint64_t instant_us);

    // The run has ended: the timed dumps the clock has reached, the `end`
    // dumps, the speaker log and the WAV of the whole run, then the video.
    void finish();

private:
    enum class Kind { snapshot, vram, textscreen };
    struct Request {
        std::uint64_t when_us = 0;
        Kind kind = Kind::snapshot;
        std::string path;
    };

    static void take(const Request& request);

    std::vector<Request> timed_;  // by instant; taken ones are before next_timed_
    std::size_t next_timed_ = 0;
    std::vector<Request> at_end_;
    std::string tones_path_;
    std::string wav_path_;
    std::unique_ptr<VideoRecorder> video_;
};

}  // namespace host
