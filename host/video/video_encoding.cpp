// The encoders' packets into the container, and the video's thread.
#include <cstring>

#include "host/video/ffmpeg_errors.h"
#include "host/video/video_streams.h"

namespace host {

namespace {

// The packets the codec has ready, into the container.
void drain(VideoStreams& s, AVCodecContext* codec, AVStream* stream, AVPacket* packet, const std::string& path)
{
    // A frame can yield no packet or several, so this takes them until the codec wants more input
    // (EAGAIN) or is fully flushed (EOF).
    for (;;) {
        const int received = ffmpeg::avcodec_receive_packet(codec, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return;
        }
        check(received, path, "encoding");
        if (codec == s.video.get()) {
            // frames_shown is keyed by the pts that hand_over set, so the lookup has to come
            // before the rescale below changes it.
            const auto shown = s.frames_shown.find(packet->pts);
            if (shown != s.frames_shown.end()) {
                packet->duration = shown->second;
                s.frames_shown.erase(shown);
            }
        }
        // With an initial_padding of 312, a first packet at -312 goes in at 0. The padding is in
        // samples, as the timestamps are until the rescale.
        if (codec == s.sound.get() && s.sound_delay_in_blocks) {
            packet->pts += codec->initial_padding;
            packet->dts += codec->initial_padding;
        }
        ffmpeg::av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The video's thread and the caller of send_samples both write to this one container.
        const std::lock_guard lock(s.muxing);
        check_written(*s.file, ffmpeg::av_interleaved_write_frame(s.format.get(), packet), path,
                      "writing the container");
    }
}

// The video's thread: takes each picture handed to it and encodes it. After
// a failure it goes on taking them, so that no one waits for it.
void encode_pictures(VideoStreams& s, const std::string& path)
{
    std::unique_lock lock(s.handing);
    for (;;) {
        s.handed.wait(lock, [&s] { return s.to_encode != nullptr || s.no_more_pictures; });
        // to_encode is looked at before no_more_pictures, so a picture already handed over is
        // still encoded.
        if (s.to_encode == nullptr) {
            return;
        }
        AVFrame* picture = s.to_encode;
        s.to_encode = nullptr;
        // Set under the same lock that clears to_encode, so wait_for_encoding cannot take the gap
        // between them for idle.
        s.encoding_busy = true;
        const std::int64_t shown = s.to_encode_shown;
        lock.unlock();
        if (!s.encoding_failure) {
            try {
                s.frames_shown[picture->pts] = shown;
                send(s, s.video.get(), s.video_stream, s.video_packet.get(), picture, path);
            } catch (...) {
                // Written while encoding_busy is set; waiters read it under the lock once that is
                // cleared.
                s.encoding_failure = std::current_exception();
            }
        }
        lock.lock();
        s.encoding_busy = false;
        s.handed.notify_all();
    }
}

// Waits until the video's thread has encoded what it was given.
void wait_for_encoding(VideoStreams& s, std::unique_lock<std::mutex>& lock)
{
    s.handed.wait(lock, [&s] { return s.to_encode == nullptr && !s.encoding_busy; });
    if (s.encoding_failure) {
        std::rethrow_exception(s.encoding_failure);
    }
}

}  // namespace

// Draining after each frame leaves the codec room for the next one. A null frame flushes it.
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
    // One value counts as one sample, so the sound is mono. `samples` must not be longer than the
    // frame's buffer was allocated for.
    frame->nb_samples = static_cast<int>(samples.size());
    if (frame->format == AV_SAMPLE_FMT_S16) {
        std::memcpy(frame->data[0], samples.data(), samples.size_bytes());
    } else {
        // A format other than S16 is written as float: -32768 becomes -1.0 and 16384 becomes 0.5.
        auto* out = reinterpret_cast<float*>(frame->data[0]);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            out[i] = static_cast<float>(samples[i]) / 32768.0F;
        }
    }
    frame->pts = s.samples_sent;
    s.samples_sent += frame->nb_samples;
    send(s, s.sound.get(), s.sound_stream, s.sound_packet.get(), frame, path);
}

void start_encoding(VideoStreams& s, const std::string& path)
{
    // The thread keeps references, so s and path have to outlive it, up to the join in
    // stop_encoding.
    s.encoding = std::thread([&s, &path] { encode_pictures(s, path); });
}

// The encoder may still read the other picture, and may keep a reference
// to either (then the picture gets buffers of its own).
AVFrame* next_picture(VideoStreams& s, const std::string& path)
{
    AVFrame* picture = s.pictures[static_cast<std::size_t>(s.drawing)].get();
    check(ffmpeg::av_frame_make_writable(picture), path, "the picture");
    // The two pictures take turns, so this one is a picture behind. The copy brings it level with
    // the last, which converting just the changed spans relies on.
    if (s.drawn_before) {
        check(ffmpeg::av_frame_copy(picture, s.pictures[static_cast<std::size_t>(1 - s.drawing)].get()), path,
              "the picture");
    }
    return picture;
}

void hand_over(VideoStreams& s, AVFrame* picture, std::int64_t frame_number, std::int64_t frames_shown)
{
    picture->pts = frame_number;
    std::unique_lock lock(s.handing);
    // Waiting first leaves to_encode empty and the encoder idle before the swap. It is also where
    // an earlier picture's failure reaches the caller.
    wait_for_encoding(s, lock);
    s.to_encode = picture;
    s.to_encode_shown = frames_shown;
    s.drawing = 1 - s.drawing;
    s.drawn_before = true;
    lock.unlock();
    s.handed.notify_all();
}

// A failure rethrown by the wait skips stop_encoding, and the thread is then still to be joined.
void finish_encoding(VideoStreams& s)
{
    {
        std::unique_lock lock(s.handing);
        wait_for_encoding(s, lock);
    }
    stop_encoding(s);
}

void stop_encoding(VideoStreams& s)
{
    if (!s.encoding.joinable()) {
        return;
    }
    {
        // Without the lock the thread could test the flag, miss the change and sleep through the
        // notify.
        const std::lock_guard lock(s.handing);
        s.no_more_pictures = true;
    }
    s.handed.notify_all();
    s.encoding.join();
}

}  // namespace host
