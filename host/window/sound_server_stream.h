// The speaker as a playback stream of the window's own on the sound server
// (libpulse's asynchronous API on a thread of its own): the server's write
// requests are the device's callback, each filled by PulledSound::fill up to
// the wall's instant.
//
// The stream asks the server to request one device buffer at a time
// (minreq), with two of them queued and the sink's own latency a fraction of
// one: SDL's stream lets the server pick a request a quarter of a buffer,
// which wakes the audio thread four times a buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace host {

class PulledSound;

// The thread that serves the server's requests, as the system lists it.
inline constexpr char stream_thread_name[] = "speaker-stream";

// In bytes, as the server set them.
struct StreamBufferAttr {
    std::uint32_t maxlength = 0;
    std::uint32_t tlength = 0;
    std::uint32_t prebuf = 0;
    std::uint32_t minreq = 0;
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
    // A stream playing `sound` in requests of buffer_frames, or nullptr
    // with the reason in `error` when there is no server to play on (none
    // is started for it). `sound` must outlive the stream.
    static std::unique_ptr<SoundServerStream> open(PulledSound& sound, int buffer_frames, const std::string& name,
                                                   std::string& error);
    explicit SoundServerStream(Key /*made by open() alone*/) {}
    ~SoundServerStream();
    SoundServerStream(const SoundServerStream&) = delete;
    SoundServerStream& operator=(const SoundServerStream&) = delete;

    StreamBufferAttr buffer_attr() const { return attr_; }
    // The server's name for the sink the stream plays on.
    const std::string& sink_name() const { return sink_name_; }
    // Times the sink found the stream's buffer empty while playing.
    int underflows() const { return underflows_; }

private:
    bool connect(PulledSound& sound, int buffer_frames, const std::string& name, std::string& error);
    static void on_context_state(pa_context* context, void* userdata);
    static void on_stream_state(pa_stream* stream, void* userdata);
    static void on_write(pa_stream* stream, std::size_t bytes, void* userdata);
    static void on_underflow(pa_stream* stream, void* userdata);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool running_ = false;
    StreamBufferAttr attr_;
    std::atomic<int> underflows_ = 0;
    std::string sink_name_;
};

}  // namespace host
