#include "host/window/sound_server_stream.h"

#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <iostream>
#include <span>

#include "host/run/run_stats.h"
#include "host/window/audio_priority.h"
#include "host/window/pulled_sound.h"

namespace host {

namespace {

// The wall's instant, on the clock PulledSound::fill is given and the
// run's figures are taken on.
std::int64_t wall_now_us()
{
    return static_cast<std::int64_t>(steady_now_us());
}

// A request's room in the server's memory: libpulse's own blocks.
class ServerRoom final : public RequestRoom {
public:
    explicit ServerRoom(pa_stream* stream) : stream_(stream) {}

    std::span<std::byte> take(std::size_t bytes) override
    {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) {
            return {};
        }
        data_ = data;
        return {static_cast<std::byte*>(data), size};
    }
    bool hand_over(std::size_t bytes) override
    {
        return pa_stream_write(stream_, data_, bytes, nullptr, 0, PA_SEEK_RELATIVE) >= 0;
    }
    void give_back() override { pa_stream_cancel_write(stream_); }

private:
    pa_stream* stream_;
    void* data_ = nullptr;
};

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

std::unique_ptr<SoundServerStream> SoundServerStream::start(PulledSound& sound, StreamShape shape,
                                                            const std::string& program)
{
    auto stream = std::make_unique<SoundServerStream>(Key{}, sound, shape, program);
    stream->loop_ = pa_threaded_mainloop_new();
    if (stream->loop_ == nullptr) {
        return nullptr;
    }
    pa_threaded_mainloop_set_name(stream->loop_, stream_thread_name);
    stream->api_ = pa_threaded_mainloop_get_api(stream->loop_);
    if (pa_threaded_mainloop_start(stream->loop_) < 0) {
        return nullptr;
    }
    stream->running_ = true;
    pa_threaded_mainloop_lock(stream->loop_);
    stream->connect();
    stream->schedule();
    pa_threaded_mainloop_unlock(stream->loop_);
    return stream;
}

SoundServerStream::SoundServerStream(Key /*made by start() alone*/, PulledSound& sound, StreamShape shape,
                                     std::string program)
    : sound_(sound),
      buffer_frames_(shape.buffer_frames),
      sink_block_frames_(shape.sink_block_frames),
      program_(std::move(program)),
      link_(static_cast<std::int64_t>(process_start_us()), shape.buffer_frames, audio_sample_rate_hz),
      published_link_(link_)
{
    frames_.reserve(16 * static_cast<std::size_t>(shape.buffer_frames));
}

SoundServerStream::~SoundServerStream()
{
    if (running_) {
        pa_threaded_mainloop_lock(loop_);
        if (timer_ != nullptr) {
            api_->time_free(timer_);
        }
        close_connection();
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
    }
    if (loop_ != nullptr) {
        pa_threaded_mainloop_free(loop_);
    }
}

StreamFigures SoundServerStream::figures() const
{
    const std::lock_guard lock(mutex_);
    StreamFigures figures = published_;
    figures.losses = published_link_.losses(wall_now_us());
    return figures;
}

// No server is started for the window: without one, another device plays.
void SoundServerStream::connect()
{
    context_ = pa_context_new(api_, program_.c_str());
    if (context_ == nullptr) {
        drop(false);
        return;
    }
    pa_context_set_state_callback(context_, &SoundServerStream::on_context_state, this);
    // A refusal may come through the state callback before this returns.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && context_ != nullptr) {
        drop(pa_context_errno(context_) == PA_ERR_CONNECTIONREFUSED);
    }
}

// The attempt, or the stream, has ended: the link says what comes next.
void SoundServerStream::drop(bool refused)
{
    close_connection();
    act(link_.ended(wall_now_us(), refused));
}

void SoundServerStream::close_connection()
{
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void SoundServerStream::act(const LinkStep& step)
{
    if (!step.notice.empty()) {
        std::cerr << program_ + ": " + step.notice + "\n";
    }
    if (step.connect) {
        connect();
    }
    publish();
    schedule();
}

void SoundServerStream::schedule()
{
    const std::int64_t due_us = link_.next_due_us();
    if (due_us == ServerLink::never_us) {
        if (timer_ != nullptr) {
            api_->time_restart(timer_, nullptr);
        }
        return;
    }
    const std::int64_t delay_us = std::max<std::int64_t>(due_us - wall_now_us(), 0);
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(delay_us));
    if (timer_ == nullptr) {
        timer_ = api_->time_new(api_, &at, &SoundServerStream::on_timer, this);
    } else {
        api_->time_restart(timer_, &at);
    }
}

void SoundServerStream::publish()
{
    state_ = link_.state();
    const std::lock_guard lock(mutex_);
    published_link_ = link_;
}

void SoundServerStream::on_timer(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const struct timeval* /*tv*/,
                                 void* userdata)
{
    auto& self = *static_cast<SoundServerStream*>(userdata);
    self.act(self.link_.due(wall_now_us()));
}

void SoundServerStream::on_context_state(pa_context* context, void* userdata)
{
    auto& self = *static_cast<SoundServerStream*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) {
        self.drop(pa_context_errno(context) == PA_ERR_CONNECTIONREFUSED);
        return;
    }
    if (state != PA_CONTEXT_READY) {
        return;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(audio_sample_rate_hz), 1};
    self.stream_ = pa_stream_new(context, "Speaker", &spec, nullptr);
    if (self.stream_ == nullptr) {
        self.drop(false);
        return;
    }
    pa_stream_set_state_callback(self.stream_, &SoundServerStream::on_stream_state, &self);
    pa_stream_set_write_callback(self.stream_, &SoundServerStream::on_write, &self);
    pa_stream_set_underflow_callback(self.stream_, &SoundServerStream::on_underflow, &self);
    const StreamBufferAttr attr = wanted_buffer_attr(self.buffer_frames_, self.sink_block_frames_);
    pa_buffer_attr wanted{};
    wanted.maxlength = attr.maxlength;
    wanted.tlength = attr.tlength;
    wanted.prebuf = attr.prebuf;
    wanted.minreq = attr.minreq;
    wanted.fragsize = static_cast<std::uint32_t>(-1);
    if (pa_stream_connect_playback(self.stream_, nullptr, &wanted, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        self.drop(false);
    }
}

void SoundServerStream::on_stream_state(pa_stream* stream, void* userdata)
{
    auto& self = *static_cast<SoundServerStream*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (!PA_STREAM_IS_GOOD(state)) {
        self.drop(false);
        return;
    }
    if (state != PA_STREAM_READY) {
        return;
    }
    // A server back after it went away is a new device.
    self.sound_.restart_device();
    {
        const std::lock_guard lock(self.mutex_);
        if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream)) {
            self.published_.attr = {got->maxlength, got->tlength, got->prebuf, got->minreq};
        }
        if (const char* sink = pa_stream_get_device_name(stream)) {
            self.published_.sink_name = sink;
        }
        self.published_.played = true;
    }
    self.link_.ready(wall_now_us());
    self.publish();
    self.schedule();
}

void SoundServerStream::on_underflow(pa_stream* /*stream*/, void* userdata)
{
    auto& self = *static_cast<SoundServerStream*>(userdata);
    self.sound_.device_underflowed();
    const std::lock_guard lock(self.mutex_);
    ++self.published_.underflows;
}

// The server's thread: one request, for the wall's instant it came at.
void SoundServerStream::on_write(pa_stream* stream, std::size_t bytes, void* userdata)
{
    auto& self = *static_cast<SoundServerStream*>(userdata);
    // The thread that serves the requests gets the priority of real-time
    // audio, at the first request, which only primes the sink.
    if (!self.prioritised_) {
        self.prioritised_ = true;
        const AudioPriority priority = raise_audio_thread_priority();
        const std::lock_guard lock(self.mutex_);
        self.published_.priority = priority;
    }
    ServerRoom room(stream);
    answer_request(self.sound_, bytes, wall_now_us(), room, self.frames_);
}

}  // namespace host
