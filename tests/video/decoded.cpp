/*
 * Decodes a whole media file into memory with FFmpeg so that tests can look at its pictures,
 * samples and times. decode_video() opens the container, sets up one decoder per stream, then
 * passes each packet to the decoder of its stream and collects what comes out, draining the
 * decoders at the end. Pictures go through to_rgb() into packed RGB, and sound becomes floats. A
 * failed call that goes through check() ends the decoding with an exception, and the owning
 * pointers release the FFmpeg objects. The GIF palette is read straight from the file's bytes,
 * without FFmpeg.
 */
#include "tests/video/decoded.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace test {

namespace {

// FFmpeg reports errors as negative codes; zero and positive results pass.
void check(int code, const std::string& what)
{
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        throw std::runtime_error(what + ": " + text);
    }
}

// Rows are addressed through linesize, not the width, because FFmpeg may pad each row; the result
// has no padding.
std::vector<std::uint8_t> to_rgb(const AVFrame* frame)
{
    const int w = frame->width;
    const int h = frame->height;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* out = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            switch (frame->format) {
                // The planes come in the order green, blue, red, so red is read from plane 2.
                case AV_PIX_FMT_GBRP:
                    out[0] = frame->data[2][y * frame->linesize[2] + x];
                    out[1] = frame->data[0][y * frame->linesize[0] + x];
                    out[2] = frame->data[1][y * frame->linesize[1] + x];
                    break;
                // Plane 0 holds indices and plane 1 the palette, as 32-bit values with alpha on
                // top: 0xFF102030 gives 0x10, 0x20, 0x30.
                case AV_PIX_FMT_PAL8: {
                    const std::uint8_t index = frame->data[0][y * frame->linesize[0] + x];
                    const std::uint32_t colour = reinterpret_cast<const std::uint32_t*>(frame->data[1])[index];
                    out[0] = static_cast<std::uint8_t>(colour >> 16);
                    out[1] = static_cast<std::uint8_t>(colour >> 8);
                    out[2] = static_cast<std::uint8_t>(colour);
                    break;
                }
                case AV_PIX_FMT_BGRA: {
                    const std::uint8_t* in = frame->data[0] + y * frame->linesize[0] + x * 4;
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                    break;
                }
                case AV_PIX_FMT_YUV420P:
                    // Lossy streams: the brightness is enough to look at.
                    out[0] = out[1] = out[2] = frame->data[0][y * frame->linesize[0] + x];
                    break;
                default:
                    throw std::runtime_error(std::string("decoded frames in ") +
                                             av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
            }
        }
    }
    return rgb;
}

// Owns the codec context but borrows the stream from the format context. It is kept behind a
// unique_ptr, as a copy would free the context twice.
struct Decoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    ~Decoder() { avcodec_free_context(&codec); }
};

}  // namespace

// Needs at least one frame. A time before the first frame gives the first one, and the small
// tolerance keeps a frame whose start differs from time_s by floating-point rounding alone. With
// frames at 0 and 0.5, 0.49 gives the first and 0.5 the second.
const DecodedFrame& DecodedVideo::shown_at(double time_s) const
{
    const DecodedFrame* shown = &frames.front();
    for (const DecodedFrame& frame : frames) {
        if (frame.time_s <= time_s + 1e-9) {
            shown = &frame;
        }
    }
    return *shown;
}

DecodedVideo decode_video(const std::string& path)
{
    AVFormatContext* opened = nullptr;
    check(avformat_open_input(&opened, path.c_str(), nullptr, nullptr), "opening " + path);
    // Ownership starts after the check, since a failed open leaves nothing to close.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        opened, [](AVFormatContext* f) { avformat_close_input(&f); });
    check(avformat_find_stream_info(format.get(), nullptr), "reading " + path);
    DecodedVideo video;
    // Container times count in units of 1 / AV_TIME_BASE second, so 2500000 is 2.5 s.
    video.duration_s = static_cast<double>(format->duration) / AV_TIME_BASE;
    video.end_s = static_cast<double>(format->start_time + format->duration) / AV_TIME_BASE;
    // Indexed by stream number, like the packets. Declared after format, so the decoders go before
    // the streams they point to.
    std::vector<std::unique_ptr<Decoder>> decoders(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) {
            throw std::runtime_error("no decoder for a stream of " + path);
        }
        auto decoder = std::make_unique<Decoder>();
        decoder->codec = avcodec_alloc_context3(codec);
        decoder->stream = stream;
        check(avcodec_parameters_to_context(decoder->codec, stream->codecpar), "a stream of " + path);
        // Tells the decoder the unit of the packets' timestamps; it is set before the decoder is
        // opened.
        decoder->codec->pkt_timebase = stream->time_base;
        check(avcodec_open2(decoder->codec, codec, nullptr), "a decoder for " + path);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video.width = stream->codecpar->width;
            video.height = stream->codecpar->height;
            video.sample_aspect_num = stream->sample_aspect_ratio.num;
            video.sample_aspect_den = stream->sample_aspect_ratio.den;
            video.time_base_num = stream->time_base.num;
            video.time_base_den = stream->time_base.den;
            video.frames_in_header = stream->nb_frames;
            video.video_codec = codec->name;
        } else {
            video.sound_codec = codec->name;
            video.sample_rate = stream->codecpar->sample_rate;
        }
        decoders[i] = std::move(decoder);
    }

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    // Takes out all the frames the decoder has ready. The loop stops at the first result other
    // than 0, which includes the usual request for more input.
    auto receive = [&](Decoder& decoder) {
        while (avcodec_receive_frame(decoder.codec, frame.get()) == 0) {
            if (decoder.codec->codec_type == AVMEDIA_TYPE_VIDEO) {
                // FFmpeg's estimate from the packet and frame timestamps, usable where a frame
                // carries no pts of its own. Times the time base it gives seconds: 512 at 1/12800
                // is 0.04.
                const std::int64_t pts = frame->best_effort_timestamp;
                video.frames.push_back(
                    {static_cast<double>(pts) * av_q2d(decoder.stream->time_base), pts, to_rgb(frame.get())});
            } else {
                // No samples yet means this is the first block of sound, whose time is the start
                // of the whole track.
                if (video.samples.empty()) {
                    video.sound_start_s = static_cast<double>(frame->pts) * av_q2d(decoder.stream->time_base);
                }
                // Reading data[0] alone gives the complete sound for mono, where packed and planar
                // layouts are the same. Dividing 16-bit samples by 32768 maps -32768 to -1 and
                // 16384 to 0.5.
                for (int i = 0; i < frame->nb_samples; ++i) {
                    switch (frame->format) {
                        case AV_SAMPLE_FMT_S16:
                        case AV_SAMPLE_FMT_S16P:
                            video.samples.push_back(reinterpret_cast<const std::int16_t*>(frame->data[0])[i] /
                                                    32768.0F);
                            break;
                        case AV_SAMPLE_FMT_FLT:
                        case AV_SAMPLE_FMT_FLTP:
                            video.samples.push_back(reinterpret_cast<const float*>(frame->data[0])[i]);
                            break;
                        default:
                            throw std::runtime_error("decoded samples in an unexpected format");
                    }
                }
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        Decoder& decoder = *decoders[static_cast<std::size_t>(packet->stream_index)];
        // Emptying the decoder after each packet leaves it able to accept the next one.
        check(avcodec_send_packet(decoder.codec, packet.get()), "decoding " + path);
        av_packet_unref(packet.get());
        receive(decoder);
    }
    // A null packet marks the end of the stream. Decoders may hold frames back, for reordering for
    // example, and without this step the last ones would be lost.
    for (auto& decoder : decoders) {
        avcodec_send_packet(decoder->codec, nullptr);
        receive(*decoder);
    }
    return video;
}

std::vector<std::uint8_t> gif_global_palette(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The 6-byte signature and the 7-byte screen descriptor come first; the top bit of byte 10
    // says a global table follows. Asking for room for 256 entries keeps the copy below inside the
    // file for every table size.
    if (bytes.size() < 13 + 768 || (bytes[10] & 0x80) == 0) {
        return {};
    }
    // The low three bits give the size: 7 means 2 << 7 = 256 entries, or 768 bytes.
    const std::size_t entries = std::size_t{2} << (bytes[10] & 7);
    return {bytes.begin() + 13, bytes.begin() + 13 + static_cast<std::ptrdiff_t>(entries * 3)};
}

}  // namespace test
