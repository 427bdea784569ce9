/*
 * Declares the video options, turns the parsed strings into VideoOptions, and works out the run's
 * length for the progress bar. The parser writes into `given`, so that has to live until the parse
 * is over, and video_options is called after it.
 */
#include "host/video/video_command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>

#include "host/input/printable.h"
#include "host/run/option_values.h"

namespace host {

void add_video_options(CLI::App& app, GivenVideoOptions& given)
{
    app.add_option("--video", given.path,
                   "write the run as a video: .mp4, .webm, .mkv (lossless) or .gif, by the name (default: none)")
        ->type_name("FILE");
    app.add_option(
           "--video-size", given.size,
           "the video's frame size, both even; the picture fills it at 4:3 (default: 640x480, a .mkv 640x400, a GIF "
           "320x240)")
        ->type_name("WxH");
    app.add_flag("--quiet", given.quiet,
                 "no progress bar while a video renders (default: a bar when stderr is a terminal)");
}

VideoOptions video_options(const GivenVideoOptions& given)
{
    VideoOptions video;
    video.path = given.path;
    if (!given.path.empty() && !container_for(given.path)) {
        throw OptionRefusal{"--video " + given.path + ": " + std::string(unknown_container_reason)};
    }
    // The size's form is tested before the missing path, so a bad size without a video is refused
    // as a bad size.
    if (!given.size.empty()) {
        const std::optional<VideoSize> size = parse_video_size(given.size);
        if (!size) {
            throw OptionRefusal{"--video-size: " + quoted_field(given.size) + " is not WxH, both even, from 2 to " +
                                std::to_string(largest_video_side)};
        }
        if (given.path.empty()) {
            throw OptionRefusal{"--video-size is the size of a --video, and none is asked for"};
        }
        video.size = *size;
    }
    return video;
}

// A journal knows, --until bounds it, and a key script's last event is
// where a scripted run most likely ends.
ProgressBar expected_length(const RunOptions& run, bool until_given)
{
    const std::uint64_t until_us = us_from_ms(run.until_ms);
    // A replay ends at whichever comes first: a journal of 5 s with until_ms at 3000 gives 3 s. It
    // is tested first, so until_given and the keys make no difference to it.
    if (run.replay) {
        return {nullptr, std::min(run.replay->journal.end.time_us, until_us), false};
    }
    if (until_given) {
        return {nullptr, until_us, false};
    }
    if (!run.keys.empty()) {
        // The one case with `true`: the run can go on past its last key.
        return {nullptr, us_from_ms(run.keys.back().time_ms), true};
    }
    return {};
}

}  // namespace host
