// A trace of the window's presents and audio device, for the pacing
// figures: linked into a second build of quadrovex (quadrovex_traced) whose
// calls to SDL_RenderPresent, SDL_OpenAudioDevice and SDL_CloseAudioDevice,
// to libpulse's pa_stream_set_state_callback, pa_stream_set_write_callback,
// pa_stream_set_underflow_callback and pa_stream_disconnect for the
// window's own stream on the sound server, and to the paced host's
// constructor, the linker sends here first (--wrap). Nothing else changes:
// the program, the machine and the window are the shipped ones; the
// device's callbacks (SDL's, or the stream's write and underflow
// callbacks) are passed through wrappers that note when they were called.
//
// With QUADROVEX_BENCH_TRACE=FILE set, FILE gets one line per event when the
// process ends. Wall instants are steady-clock microseconds (CLOCK_MONOTONIC
// on Linux, the clock a script reads as time.monotonic_ns()), virtual ones
// the machine's clock at that moment:
//
//   host <wall_us>                        the paced host was built: virtual
//                                         0 is shown then
//   present <virtual_us> <wall_us> <present_us>
//                                         after SDL_RenderPresent returned,
//                                         present_us the time it took
//   open <wall_us> <frames>               the audio device opened (the
//                                         stream became ready), asking for
//                                         buffers of frames
//   pull <wall_us> <frames> <took_us>     the device's callback asked for
//                                         frames and took took_us to fill them
//   audio <field> <value>                 the sound's own figures when the
//                                         device closed (PulledSoundStats):
//                                         buffers, empty_buffers,
//                                         short_buffers, skips,
//                                         skipped_tones, holds,
//                                         rate_slips, ratio,
//                                         lag_average_frames (its lowest
//                                         and highest), and latency_bins:
//                                         the 0.1 ms histogram of tone
//                                         starts
//   audio underflows <count>              times the sink found the stream's
//                                         buffer empty
//   audio stream_thread_priority <how>   realtime, nice or unchanged
//                                         (host/window/audio_priority.h)
//   audio stream_thread_sleeps <ready> <closed>
//                                         how often the stream's thread had
//                                         gone to sleep (each sleep ends in
//                                         a wake-up) when the stream became
//                                         ready and when it closed
//
// The window maps virtual time onto the wall from the instant its host is
// built (the host's constructor reads the wall first thing), so "host"
// marks virtual 0 on the wall to within a microsecond or two.
#include <SDL.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/pulled_sound.h"
#include "host/window/sound_server_stream.h"
#include "platform/machine.h"

namespace host {
class Run;
class Wall;
}  // namespace host

extern "C" {
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
SDL_AudioDeviceID __real_SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                             SDL_AudioSpec* obtained, int allowed_changes);
void __real_SDL_CloseAudioDevice(SDL_AudioDeviceID device);
void __real_pa_stream_set_state_callback(pa_stream* stream, pa_stream_notify_cb_t callback, void* userdata);
void __real_pa_stream_set_write_callback(pa_stream* stream, pa_stream_request_cb_t callback, void* userdata);
void __real_pa_stream_set_underflow_callback(pa_stream* stream, pa_stream_notify_cb_t callback, void* userdata);
int __real_pa_stream_disconnect(pa_stream* stream);
// host::PacedHost::PacedHost(Run&, Wall&), the object first.
void __real__ZN4host9PacedHostC1ERNS_3RunERNS_4WallE(void* paced_host, host::Run& run, host::Wall& wall);
}

namespace {

constexpr int bytes_per_frame = 2;  // mono, 16-bit

std::int64_t wall_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Trace {
public:
    Trace()
    {
        if (const char* path = std::getenv("QUADROVEX_BENCH_TRACE")) {
            path_ = path;
            lines_.reserve(1 << 16);
        }
    }
    ~Trace()
    {
        if (path_.empty()) {
            return;
        }
        std::ofstream out(path_);
        for (const std::string& line : lines_) {
            out << line << '\n';
        }
    }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool on() const { return !path_.empty(); }
    void add(std::string line) { lines_.push_back(std::move(line)); }

private:
    std::string path_;
    std::vector<std::string> lines_;
};

Trace trace;

std::string now_fields()
{
    return std::to_string(pc::machine().now_us) + ' ' + std::to_string(wall_us());
}

// The device's callback, and what the wrapper around it notes: touched only
// on the device's thread until the device is closed (which waits for it).
struct Pull {
    std::int64_t wall_us;
    int frames;
    std::int64_t took_us;
};
SDL_AudioCallback real_callback = nullptr;
void* real_userdata = nullptr;
std::vector<Pull> pulls;

void SDLCALL traced_callback(void* userdata, Uint8* stream, int bytes)
{
    const std::int64_t start_us = wall_us();
    real_callback(userdata, stream, bytes);
    pulls.push_back({start_us, bytes / bytes_per_frame, wall_us() - start_us});
}

// The same for the sound server's stream, whose callbacks run on libpulse's
// thread with its lock held, as the window's own calls around them do.
pa_stream_notify_cb_t real_state_callback = nullptr;
pa_stream_request_cb_t real_write_callback = nullptr;
pa_stream_notify_cb_t real_underflow_callback = nullptr;
int underflows = 0;
std::optional<std::uint64_t> sleeps_when_ready;

// How often the stream's thread has gone to sleep, from the system's count
// of its voluntary context switches.
std::optional<std::uint64_t> stream_thread_sleeps()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != host::stream_thread_name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            constexpr std::string_view field = "voluntary_ctxt_switches:";
            if (line.starts_with(field)) {
                return std::stoull(line.substr(field.size()));
            }
        }
    }
    return std::nullopt;
}

void traced_state_callback(pa_stream* stream, void* userdata)
{
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
        const int frames = attr != nullptr ? static_cast<int>(attr->minreq) / bytes_per_frame : 0;
        trace.add("open " + std::to_string(wall_us()) + ' ' + std::to_string(frames));
        sleeps_when_ready = stream_thread_sleeps();
    }
    real_state_callback(stream, userdata);
}

void traced_underflow_callback(pa_stream* stream, void* userdata)
{
    ++underflows;
    real_underflow_callback(stream, userdata);
}

void traced_write_callback(pa_stream* stream, std::size_t bytes, void* userdata)
{
    const std::int64_t start_us = wall_us();
    real_write_callback(stream, bytes, userdata);
    pulls.push_back({start_us, static_cast<int>(bytes) / bytes_per_frame, wall_us() - start_us});
}

void add_pulls()
{
    for (const Pull& pull : pulls) {
        trace.add("pull " + std::to_string(pull.wall_us) + ' ' + std::to_string(pull.frames) + ' ' +
                  std::to_string(pull.took_us));
    }
}

void add_audio_stats(const host::PulledSoundStats& stats)
{
    trace.add("audio buffers " + std::to_string(stats.buffers));
    trace.add("audio empty_buffers " + std::to_string(stats.empty_buffers));
    trace.add("audio short_buffers " + std::to_string(stats.short_buffers));
    trace.add("audio skips " + std::to_string(stats.skips));
    trace.add("audio skipped_tones " + std::to_string(stats.skipped_tones));
    trace.add("audio holds " + std::to_string(stats.holds));
    trace.add("audio rate_slips " + std::to_string(stats.rate_slips));
    trace.add("audio lag_average_frames " + std::to_string(stats.lag_average_low_frames) + " " +
              std::to_string(stats.lag_average_high_frames));
    trace.add("audio ratio " + std::to_string(stats.ratio));
    std::string bins = "audio latency_bins";
    for (std::uint32_t count : stats.latency.counts) {
        bins += ' ' + std::to_string(count);
    }
    trace.add(bins);
}

}  // namespace

extern "C" {

void __wrap_SDL_RenderPresent(SDL_Renderer* renderer)
{
    const std::int64_t start_us = wall_us();
    __real_SDL_RenderPresent(renderer);
    if (trace.on()) {
        trace.add("present " + now_fields() + ' ' + std::to_string(wall_us() - start_us));
    }
}

SDL_AudioDeviceID __wrap_SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                             SDL_AudioSpec* obtained, int allowed_changes)
{
    if (!trace.on() || desired == nullptr || desired->callback == nullptr) {
        return __real_SDL_OpenAudioDevice(device, iscapture, desired, obtained, allowed_changes);
    }
    SDL_AudioSpec wrapped = *desired;
    real_callback = desired->callback;
    real_userdata = desired->userdata;
    wrapped.callback = traced_callback;
    pulls.reserve(1 << 20);
    const SDL_AudioDeviceID id = __real_SDL_OpenAudioDevice(device, iscapture, &wrapped, obtained, allowed_changes);
    if (id != 0) {
        trace.add("open " + std::to_string(wall_us()) + ' ' + std::to_string(desired->samples));
    }
    return id;
}

void __wrap_SDL_CloseAudioDevice(SDL_AudioDeviceID device)
{
    __real_SDL_CloseAudioDevice(device);
    if (!trace.on() || real_userdata == nullptr) {
        return;
    }
    add_pulls();
    // The window's device feeds a PulledSound (audio_out.cpp); it outlives
    // the device it was given to.
    add_audio_stats(static_cast<const host::PulledSound*>(real_userdata)->stats());
}

void __wrap_pa_stream_set_state_callback(pa_stream* stream, pa_stream_notify_cb_t callback, void* userdata)
{
    if (!trace.on() || callback == nullptr) {
        __real_pa_stream_set_state_callback(stream, callback, userdata);
        return;
    }
    real_state_callback = callback;
    __real_pa_stream_set_state_callback(stream, traced_state_callback, userdata);
}

void __wrap_pa_stream_set_underflow_callback(pa_stream* stream, pa_stream_notify_cb_t callback, void* userdata)
{
    if (!trace.on() || callback == nullptr) {
        __real_pa_stream_set_underflow_callback(stream, callback, userdata);
        return;
    }
    real_underflow_callback = callback;
    __real_pa_stream_set_underflow_callback(stream, traced_underflow_callback, userdata);
}

void __wrap_pa_stream_set_write_callback(pa_stream* stream, pa_stream_request_cb_t callback, void* userdata)
{
    if (!trace.on() || callback == nullptr) {
        __real_pa_stream_set_write_callback(stream, callback, userdata);
        return;
    }
    real_write_callback = callback;
    real_userdata = userdata;
    pulls.reserve(1 << 20);
    __real_pa_stream_set_write_callback(stream, traced_write_callback, userdata);
}

// The window unsets the write callback first (sound_server_stream.cpp); no
// request is served after this returns.
int __wrap_pa_stream_disconnect(pa_stream* stream)
{
    const int result = __real_pa_stream_disconnect(stream);
    if (trace.on() && real_write_callback != nullptr) {
        add_pulls();
        // The stream's write callback is given the window's stream, which
        // plays the window's PulledSound.
        const auto& stream = *static_cast<const host::SoundServerStream*>(real_userdata);
        add_audio_stats(stream.sound().stats());
        trace.add("audio underflows " + std::to_string(underflows));
        if (const std::optional<host::AudioPriority> priority = stream.figures().priority) {
            const char* name = *priority == host::AudioPriority::realtime ? "realtime"
                               : *priority == host::AudioPriority::nice   ? "nice"
                                                                          : "unchanged";
            trace.add(std::string("audio stream_thread_priority ") + name);
        }
        const std::optional<std::uint64_t> sleeps = stream_thread_sleeps();
        if (sleeps_when_ready && sleeps) {
            trace.add("audio stream_thread_sleeps " + std::to_string(*sleeps_when_ready) + ' ' +
                      std::to_string(*sleeps));
        }
    }
    return result;
}

void __wrap__ZN4host9PacedHostC1ERNS_3RunERNS_4WallE(void* paced_host, host::Run& run, host::Wall& wall)
{
    const std::int64_t built_us = wall_us();
    __real__ZN4host9PacedHostC1ERNS_3RunERNS_4WallE(paced_host, run, wall);
    if (trace.on()) {
        trace.add("host " + std::to_string(built_us));
    }
}

}  // extern "C"
