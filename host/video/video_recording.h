// A run's video as the entry hands it to the run: the maker of its
// recorder, which the run calls when it begins.
#pragma once

#include <ostream>
#include <string_view>

#include "host/run/run_recorder.h"
#include "host/video/video_options.h"
#include "host/video/video_recorder.h"

namespace host {

// The recorder of the video that `video` asks for, its encoder falling
// behind as when_behind says; messages: where lost frames are reported,
// after program_name.
// Making it throws std::runtime_error naming the file when the video cannot
// be made (its kind unknown, its encoder missing, its folder not writable);
// the run notes that as an output not written and goes on.
RecorderMaker video_recording(const VideoOptions& video, WhenBehind when_behind, std::ostream& messages,
                              std::string_view program_name);

}  // namespace host
