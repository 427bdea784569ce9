// What the command line asks of a run's video.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/video/terminal_line.h"
#include "host/video/video_format.h"

namespace host {

// A progress bar for a video rendered from a key script or a journal.
struct ProgressBar {
    TerminalLine* out = nullptr;        // a terminal; nullptr: no bar
    std::uint64_t expected_us = 0;      // the run's virtual length; 0 unknown
    bool expected_is_estimate = false;  // a key script's last event, not a known end
};

struct VideoOptions {
    std::string path;               // --video; empty: no video
    std::optional<VideoSize> size;  // --video-size; nullopt: the container's default
    ProgressBar progress;
};

}  // namespace host
