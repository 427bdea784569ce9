// A trace of the window's presents and audio queue, for the pacing figures:
// linked into a second build of quadrovex (quadrovex_traced) whose calls to
// SDL_RenderPresent, SDL_QueueAudio, SDL_GetQueuedAudioSize and
// SDL_PauseAudioDevice the linker sends here first (--wrap). Nothing else changes: the program, the machine
// and the window are the shipped ones.
//
// With QUADROVEX_BENCH_TRACE=FILE set, FILE gets one line per event when the
// process ends. Wall instants are steady-clock microseconds (CLOCK_MONOTONIC
// on Linux, the clock a script reads as time.monotonic_ns()), virtual ones
// the machine's clock at that moment:
//
//   present <virtual_us> <wall_us> <present_us>
//                                         after SDL_RenderPresent returned,
//                                         present_us the time it took
//   queue <virtual_us> <wall_us> <frames> <queued_frames> <tone_starts_now>
//                                         SDL_QueueAudio appending frames,
//                                         queued_frames already waiting;
//                                         tone_starts_now is 1 when the
//                                         speaker's last call is a sound()
//                                         made at this virtual instant
//   level <virtual_us> <wall_us> <queued_frames>
//                                         the audio code asked for the queue
//   unpause <virtual_us> <wall_us>        the audio device started
//
// The window maps virtual time onto the wall from the instant its host is
// built, which comes right after the audio device starts (run_window builds
// the display, the audio, the outputs, then the host), so "unpause" marks
// virtual 0 on the wall to within the few microseconds those take.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"

extern "C" {
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
int __real_SDL_QueueAudio(SDL_AudioDeviceID device, const void* data, Uint32 bytes);
Uint32 __real_SDL_GetQueuedAudioSize(SDL_AudioDeviceID device);
void __real_SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause_on);
}

namespace {

constexpr Uint32 bytes_per_frame = 2;  // mono, 16-bit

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

bool tone_starts_now()
{
    const pc::Machine& machine = pc::machine();
    return !machine.speaker.calls.empty() && machine.speaker.calls.back().hz > 0 &&
           machine.speaker.calls.back().time_us == machine.now_us;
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

int __wrap_SDL_QueueAudio(SDL_AudioDeviceID device, const void* data, Uint32 bytes)
{
    if (trace.on()) {
        const Uint32 queued_frames = __real_SDL_GetQueuedAudioSize(device) / bytes_per_frame;
        trace.add("queue " + now_fields() + ' ' + std::to_string(bytes / bytes_per_frame) + ' ' +
                  std::to_string(queued_frames) + ' ' + (tone_starts_now() ? '1' : '0'));
    }
    return __real_SDL_QueueAudio(device, data, bytes);
}

Uint32 __wrap_SDL_GetQueuedAudioSize(SDL_AudioDeviceID device)
{
    const Uint32 bytes = __real_SDL_GetQueuedAudioSize(device);
    if (trace.on()) {
        trace.add("level " + now_fields() + ' ' + std::to_string(bytes / bytes_per_frame));
    }
    return bytes;
}

void __wrap_SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause_on)
{
    __real_SDL_PauseAudioDevice(device, pause_on);
    if (trace.on() && pause_on == 0) {
        trace.add("unpause " + now_fields());
    }
}

}  // extern "C"
