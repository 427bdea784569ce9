/*
 * Turns a run's pictures and samples into one encoded file through FFmpeg. Construction keeps a
 * fixed order: load the libraries, find the encoders, open the container, add the streams, write
 * the header, start encoding. After that add_frame draws a picture and hands it to the video
 * encoder, while add_sound gathers samples into whole codec frames. The state is shared through
 * VideoStreams, where last_frame_number and last_frame_ends carry the last picture's timing to
 * finish. finish drains both encoders, writes the trailer and only then commits.
 */
#include "host/video/video_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "host/media/speaker_synth.h"
#include "host/video/colour_conversion.h"
#include "host/video/ffmpeg_errors.h"
#include "host/video/ffmpeg_library.h"
#include "host/video/video_streams.h"

namespace host {

namespace {

// The longest GIF frame in 70 Hz frames: 642.9 s, its delay below 65535
// hundredths however its ends are rounded.
constexpr std::int64_t longest_gif_frame = 45'000;

// A frame shown this long (70 Hz frames) is a still: the story screen, the
// end screen.
constexpr std::int64_t still_frames = 35;

// The G, B and R planes go in as the three full-size planes of YUV444P; tag_colours marks them as
// RGB, without which a player would read them as luma and chroma.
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
    // 640 x 400 gives 1600/1920 = 5/6, 640 x 480 gives 1/1. For sides up to 4096 both terms stay
    // below the limit of 2^20, so the fraction is exact.
    AVRational aspect{};
    ffmpeg::av_reduce(&aspect.num, &aspect.den, 4LL * size.height, 3LL * size.width, 1 << 20);
    return aspect;
}

// The list ends at AV_SAMPLE_FMT_NONE. A codec without a list counts as lacking the format, which
// leaves open_sound with planar float.
bool supports(const AVCodec* codec, AVSampleFormat format)
{
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == format) {
            return true;
        }
    }
    return false;
}

const AVCodec* find_encoder(const char* name, const std::string& path, Container container)
{
    const AVCodec* codec = ffmpeg::avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
        fail(path, describe(container) + " needs the " + name + " encoder, which the installed FFmpeg libraries lack");
    }
    return codec;
}

// Reads pairs such as "a=1:b=2". The caller owns the dictionary and frees it.
AVDictionary* parsed_options(const char* text)
{
    AVDictionary* options = nullptr;
    ffmpeg::av_dict_parse_string(&options, text, "=", ":", 0);
    return options;
}

void open_codec(AVCodecContext* codec, const AVCodec* encoder, const char* options_text, const std::string& path)
{
    AVDictionary* options = parsed_options(options_text);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike, before check can throw.
    const int opened = ffmpeg::avcodec_open2(codec, encoder, &options);
    ffmpeg::av_dict_free(&options);
    check(opened, path, std::string("the ") + encoder->name + " encoder");
}

// Call it once the encoder is open: the parameters copied here include the extradata that opening
// produces. The format context owns the stream, and the time base is a request that the muxer may
// change when it writes the header.
AVStream* add_stream(AVFormatContext* format, const AVCodecContext* codec, const std::string& path, const char* what)
{
    AVStream* stream = ffmpeg::avformat_new_stream(format, nullptr);
    if (stream == nullptr) {
        throw std::bad_alloc();
    }
    check(ffmpeg::avcodec_parameters_from_context(stream->codecpar, codec), path, what);
    stream->time_base = codec->time_base;
    return stream;
}

// The container, written through the file's temporary from now on: a
// folder that cannot take it is known before the run.
void open_container(VideoStreams& s, const ContainerTraits& traits, const std::string& path)
{
    s.file.emplace(path);
    s.cursor.file = &*s.file;
    AVFormatContext* format = nullptr;
    check(ffmpeg::avformat_alloc_output_context2(&format, nullptr, traits.format_name, path.c_str()), path,
          "the container");
    s.format.reset(format);
    s.io = file_io(s.cursor, true);
    format->pb = s.io.get();
    // The custom I/O flag tells libavformat that pb belongs to the caller, here s.io. The bitexact
    // flag keeps the library's version out of the file, and the setting below leaves negative
    // timestamps unshifted.
    format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    s.sound_delay_in_blocks = traits.sound_delay_in_blocks;
    let_muxer_read_back(format, s.cursor);
}

// Tells players how to get RGB back: limited range and the BT.709 matrix for 4:2:0, full range and
// no matrix for GBR. Palette pictures stay untagged. The tags are set before the encoder opens, so
// that it can write them into its stream.
void tag_colours(AVCodecContext* video, PictureLayout layout)
{
    if (layout == PictureLayout::yuv420) {
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_IEC61966_2_1;  // the RGB is sRGB's
    } else if (layout == PictureLayout::gbr_planes) {
        video->colorspace = AVCOL_SPC_RGB;
        video->color_range = AVCOL_RANGE_JPEG;
    }
}

void open_video(VideoStreams& s, const AVCodec* codec, const ContainerTraits& traits, VideoSize size,
                const std::string& path)
{
    s.video.reset(ffmpeg::avcodec_alloc_context3(codec));
    AVCodecContext* video = s.video.get();
    video->width = size.width;
    video->height = size.height;
    // One tick is one 70 Hz frame, so frame numbers are timestamps as they stand; finish relies on
    // this for the GIF's last delay.
    video->time_base = {1, static_cast<int>(video_frame_rate_hz)};
    video->framerate = {static_cast<int>(video_frame_rate_hz), 1};
    video->pix_fmt = pixel_format(traits.pictures);
    video->sample_aspect_ratio = sample_aspect(size);
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    tag_colours(video, traits.pictures);
    // Some containers, MP4 among them, keep the codec's setup data in their header instead of the
    // packets. The encoder must know before it opens.
    if ((s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    open_codec(video, codec, traits.video_options, path);
    s.video_stream = add_stream(s.format.get(), video, path, "the video stream");
    s.video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
    // Matroska writes it as the default duration of a frame: one 70 Hz frame.
    s.video_stream->avg_frame_rate = video->framerate;
    // The pictures share one size and format, so add_frame can check its input against the first
    // alone. av_frame_get_buffer sizes the planes by these fields, which must be set before it.
    for (FramePtr& picture : s.pictures) {
        picture.reset(ffmpeg::av_frame_alloc());
        picture->format = video->pix_fmt;
        picture->width = size.width;
        picture->height = size.height;
        check(ffmpeg::av_frame_get_buffer(picture.get(), 0), path, "the picture");
    }
    s.video_packet.reset(ffmpeg::av_packet_alloc());
}

void open_sound(VideoStreams& s, const AVCodec* codec, const ContainerTraits& traits, const std::string& path)
{
    s.sound.reset(ffmpeg::avcodec_alloc_context3(codec));
    AVCodecContext* sound = s.sound.get();
    sound->sample_rate = audio_sample_rate_hz;
    sound->time_base = {1, audio_sample_rate_hz};
    ffmpeg::av_channel_layout_default(&sound->ch_layout, 1);
    // With one channel, planar and interleaved samples lie alike in memory, so the choice is only
    // between 16-bit integers and floats.
    sound->sample_fmt = supports(codec, AV_SAMPLE_FMT_S16) ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    sound->bit_rate = traits.sound_bit_rate;
    sound->flags |= AV_CODEC_FLAG_BITEXACT;
    if ((s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    open_codec(sound, codec, traits.sound_options, path);
    s.sound_stream = add_stream(s.format.get(), sound, path, "the sound stream");

    s.samples.reset(ffmpeg::av_frame_alloc());
    s.samples->format = sound->sample_fmt;
    s.samples->sample_rate = sound->sample_rate;
    // A frame size of 0 means that the encoder sets no fixed size; batches are then 1024 samples.
    // add_sound cuts its input by this number.
    s.samples->nb_samples = sound->frame_size > 0 ? sound->frame_size : 1024;
    check(ffmpeg::av_channel_layout_copy(&s.samples->ch_layout, &sound->ch_layout), path, "the sound frame");
    check(ffmpeg::av_frame_get_buffer(s.samples.get(), 0), path, "the sound frame");
    s.sound_packet.reset(ffmpeg::av_packet_alloc());
}

// Needs the streams in place, since none can be added after the header. check_written is given the
// file because an exception from the I/O callbacks is kept there.
void write_header(VideoStreams& s, const ContainerTraits& traits, const std::string& path)
{
    AVDictionary* options = parsed_options(traits.muxer_options);
    const int header = ffmpeg::avformat_write_header(s.format.get(), &options);
    ffmpeg::av_dict_free(&options);
    check_written(*s.file, header, path, "the container's header");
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
    keep_library_errors();
    VideoStreams& s = *streams_;
    const ContainerTraits& traits = traits_of(container);
    // Both encoders are looked up before open_container makes the output, so a lacking one fails
    // without touching the folder.
    const AVCodec* video_codec = find_encoder(encoders.video, path, container);
    const AVCodec* sound_codec = encoders.sound != nullptr ? find_encoder(encoders.sound, path, container) : nullptr;
    open_container(s, traits, path);
    open_video(s, video_codec, traits, size, path);
    if (sound_codec != nullptr) {
        open_sound(s, sound_codec, traits, path);
    }
    write_header(s, traits, path);
    // Comes last because no packet may reach the muxer before the header is written.
    start_encoding(s, path_);
}

// Encoding must stop before streams_ is destroyed, since the encoder works on the pictures and
// contexts it holds. Nothing is committed here.
VideoFile::~VideoFile()
{
    stop_encoding(*streams_);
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
        // Only the changed spans are drawn, so the picture from next_picture must already hold the
        // previous frame everywhere else.
        rgb_to_yuv420(frame, changed, planes_of(picture));
    } else {
        rgb_to_gbr_planes(frame, changed, planes_of(picture));
    }
    const bool still = traits_of(container_).key_frame_at_stills && frames_shown >= still_frames;
    picture->pict_type = still ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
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
    // In a PAL8 frame data[1] is the colour table: 256 entries of 32 bits, 1024 bytes.
    std::memcpy(picture->data[1], colours.data(), sizeof colours);
    // A GIF frame's delay is 16 bits of hundredths: a longer still is
    // shown as several frames of the same picture.
    s.last_frame_ends = frame_number + frames_shown;
    // 100000 frames go out as 45000, 45000 and 10000. last_frame_number ends at the start of the
    // last piece, so finish measures that piece's delay alone. Later pieces are not drawn again,
    // which relies on next_picture carrying the picture over. The exit test stands at the end, so
    // even zero frames give one hand_over.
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
    // With frames of 1024 samples and 2500 pending, two frames go out and 452 samples wait for the
    // next call or finish_sound. Erasing once after the loop saves moving the rest for each frame.
    while (s.pending.size() - sent >= frame_size) {
        send_samples(s, std::span(s.pending).subspan(sent, frame_size), path_);
        sent += frame_size;
    }
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(sent));
}

void VideoFile::finish_sound()
{
    VideoStreams& s = *streams_;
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
    // A null frame ends the input and makes the encoder give up the packets it still holds.
    send(s, s.sound.get(), s.sound_stream, s.sound_packet.get(), nullptr, path_);
}

void VideoFile::finish()
{
    VideoStreams& s = *streams_;
    if (s.finished) {
        return;
    }
    // Set before the work, so a second call does nothing even if the first one threw.
    s.finished = true;
    const ContainerTraits& traits = traits_of(container_);
    if (s.sound) {
        finish_sound();
    }
    // A picture at frame 100 shown for 10 frames ends at 110 and is sent again at 109 for one
    // frame. One that lasts a single frame needs no repeat.
    if (!traits.last_frame_delay && s.last_frame_ends - s.last_frame_number > 1) {
        // Matroska's muxer here keeps no duration for a video block, so its
        // readers take a frame's length from the next frame's start: the
        // last picture comes once more in the run's last 70 Hz frame, and
        // lasts to the run's end in every reader (a conversion keeps the
        // end screen's seconds). The same in every container.
        hand_over(s, next_picture(s, path_), s.last_frame_ends - 1, 1);
    }
    // The encoding thread must be done with the codec context before this thread drains it.
    finish_encoding(s);
    send(s, s.video.get(), s.video_stream, s.video_packet.get(), nullptr, path_);
    if (traits.last_frame_delay) {
        // The muxer gives the last frame the delay of the one before unless
        // told.
        const AVRational hundredths{1, 100};
        // Each end is rounded by itself, as frame starts are: frames 100 to 107 become 143 to 153
        // hundredths, a delay of 10.
        const std::int64_t delay = ffmpeg::av_rescale_q(s.last_frame_ends, s.video->time_base, hundredths) -
                                   ffmpeg::av_rescale_q(s.last_frame_number, s.video->time_base, hundredths);
        check(ffmpeg::av_opt_set_int(s.format->priv_data, "final_delay", delay, 0), path_, "the last frame's delay");
    }
    // The trailer follows both drains because it needs the last packets. The flush pushes out
    // bytes still buffered, and their write can fail too, hence the second check before commit.
    check_written(*s.file, ffmpeg::av_write_trailer(s.format.get()), path_, "the container's index");
    ffmpeg::avio_flush(s.io.get());
    check_written(*s.file, s.io->error, path_, "writing the container");
    s.file->commit();
}

}  // namespace host
