// The speaker on the host's audio device: 48 kHz mono, 16-bit, queued from
// the main thread. The speaker's log is complete up to the instant a wait
// will end (the program cannot call sound() inside a wait), so each wait
// renders its whole span at its start and the device plays ahead of the
// program by at most one wait.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "host/media/speaker_synth.h"
#include "platform/speaker.h"

namespace host {

class AudioOut {
public:
    // Without an audio device the program plays silently; one line on
    // stderr says so.
    AudioOut();
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Queues the sound up to known_us, the instant up to which `calls` is
    // final, keeping no more than about 100 ms in the queue.
    void feed(std::span<const pc::SpeakerCall> calls, std::uint64_t known_us);

    // The program has stopped: what is queued is dropped, the speaker falls
    // silent.
    void silence();

private:
    bool subsystem_ = false;
    SDL_AudioDeviceID device_ = 0;
    SpeakerSynth synth_;
    std::vector<std::int16_t> samples_;
};

}  // namespace host
