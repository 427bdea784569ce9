// A video file, encoded with FFmpeg's libraries: frames and sound in,
// the container out. The file is written as it is encoded, to a temporary
// beside it (OutputFile) that is renamed into place when the video is
// complete, so that a failed or interrupted encoding leaves nothing under
// the file's name.
//
// Each kind (.mp4, .webm, .mkv, .gif) is encoded as its row in
// container_traits.cpp describes; decoded, the lossless .mkv's frames and
// sound equal what went in.
//
// The colour conversion and the drawing of the next picture happen on the
// caller's thread while the video encoder works on the last picture on a
// thread of its own; the sound is encoded on the caller's.
//
// Frames come with their 70 Hz frame number and how many frames they last;
// only frames that differ from the one before are given, so the streams
// have a variable frame rate on a 1/70 s time base (MP4 keeps that time
// base; Matroska counts in milliseconds, GIF in hundredths of a second,
// each frame's start rounded to the nearest).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/media/frame_scaler.h"
#include "host/media/image.h"
#include "host/video/container_traits.h"
#include "host/video/video_format.h"

namespace host {

struct VideoStreams;

class VideoFile {
public:
    // Opens the encoders; without a size, the container's default. Throws
    // std::runtime_error naming the file: an unknown extension, an encoder
    // that this FFmpeg lacks, a folder that cannot be written.
    VideoFile(const std::string& path, std::optional<VideoSize> size);
    VideoFile(const std::string& path, VideoSize size, Container container, Encoders encoders);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    Container container() const { return container_; }
    VideoSize size() const { return size_; }
    bool has_sound() const;

    // An RGB frame of the video's size (every container but GIF) that
    // differs from the frame before only inside `changed` (the first frame:
    // all of it), shown from frame_number for frames_shown 70 Hz frames.
    void add_frame(const Image& frame, const RowSpans& changed, std::int64_t frame_number, std::int64_t frames_shown);
    // Palette indices and their colour table (GIF).
    void add_frame(const IndexedImage& frame, const std::array<std::uint8_t, 768>& palette, std::int64_t frame_number,
                   std::int64_t frames_shown);
    // The next samples, 48000 Hz mono; ignored without sound.
    void add_sound(std::span<const std::int16_t> samples);

    // Drains the encoders, closes the container and puts the file in place.
    // Throws std::runtime_error naming the file when it cannot be written.
    void finish();

private:
    void finish_sound();

    std::string path_;
    Container container_;
    VideoSize size_;
    std::unique_ptr<VideoStreams> streams_;
};

}  // namespace host
