// Speaker logs for the sound tests, and what the synth makes of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/media/speaker_synth.h"
#include "platform/speaker.h"

namespace test {

using Samples = std::vector<std::int16_t>;

inline constexpr int tone_amplitude = 8000;

// A sound() call at time_us; hz 0 is nosound().
inline pc::SpeakerCall tone(std::uint64_t time_us, int hz)
{
    return {time_us, hz, static_cast<std::uint16_t>(hz == 0 ? 0 : pc::timer_input_hz / static_cast<unsigned>(hz))};
}

// One tone changing pitch every every_us, never silent: any sample of it
// placed elsewhere shows.
inline std::vector<pc::SpeakerCall> changing_tone(std::uint64_t length_us, std::uint64_t every_us)
{
    std::vector<pc::SpeakerCall> calls;
    for (std::uint64_t t = 0; t < length_us; t += every_us) {
        calls.push_back(tone(t, 200 + static_cast<int>(t / every_us % 11) * 61));
    }
    return calls;
}

// The synth's first `samples` of the log, at tone_amplitude.
inline Samples reference(const std::vector<pc::SpeakerCall>& calls, std::uint64_t samples)
{
    host::SpeakerSynth synth(tone_amplitude);
    Samples out;
    synth.render(calls, samples, out);
    return out;
}

}  // namespace test
