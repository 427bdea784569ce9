// FFmpeg's libraries, opened when the first video is made rather than with
// the program: libavcodec brings a hundred shared libraries of codecs with
// it, which every run, with a video or not, would otherwise map and
// relocate before main (five times a headless run's start-up, and 160 MB of
// address space). Each function the videos call is a pointer here, of the
// type the library's header declares it with, called as ffmpeg::name(...).
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

// clang-format off
#define QUADROVEX_FFMPEG_FUNCTIONS(X) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_dict_free) \
    X(av_dict_parse_string) \
    X(av_dict_set) \
    X(av_free) \
    X(av_freep) \
    X(av_frame_alloc) \
    X(av_frame_copy) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_interleaved_write_frame) \
    X(av_log_set_callback) \
    X(av_malloc) \
    X(av_opt_set_int) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(av_reduce) \
    X(av_rescale_q) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_from_context) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avformat_alloc_output_context2) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_write_header) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(avio_flush)
// clang-format on

namespace host::ffmpeg {

#define QUADROVEX_FFMPEG_POINTER(name) inline decltype(&::name) name = nullptr;
QUADROVEX_FFMPEG_FUNCTIONS(QUADROVEX_FFMPEG_POINTER)
#undef QUADROVEX_FFMPEG_POINTER

// Opens the libraries and finds every function, the first time. Returns
// why they cannot be used, or nothing when they can.
const std::string& load();

}  // namespace host::ffmpeg
