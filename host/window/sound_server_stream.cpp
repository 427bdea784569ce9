#include "host/window/sound_server_stream.h"

#include <SDL.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdlib>
#include <span>

#include "host/window/pulled_sound.h"

namespace host {

namespace {

constexpr std::size_t bytes_per_frame = sizeof(std::int16_t);  // mono, 16-bit

std::int64_t wall_now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool context_settled(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool stream_settled(pa_stream_state_t state)
{
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

}  // namespace

// A buffer handed over in the server's shared memory comes back in a message
// of its own when the sink has played it: a second wake-up of the stream's
// thread for every request, which costs more than copying the buffer's few
// hundred bytes into the stream's messages. Without the shared pool
// (libpulse looks once, at its first block) the samples go with them. A
// value set by the user stands.
void SoundServerStream::prepare_process()
{
    ::setenv("PULSE_MEMPOOL_DISABLE", "1", 0);
}

std::unique_ptr<SoundServerStream> SoundServerStream::open(PulledSound& sound, int buffer_frames,
                                                           const std::string& name, std::string& error)
{
    auto stream = std::make_unique<SoundServerStream>(Key{});
    if (!stream->connect(sound, buffer_frames, name, error)) {
        return nullptr;
    }
    return stream;
}

bool SoundServerStream::connect(PulledSound& sound, int buffer_frames, const std::string& name, std::string& error)
{
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        error = "cannot make the sound server's main loop";
        return false;
    }
    pa_threaded_mainloop_set_name(loop_, stream_thread_name);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name.c_str());
    if (context_ == nullptr) {
        error = "cannot make a sound server context";
        return false;
    }
    pa_context_set_state_callback(context_, &SoundServerStream::on_context_state, loop_);
    // No server is started for the window: without one it falls back.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = std::string("sound server: ") + pa_strerror(pa_context_errno(context_));
        return false;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        error = "cannot start the sound server's thread";
        return false;
    }
    running_ = true;
    // The thread that serves the requests gets the priority SDL gives its
    // own audio thread, so that a busy machine delays them no more.
    pa_threaded_mainloop_once_unlocked(
        loop_,
        [](pa_threaded_mainloop* /*loop*/, void* /*userdata*/) {
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
        },
        nullptr);

    pa_threaded_mainloop_lock(loop_);
    const auto fail = [&] {
        error = std::string("sound server: ") + pa_strerror(pa_context_errno(context_));
        pa_threaded_mainloop_unlock(loop_);
        return false;
    };
    while (!context_settled(pa_context_get_state(context_))) {
        pa_threaded_mainloop_wait(loop_);
    }
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        return fail();
    }

    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(audio_sample_rate_hz), 1};
    stream_ = pa_stream_new(context_, "Speaker", &spec, nullptr);
    if (stream_ == nullptr) {
        return fail();
    }
    pa_stream_set_state_callback(stream_, &SoundServerStream::on_stream_state, loop_);
    pa_stream_set_write_callback(stream_, &SoundServerStream::on_write, &sound);
    pa_stream_set_underflow_callback(stream_, &SoundServerStream::on_underflow, this);

    // With PA_STREAM_ADJUST_LATENCY the server splits tlength: two requests
    // (minreq) queued for the stream, and half of the rest the sink's own
    // latency, here one block of a quarter of a buffer (a frame more, as the
    // server rounds microseconds down). The sink then takes the stream's
    // frames in blocks that divide a buffer, and the stream is asked for a
    // buffer each time one has played. Playing starts with one buffer there.
    const auto buffer_bytes = static_cast<std::uint32_t>(buffer_frames * bytes_per_frame);
    const auto sink_block_frames = static_cast<std::uint32_t>(buffer_frames / 4);
    pa_buffer_attr wanted{};
    wanted.maxlength = static_cast<std::uint32_t>(-1);
    wanted.tlength = 2 * buffer_bytes + (2 * sink_block_frames + 1) * bytes_per_frame;
    wanted.prebuf = buffer_bytes;
    wanted.minreq = buffer_bytes;
    wanted.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(stream_, nullptr, &wanted, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        return fail();
    }
    while (!stream_settled(pa_stream_get_state(stream_))) {
        pa_threaded_mainloop_wait(loop_);
    }
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return fail();
    }
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_)) {
        attr_ = {got->maxlength, got->tlength, got->prebuf, got->minreq};
    }
    if (const char* sink = pa_stream_get_device_name(stream_)) {
        sink_name_ = sink;
    }
    pa_threaded_mainloop_unlock(loop_);
    return true;
}

SoundServerStream::~SoundServerStream()
{
    if (running_) {
        pa_threaded_mainloop_lock(loop_);
    }
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (running_) {
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
    }
    if (loop_ != nullptr) {
        pa_threaded_mainloop_free(loop_);
    }
}

void SoundServerStream::on_context_state(pa_context* /*context*/, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

void SoundServerStream::on_stream_state(pa_stream* /*stream*/, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

void SoundServerStream::on_underflow(pa_stream* /*stream*/, void* userdata)
{
    ++static_cast<SoundServerStream*>(userdata)->underflows_;
}

// The server's thread: one request, filled in place in the server's memory
// block, for the wall's instant it came at.
void SoundServerStream::on_write(pa_stream* stream, std::size_t bytes, void* userdata)
{
    auto& sound = *static_cast<PulledSound*>(userdata);
    while (bytes >= bytes_per_frame) {
        void* data = nullptr;
        std::size_t chunk = bytes - bytes % bytes_per_frame;
        if (pa_stream_begin_write(stream, &data, &chunk) < 0 || data == nullptr) {
            return;
        }
        chunk -= chunk % bytes_per_frame;
        if (chunk == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        sound.fill(std::span<std::int16_t>(static_cast<std::int16_t*>(data), chunk / bytes_per_frame), wall_now_us());
        if (pa_stream_write(stream, data, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        bytes -= chunk;
    }
}

}  // namespace host
