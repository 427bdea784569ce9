#include "host/video/video_file.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/media/speaker_synth.h"
#include "host/video/colour_conversion.h"
#include "host/video/ffmpeg_library.h"
#include "host/video/video_io.h"

namespace host {

namespace {

// Owners of FFmpeg's objects.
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

std::string av_error(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg::av_strerror(code, text, sizeof text);
    return text;
}

AVPixelFormat pixel_format(PictureLayout layout)
{
    switch (layout) {
        case PictureLayout::yuv420:
            return AV_PIX_FMT_YUV420P;
        case PictureLayout::gbr_planes:
            return AV_PIX_FMT_YUV444P;
        case PictureLayout::palette_indices:
            return AV_PIX_FMT_PAL8;
    }
    return AV_PIX_FMT_NONE;
}

// The display shape is 4:3 whatever the frame size: the pixels are as wide
// as that makes them.
AVRational sample_aspect(VideoSize size)
{
    AVRational aspect{};
    ffmpeg::av_reduce(&aspect.num, &aspect.den, 4LL * size.height, 3LL * size.width, 1 << 20);
    return aspect;
}

bool supports(const AVCodec* codec, AVSampleFormat format)
{
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == format) {
            return true;
        }
    }
    return false;
}

}  // namespace

struct VideoStreams {
    std::optional<VideoBytes> file;  // once the encoders are found
    FileCursor cursor;
    IoPtr io;
    std::unique_ptr<AVFormatContext, FormatFree> format;
    std::mutex muxing;  // the container takes packets from both threads

    CodecPtr sound;
    AVStream* sound_stream = nullptr;
    FramePtr samples;
    std::unique_ptr<AVPacket, PacketFree> sound_packet;
    std::vector<std::int16_t> pending;  // sound not yet a whole codec frame
    std::int64_t samples_sent = 0;
    bool sound_delay_in_blocks = false;

    // The video is encoded on a thread of its own, one picture at a time,
    // while the next is drawn into the other.
    CodecPtr video;
    AVStream* video_stream = nullptr;
    std::array<FramePtr, 2> pictures;
    int drawing = 0;  // the picture being drawn
    bool drawn_before = false;
    std::unique_ptr<AVPacket, PacketFree> video_packet;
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

namespace {

// The longest GIF frame in 70 Hz frames: 642.9 s, its delay below 65535
// hundredths however its ends are rounded.
constexpr std::int64_t longest_gif_frame = 45'000;

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw std::runtime_error("cannot write " + path + ": " + what);
}

// FFmpeg's libraries log to standard error; the program's messages are
// its own. What they say of an error goes into the message of the failure.
thread_local std::string library_said;

void keep_library_errors(void*, int level, const char* format, std::va_list arguments)
{
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[512] = {};
    std::vsnprintf(line, sizeof line, format, arguments);
    library_said = line;
    while (!library_said.empty() && (library_said.back() == '\n' || library_said.back() == ' ')) {
        library_said.pop_back();
    }
}

void check(int code, const std::string& path, const std::string& what)
{
    if (code < 0) {
        const std::string said = library_said.empty() ? "" : " (" + library_said + ")";
        library_said.clear();
        fail(path, what + ": " + av_error(code) + said);
    }
}

// As check, for a call that writes the file: a failure of the file itself
// (a full disk) is told as the file told it.
void check_written(VideoStreams& s, int code, const std::string& path, const std::string& what)
{
    if (code < 0 && s.file->failure) {
        library_said.clear();
        std::rethrow_exception(s.file->failure);
    }
    check(code, path, what);
}

const AVCodec* find_encoder(const char* name, const std::string& path, Container container)
{
    const AVCodec* codec = ffmpeg::avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        fail(path, describe(container) + " needs the " + name + " encoder, which the installed FFmpeg libraries lack");
    }
    return codec;
}

// key=value:key=value
AVDictionary* encoder_options(const char* text)
{
    AVDictionary* options = nullptr;
    ffmpeg::av_dict_parse_string(&options, text, "=", ":", 0);
    return options;
}

// The packets the codec has ready, into the container.
void drain(VideoStreams& s, AVCodecContext* codec, AVStream* stream, AVPacket* packet, const std::string& path)
{
    for (;;) {
        const int received = ffmpeg::avcodec_receive_packet(codec, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        check(received, path, "encoding");
        if (codec == s.video.get()) {
            const auto shown = s.frames_shown.find(packet->pts);
            if (shown != s.frames_shown.end()) {
                packet->duration = shown->second;
                s.frames_shown.erase(shown);
            }
        }
        if (codec == s.sound.get() && s.sound_delay_in_blocks) {
            packet->pts += codec->initial_padding;
            packet->dts += codec->initial_padding;
        }
        ffmpeg::av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const std::lock_guard lock(s.muxing);
        check_written(s, ffmpeg::av_interleaved_write_frame(s.format.get(), packet), path, "writing the container");
    }
}

void send(VideoStreams& s, AVCodecContext* codec, AVStream* stream, AVPacket* packet, const AVFrame* frame,
          const std::string& path)
{
    check(ffmpeg::avcodec_send_frame(codec, frame), path, "encoding");
    drain(s, codec, stream, packet, path);
}

void send_samples(VideoStreams& s, std::span<const std::int16_t> samples, const std::string& path)
{
    AVFrame* frame = s.samples.get();
    check(ffmpeg::av_frame_make_writable(frame), path, "a sound frame");
    frame->nb_samples = static_cast<int>(samples.size());
    if (frame->format == AV_SAMPLE_FMT_S16) {
        std::memcpy(frame->data[0], samples.data(), samples.size_bytes());
    } else {
        auto* out = reinterpret_cast<float*>(frame->data[0]);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            out[i] = static_cast<float>(samples[i]) / 32768.0F;
        }
    }
    frame->pts = s.samples_sent;
    s.samples_sent += frame->nb_samples;
    send(s, s.sound.get(), s.sound_stream, s.sound_packet.get(), frame, path);
}

// The video's thread: takes each picture handed to it and encodes it. After
// a failure it goes on taking them, so that no one waits for it.
void encode_pictures(VideoStreams& s, const std::string& path)
{
    std::unique_lock lock(s.handing);
    for (;;) {
        s.handed.wait(lock, [&s] { return s.to_encode != nullptr || s.no_more_pictures; });
        if (s.to_encode == nullptr) {
            return;
        }
        AVFrame* picture = s.to_encode;
        s.to_encode = nullptr;
        s.encoding_busy = true;
        const std::int64_t shown = s.to_encode_shown;
        lock.unlock();
        if (!s.encoding_failure) {
            try {
                s.frames_shown[picture->pts] = shown;
                send(s, s.video.get(), s.video_stream, s.video_packet.get(), picture, path);
            } catch (...) {
                s.encoding_failure = std::current_exception();
            }
        }
        lock.lock();
        s.encoding_busy = false;
        s.handed.notify_all();
    }
}

// The picture to draw the next frame into, holding the frame before: the
// encoder may still read the other one, and may keep a reference to either
// (then the picture gets buffers of its own).
AVFrame* next_picture(VideoStreams& s, const std::string& path)
{
    AVFrame* picture = s.pictures[static_cast<std::size_t>(s.drawing)].get();
    check(ffmpeg::av_frame_make_writable(picture), path, "the picture");
    if (s.drawn_before) {
        check(ffmpeg::av_frame_copy(picture, s.pictures[static_cast<std::size_t>(1 - s.drawing)].get()), path,
              "the picture");
    }
    return picture;
}

// Waits until the video's thread has encoded what it was given.
void wait_for_encoding(VideoStreams& s, std::unique_lock<std::mutex>& lock)
{
    s.handed.wait(lock, [&s] { return s.to_encode == nullptr && !s.encoding_busy; });
    if (s.encoding_failure) {
        std::rethrow_exception(s.encoding_failure);
    }
}

void hand_over(VideoStreams& s, AVFrame* picture, std::int64_t frame_number, std::int64_t frames_shown)
{
    picture->pts = frame_number;
    std::unique_lock lock(s.handing);
    wait_for_encoding(s, lock);
    s.to_encode = picture;
    s.to_encode_shown = frames_shown;
    s.drawing = 1 - s.drawing;
    s.drawn_before = true;
    lock.unlock();
    s.handed.notify_all();
}

Planes planes_of(const AVFrame* picture)
{
    return {{picture->data[0], picture->data[1], picture->data[2]},
            {picture->linesize[0], picture->linesize[1], picture->linesize[2]}};
}

Container known_container(const std::string& path)
{
    const std::optional<Container> container = container_for(path);
    if (!container) {
        fail(path, std::string(unknown_container_reason));
    }
    return *container;
}

}  // namespace

VideoFile::VideoFile(const std::string& path, std::optional<VideoSize> size)
    : VideoFile(path, size.value_or(default_size_for(known_container(path))), known_container(path),
                traits_of(known_container(path)).encoders)
{
}

VideoFile::VideoFile(const std::string& path, VideoSize size, Container container, Encoders encoders)
    : path_(path), container_(container), size_(size), streams_(std::make_unique<VideoStreams>())
{
    if (const std::string& unusable = ffmpeg::load(); !unusable.empty()) {
        fail(path, unusable);
    }
    static std::once_flag quieted;
    std::call_once(quieted, [] { ffmpeg::av_log_set_callback(keep_library_errors); });
    VideoStreams& s = *streams_;
    const ContainerTraits& traits = traits_of(container);
    const AVCodec* video_codec = find_encoder(encoders.video, path, container);
    const AVCodec* sound_codec = encoders.sound != nullptr ? find_encoder(encoders.sound, path, container) : nullptr;
    // The file's temporary, from now on: a folder that cannot take it is
    // known before the run.
    s.file.emplace(path);
    s.cursor.file = &*s.file;

    AVFormatContext* format = nullptr;
    check(ffmpeg::avformat_alloc_output_context2(&format, nullptr, traits.format_name, path.c_str()), path,
          "the container");
    s.format.reset(format);
    s.io = file_io(s.cursor, true);
    format->pb = s.io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    s.sound_delay_in_blocks = traits.sound_delay_in_blocks;
    let_muxer_read_back(format, s.cursor);

    s.video.reset(ffmpeg::avcodec_alloc_context3(video_codec));
    AVCodecContext* video = s.video.get();
    video->width = size.width;
    video->height = size.height;
    video->time_base = {1, static_cast<int>(video_frame_rate_hz)};
    video->framerate = {static_cast<int>(video_frame_rate_hz), 1};
    video->pix_fmt = pixel_format(traits.pictures);
    video->sample_aspect_ratio = sample_aspect(size);
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (traits.pictures == PictureLayout::yuv420) {
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_IEC61966_2_1;  // the RGB is sRGB's
    } else if (traits.pictures == PictureLayout::gbr_planes) {
        video->colorspace = AVCOL_SPC_RGB;
        video->color_range = AVCOL_RANGE_JPEG;
    }
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = encoder_options(traits.video_options);
    const int opened = ffmpeg::avcodec_open2(video, video_codec, &options);
    ffmpeg::av_dict_free(&options);
    check(opened, path, std::string("the ") + encoders.video + " encoder");
    s.video_stream = ffmpeg::avformat_new_stream(format, nullptr);
    if (s.video_stream == nullptr) {
        throw std::bad_alloc();
    }
    check(ffmpeg::avcodec_parameters_from_context(s.video_stream->codecpar, video), path, "the video stream");
    s.video_stream->time_base = video->time_base;
    s.video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
    // Matroska writes it as the default duration of a frame: one 70 Hz frame.
    s.video_stream->avg_frame_rate = video->framerate;

    if (sound_codec != nullptr) {
        s.sound.reset(ffmpeg::avcodec_alloc_context3(sound_codec));
        AVCodecContext* sound = s.sound.get();
        sound->sample_rate = audio_sample_rate_hz;
        sound->time_base = {1, audio_sample_rate_hz};
        ffmpeg::av_channel_layout_default(&sound->ch_layout, 1);
        sound->sample_fmt = supports(sound_codec, AV_SAMPLE_FMT_S16) ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
        sound->bit_rate = traits.sound_bit_rate;
        sound->flags |= AV_CODEC_FLAG_BITEXACT;
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options_given = encoder_options(traits.sound_options);
        const int sound_opened = ffmpeg::avcodec_open2(sound, sound_codec, &options_given);
        ffmpeg::av_dict_free(&options_given);
        check(sound_opened, path, std::string("the ") + encoders.sound + " encoder");
        s.sound_stream = ffmpeg::avformat_new_stream(format, nullptr);
        if (s.sound_stream == nullptr) {
            throw std::bad_alloc();
        }
        check(ffmpeg::avcodec_parameters_from_context(s.sound_stream->codecpar, sound), path, "the sound stream");
        s.sound_stream->time_base = sound->time_base;

        s.samples.reset(ffmpeg::av_frame_alloc());
        s.samples->format = sound->sample_fmt;
        s.samples->sample_rate = sound->sample_rate;
        s.samples->nb_samples = sound->frame_size > 0 ? sound->frame_size : 1024;
        check(ffmpeg::av_channel_layout_copy(&s.samples->ch_layout, &sound->ch_layout), path, "the sound frame");
        check(ffmpeg::av_frame_get_buffer(s.samples.get(), 0), path, "the sound frame");
    }

    for (FramePtr& picture : s.pictures) {
        picture.reset(ffmpeg::av_frame_alloc());
        picture->format = video->pix_fmt;
        picture->width = size.width;
        picture->height = size.height;
        check(ffmpeg::av_frame_get_buffer(picture.get(), 0), path, "the picture");
    }
    s.video_packet.reset(ffmpeg::av_packet_alloc());
    s.sound_packet.reset(ffmpeg::av_packet_alloc());

    AVDictionary* muxer_options = encoder_options(traits.muxer_options);
    const int header = ffmpeg::avformat_write_header(format, &muxer_options);
    ffmpeg::av_dict_free(&muxer_options);
    check_written(s, header, path, "the container's header");
    s.encoding = std::thread([&s, this] { encode_pictures(s, path_); });
}

VideoFile::~VideoFile()
{
    stop_encoding();
}

void VideoFile::stop_encoding()
{
    VideoStreams& s = *streams_;
    if (!s.encoding.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(s.handing);
        s.no_more_pictures = true;
    }
    s.handed.notify_all();
    s.encoding.join();
}

bool VideoFile::has_sound() const
{
    return streams_->sound != nullptr;
}

void VideoFile::add_frame(const Image& frame, const RowSpans& changed, std::int64_t frame_number,
                          std::int64_t frames_shown)
{
    VideoStreams& s = *streams_;
    AVFrame* picture = s.pictures[0].get();
    if (frame.width != picture->width || frame.height != picture->height || picture->format == AV_PIX_FMT_PAL8 ||
        changed.size() != static_cast<std::size_t>(frame.height)) {
        throw std::invalid_argument("VideoFile::add_frame: an RGB frame of the video's size");
    }
    picture = next_picture(s, path_);
    if (picture->format == AV_PIX_FMT_YUV420P) {
        rgb_to_yuv420(frame, changed, planes_of(picture));
    } else {
        rgb_to_gbr_planes(frame, changed, planes_of(picture));
    }
    hand_over(s, picture, frame_number, frames_shown);
    s.last_frame_ends = frame_number + frames_shown;
    s.last_frame_number = frame_number;
}

void VideoFile::add_frame(const IndexedImage& frame, const std::array<std::uint8_t, 768>& palette,
                          std::int64_t frame_number, std::int64_t frames_shown)
{
    VideoStreams& s = *streams_;
    AVFrame* picture = s.pictures[0].get();
    if (frame.width != picture->width || frame.height != picture->height || picture->format != AV_PIX_FMT_PAL8) {
        throw std::invalid_argument("VideoFile::add_frame: an indexed frame of the video's size");
    }
    picture = next_picture(s, path_);
    std::array<std::uint32_t, 256> colours{};
    indices_for_gif(frame, palette, picture->data[0], picture->linesize[0], colours);
    std::memcpy(picture->data[1], colours.data(), sizeof colours);
    // A GIF frame's delay is 16 bits of hundredths: a longer still is
    // shown as several frames of the same picture.
    s.last_frame_ends = frame_number + frames_shown;
    for (;;) {
        const std::int64_t shown = std::min(frames_shown, longest_gif_frame);
        hand_over(s, picture, frame_number, shown);
        s.last_frame_number = frame_number;
        frame_number += shown;
        frames_shown -= shown;
        if (frames_shown <= 0) {
            break;
        }
        picture = next_picture(s, path_);
    }
}

void VideoFile::add_sound(std::span<const std::int16_t> samples)
{
    VideoStreams& s = *streams_;
    if (!s.sound) {
        return;
    }
    s.pending.insert(s.pending.end(), samples.begin(), samples.end());
    const auto frame_size = static_cast<std::size_t>(s.samples->nb_samples);
    std::size_t sent = 0;
    while (s.pending.size() - sent >= frame_size) {
        send_samples(s, std::span(s.pending).subspan(sent, frame_size), path_);
        sent += frame_size;
    }
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(sent));
}

void VideoFile::finish()
{
    VideoStreams& s = *streams_;
    if (s.finished) {
        return;
    }
    s.finished = true;
    const ContainerTraits& traits = traits_of(container_);
    if (s.sound) {
        if (!s.pending.empty()) {
            // A codec that takes only whole frames gets the last one filled
            // with silence.
            const int capabilities = s.sound->codec->capabilities;
            if ((capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) == 0) {
                s.pending.resize(static_cast<std::size_t>(s.samples->nb_samples), 0);
            }
            send_samples(s, s.pending, path_);
            s.pending.clear();
        }
        send(s, s.sound.get(), s.sound_stream, s.sound_packet.get(), nullptr, path_);
    }
    if (!traits.last_frame_delay && s.last_frame_ends - s.last_frame_number > 1) {
        // Matroska's muxer here keeps no duration for a video block, so its
        // readers take a frame's length from the next frame's start: the
        // last picture comes once more in the run's last 70 Hz frame, and
        // lasts to the run's end in every reader (a conversion keeps the
        // end screen's seconds). The same in every container.
        hand_over(s, next_picture(s, path_), s.last_frame_ends - 1, 1);
    }
    {
        std::unique_lock lock(s.handing);
        wait_for_encoding(s, lock);
    }
    stop_encoding();
    send(s, s.video.get(), s.video_stream, s.video_packet.get(), nullptr, path_);
    if (traits.last_frame_delay) {
        // The muxer gives the last frame the delay of the one before unless
        // told.
        const AVRational hundredths{1, 100};
        const std::int64_t delay = ffmpeg::av_rescale_q(s.last_frame_ends, s.video->time_base, hundredths) -
                                   ffmpeg::av_rescale_q(s.last_frame_number, s.video->time_base, hundredths);
        check(ffmpeg::av_opt_set_int(s.format->priv_data, "final_delay", delay, 0), path_, "the last frame's delay");
    }
    check_written(s, ffmpeg::av_write_trailer(s.format.get()), path_, "the container's index");
    ffmpeg::avio_flush(s.io.get());
    check_written(s, s.io->error, path_, "writing the container");
    s.file->commit();
}

}  // namespace host
