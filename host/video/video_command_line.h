// The video's options on the command line: declared here, beside the
// video, and read into what the command line asks of it.
#pragma once

#include <string>

#include "host/run/run_options.h"
#include "host/video/video_options.h"

namespace CLI {
class App;
}

namespace host {

// The video's options as the command line gives them.
struct GivenVideoOptions {
    std::string path;  // empty: not given
    std::string size;
    bool quiet = false;
};

// Declares the video's options on app, to be parsed into given.
void add_video_options(CLI::App& app, GivenVideoOptions& given);

// What the command line asks of the video; throws OptionRefusal for a
// name of no known kind, a bad size, or a size with no video.
VideoOptions video_options(const GivenVideoOptions& given);

// How long the run will be in virtual time, for the video's progress bar.
ProgressBar expected_length(const RunOptions& run, bool until_given);

}  // namespace host
