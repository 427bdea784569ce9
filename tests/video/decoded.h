// A video file read back with FFmpeg's libraries, as a player would: every
// frame and sample decoded, with their times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct DecodedFrame {
    double time_s = 0;
    std::int64_t pts = 0;           // in the stream's time base
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

struct DecodedVideo {
    int width = 0;
    int height = 0;
    int sample_aspect_num = 0;
    int sample_aspect_den = 0;
    int time_base_num = 0;
    int time_base_den = 0;
    std::int64_t frames_in_header = 0;  // the stream's own count, 0 when it has none
    double duration_s = 0;              // the container's
    double end_s = 0;                   // where the container's timeline ends: its start and duration
    std::string video_codec;
    std::string sound_codec;  // empty without sound
    std::vector<DecodedFrame> frames;
    std::vector<float> samples;  // mono, -1..1
    double sound_start_s = 0;    // the first sample's time
    int sample_rate = 0;

    // The frame shown at time_s: the last that starts at or before it.
    const DecodedFrame& shown_at(double time_s) const;
};

// Throws std::runtime_error when the file cannot be read.
DecodedVideo decode_video(const std::string& path);

// The colour table of a GIF file: its global one, 256 entries.
std::vector<std::uint8_t> gif_global_palette(const std::string& path);

}  // namespace test
