/*
 * Defers building the encoder and its recorder until the returned maker is called.
 */
#include "host/video/video_recording.h"

#include <string>

#include "host/video/video_encoder.h"

namespace host {

RecorderMaker video_recording(const VideoOptions& video, WhenBehind when_behind, std::ostream& messages,
                              std::string_view program_name)
{
    // Options and name are copied in; messages is held by reference, so the stream must outlive
    // the maker.
    return [video, when_behind, &messages, name = std::string(program_name)]() -> std::unique_ptr<RunRecorder> {
        return std::make_unique<VideoRecorder>(std::make_unique<VideoEncoder>(video.path, video.size), when_behind,
                                               messages, name, video.progress);
    };
}

}  // namespace host
