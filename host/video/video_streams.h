// What a VideoFile holds of FFmpeg's: the container, its streams and their
// encoders, and the hand-off of pictures to the video's thread, which
// encodes one picture while the next is drawn into the other.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/video/ffmpeg_library.h"
#include "host/video/video_io.h"

namespace host {

struct FormatFree {
    void operator()(AVFormatContext* format) const { ffmpeg::avformat_free_context(format); }
};
struct CodecFree {
    void operator()(AVCodecContext* codec) const { ffmpeg::avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { ffmpeg::av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { ffmpeg::av_packet_free(&packet); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct VideoStreams {
    std::optional<VideoBytes> file;  // once the encoders are found
    FileCursor cursor;
    IoPtr io;
    std::unique_ptr<AVFormatContext, FormatFree> format;
    std::mutex muxing;  // the container takes packets from both threads

    CodecPtr sound;
    AVStream* sound_stream = nullptr;
    FramePtr samples;
    PacketPtr sound_packet;
    std::vector<std::int16_t> pending;  // sound not yet a whole codec frame
    std::int64_t samples_sent = 0;
    bool sound_delay_in_blocks = false;

    CodecPtr video;
    AVStream* video_stream = nullptr;
    std::array<FramePtr, 2> pictures;
    int drawing = 0;  // the picture being drawn
    bool drawn_before = false;
    PacketPtr video_packet;
    std::map<std::int64_t, std::int64_t> frames_shown;  // by frame number, until their packets come
    std::thread encoding;
    std::mutex handing;
    std::condition_variable handed;
    AVFrame* to_encode = nullptr;  // handed to the thread, not yet taken
    bool encoding_busy = false;
    std::int64_t to_encode_shown = 0;
    bool no_more_pictures = false;
    std::exception_ptr encoding_failure;

    std::int64_t last_frame_number = 0;  // the last frame given: the GIF's delay, the closing frame
    std::int64_t last_frame_ends = 0;
    bool finished = false;
};

// The frame (nullptr: the end) into the codec, and the packets it has
// ready into the container.
void send(VideoStreams& s, AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame,
          const std::string& path);
// A codec frame of sound, or the last, shorter one.
void send_samples(VideoStreams& s, std::span<const std::int16_t> samples, const std::string& path);

// Starts the video's thread.
void start_encoding(VideoStreams& s, const std::string& path);
// The picture to draw the next frame into, holding the frame before.
AVFrame* next_picture(VideoStreams& s, const std::string& path);
// To the video's thread, once it has encoded the picture before: shown
// from frame_number for frames_shown 70 Hz frames.
void hand_over(VideoStreams& s, AVFrame* picture, std::int64_t frame_number, std::int64_t frames_shown);
// Waits until the video's thread has encoded what it was given, and ends
// it; throws what failed there.
void finish_encoding(VideoStreams& s);
// Ends the video's thread, if it runs.
void stop_encoding(VideoStreams& s);

}  // namespace host
