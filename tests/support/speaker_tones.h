// Speaker logs for the sound tests, and what the synth makes of them.
#pragma once

#include <cstdint>
#include <optional>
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

// How many samples `heard` slipped while following a device's rate, if it
// is `expected` read in order with, here and there, a sample equal to the
// next read twice or passed over; nullopt when it is anything else.
inline std::optional<std::size_t> slips_from(std::span<const std::int16_t> expected,
                                             std::span<const std::int16_t> heard)
{
    std::size_t slips = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < heard.size(); ++i, ++at) {
        if (at < expected.size() && heard[i] == expected[at]) {
            continue;
        }
        // A sample equal to the one before it was passed over, or the one
        // before, equal to its own before, was read twice.
        const bool after_flat = at >= 1 && at < expected.size() && expected[at] == expected[at - 1];
        if (after_flat && at + 1 < expected.size() && heard[i] == expected[at + 1]) {
            ++at;
        } else if (at >= 2 && expected[at - 1] == expected[at - 2] && heard[i] == expected[at - 1]) {
            --at;
        } else {
            return std::nullopt;
        }
        ++slips;
    }
    return slips;
}

}  // namespace test
