#include "host/video/video_recording.h"

#include "host/video/video_encoder.h"

namespace host {

RecorderMaker video_recording(const VideoOptions& video, WhenBehind when_behind, std::ostream& messages)
{
    return [video, when_behind, &messages]() -> std::unique_ptr<RunRecorder> {
        return std::make_unique<VideoRecorder>(std::make_unique<VideoEncoder>(video.path, video.size), when_behind,
                                               messages, video.progress);
    };
}

}  // namespace host
