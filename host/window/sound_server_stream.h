// The speaker as a playback stream of the window's own on the sound server
// (libpulse's asynchronous API on a thread of its own): the server's write
// requests are the device's callback, each answered by PulledSound::fill at
// the wall's instant (stream_requests.h).
//
// Nothing waits for the server on the caller's thread: the stream connects,
// waits for an answer, and connects again after the server went away, on
// its own thread, as server_link.h decides; what it says goes to standard
// error as one line each.
//
// The stream asks the server to request one device buffer at a time
// (minreq), with two of them queued and the sink's own latency the block
// its shape names: SDL's stream lets the server pick a request a quarter
// of a buffer, which wakes the audio thread four times a buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/window/audio_priority.h"
#include "host/window/server_link.h"
#include "host/window/stream_requests.h"

struct pa_threaded_mainloop;
struct pa_mainloop_api;
struct pa_context;
struct pa_stream;
struct pa_time_event;

namespace host {

class PulledSound;

// The thread that serves the server's requests, as the system lists it.
inline constexpr char stream_thread_name[] = "speaker-stream";

struct StreamFigures {
    bool played = false;                    // a stream was ready at least once
    StreamBufferAttr attr;                  // as the server set them for the last stream that played
    std::string sink_name;                  // the server's name for the sink it played on
    int underflows = 0;                     // times a sink found a stream's buffer empty while playing
    std::optional<AudioPriority> priority;  // the stream's thread's, once it served a request
    std::vector<StreamLoss> losses;
};

class SoundServerStream {
    struct Key {
        explicit Key() = default;
    };

public:
    // Readies libpulse in this process for streams of this kind. It sets an
    // environment variable: call it before any other thread runs, and before
    // the first stream opens.
    static void prepare_process();
    // Starts the stream's thread and its first attempt, and returns at once:
    // the stream plays `sound` in requests of shape.buffer_frames once a
    // server answers (none is started for it). nullptr only when libpulse's
    // thread cannot run. `sound` must outlive the stream; `program` begins
    // each line it says.
    static std::unique_ptr<SoundServerStream> start(PulledSound& sound, StreamShape shape, const std::string& program);
    SoundServerStream(Key /*made by start() alone*/, PulledSound& sound, StreamShape shape, std::string program);
    ~SoundServerStream();
    SoundServerStream(const SoundServerStream&) = delete;
    SoundServerStream& operator=(const SoundServerStream&) = delete;

    // Any thread. Losses not yet over are counted up to now.
    StreamFigures figures() const;
    // Any thread, without a lock.
    ServerLink::State state() const { return state_.load(); }
    const PulledSound& sound() const { return sound_; }

private:
    // The stream's thread, libpulse's lock held.
    void connect();
    void drop(bool refused);
    void close_connection();
    void act(const LinkStep& step);
    void schedule();
    void publish();
    static void on_context_state(pa_context* context, void* userdata);
    static void on_stream_state(pa_stream* stream, void* userdata);
    static void on_write(pa_stream* stream, std::size_t bytes, void* userdata);
    static void on_underflow(pa_stream* stream, void* userdata);
    static void on_timer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* userdata);

    PulledSound& sound_;
    int buffer_frames_;
    int sink_block_frames_;
    std::string program_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* timer_ = nullptr;
    bool running_ = false;
    bool prioritised_ = false;
    ServerLink link_;
    std::vector<std::int16_t> frames_;  // a request's samples

    std::atomic<ServerLink::State> state_ = ServerLink::State::connecting;
    mutable std::mutex mutex_;  // guards the two below
    ServerLink published_link_;
    StreamFigures published_;
};

}  // namespace host
