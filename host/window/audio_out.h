// The speaker on the host's audio device: 48 kHz mono, 16-bit, a buffer of
// 240 frames, pulled by the device's callback (see pulled_sound.h): the
// callback renders the speaker's log up to the wall's instant, so nothing
// waits between the program and the device but the device's own buffer.
// The main thread only publishes what it knows through feed().
//
// A tone is handed to the device at the first request after it is due, so
// 99 % of tones go within 99 % of a request period, and a sound server's
// requests stray by some tenths of a millisecond: a buffer of 5 ms keeps a
// sound() call within 5.3 ms of the device at the 99th percentile.
//
// The device is a stream of the window's own on the sound server
// (sound_server_stream.h) when SDL_AUDIODRIVER is unset or names
// pulseaudio first and a server takes the connection; otherwise SDL's audio
// device, on whatever driver SDL_AUDIODRIVER names. Neither is waited for
// before the window shows its first picture: the stream connects on its
// own thread, and SDL's device is opened by settle(), which the window
// calls once a picture is shown.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/run/run_stats.h"
#include "host/window/pulled_sound.h"
#include "host/window/sound_server_stream.h"
#include "host/window/stream_requests.h"
#include "platform/speaker.h"

namespace host {

inline constexpr int device_buffer_frames = 240;
// The window's stream on a sound server: a request of one device buffer,
// and the sink's own blocks as long. The null sink's timer then wakes once
// a request rather than four times (half the server's CPU, measured by
// bench/stream_cost.cpp), for the same latency to the device; the server
// holds one block more ahead of the sink.
inline constexpr StreamShape stream_shape{device_buffer_frames, device_buffer_frames};

class AudioOut {
public:
    // Without an audio device the program plays silently; one line on
    // stderr says so. volume: 0..100.
    AudioOut(int volume, bool muted, std::string_view program);
    // Opens SDL's device when the sound server's stream cannot play (no
    // server took its connection) or was not wanted. Cheap when there is
    // nothing to do.
    void settle();
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // `calls` is the speaker's whole log, final up to known_us; wall_us is
    // the virtual instant the wall clock has reached now.
    void feed(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us, std::uint64_t wall_us);
    // As feed, while the program waits for a key (getch with an empty
    // buffer): the sound follows the wall until the next feed, which must
    // come before the program goes on.
    void feed_waiting(std::span<const pc::SpeakerCall> calls, std::uint64_t wall_us);

    // Both glide to their new value over 5 ms.
    void set_volume(int volume);
    void set_muted(bool muted);
    // The virtual clock stands still: the sound glides out and stands where
    // it is; it goes on from there at the first feed after the pause.
    void set_paused(bool paused);

    // The run went back to instant_us; calls is the speaker's log up to it.
    void restart_at(std::span<const pc::SpeakerCall> calls, std::uint64_t instant_us)
    {
        sound_.restart_at(calls, instant_us);
    }
    // main has returned: the speaker's log is final for good.
    void program_ended();
    // The program has stopped: the speaker glides out and stays silent.
    void silence();

    // Whether a device plays or is on its way, and what it did so far.
    bool has_device() const { return device_ != 0 || stream_ != nullptr; }
    // Whether the choice of device is made: the stream is not waiting for
    // its first answer, and SDL's device is open or found missing.
    bool settled() const;
    PulledSoundStats stats() const { return sound_.stats(); }
    // For --stats; nullopt without a device.
    std::optional<AudioFigures> figures() const;

private:
    double gain() const { return muted_ ? 0.0 : volume_ / 100.0; }
    static void SDLCALL pull(void* userdata, Uint8* stream, int bytes);
    void open_sdl_device();

    PulledSound sound_;
    int volume_;
    bool muted_;
    std::string program_;
    bool sdl_device_owed_ = false;
    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    std::unique_ptr<SoundServerStream> stream_;
};

}  // namespace host
