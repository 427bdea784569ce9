// The speaker on the host's audio device: 48 kHz mono, 16-bit, queued from
// the main thread. The speaker's log is complete up to the instant a wait
// will end (the program cannot call sound() inside a wait), so each wait
// renders its whole span at its start and the device plays ahead of the
// program by at most one wait.
//
// The device's own clock may run a little slower or faster than the wall
// (a real device by a few parts per million, some drivers by percent), and
// the host may stall. Each feed compares the sample the device is about to
// play with the sample the wall has reached; when the device has fallen
// more than late_limit behind, what waits in the queue is dropped and the
// synth skips to the wall, so the sound stays with the picture instead of
// lagging further and further.
//
// Volume and mute act on the samples as they are queued, through a gain
// that glides to its new value over a few milliseconds, so that neither
// clicks; they are heard once the queue (at most about 100 ms) has played.
// A pause holds the device where it is.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/media/speaker_synth.h"
#include "platform/speaker.h"

namespace host {

class AudioOut {
public:
    // Without an audio device the program plays silently; one line on
    // stderr says so. volume: 0..100.
    AudioOut(int volume, bool muted, std::string_view program);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Queues the sound up to known_us, the instant up to which `calls` is
    // final, keeping no more than about 100 ms in the queue. wall_us is the
    // virtual instant the wall clock has reached.
    void feed(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us, std::uint64_t wall_us);

    void set_volume(int volume);
    void set_muted(bool muted);
    // The virtual clock stands still: the device stops where it is, and goes
    // on from there.
    void set_paused(bool paused);

    // The program has stopped: what is queued is dropped, the speaker falls
    // silent.
    void silence();

private:
    double wanted_gain() const { return muted_ ? 0.0 : volume_ / 100.0; }

    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    SpeakerSynth synth_;
    std::vector<std::int16_t> samples_;
    int volume_;
    bool muted_;
    double gain_;  // applied to the next sample queued
};

}  // namespace host
