// Turns the speaker's call log into sound: a band-limited square wave at the
// timer's frequency (1193181 / divisor) while the gate is open, silence while
// it is closed. A call at virtual time t takes effect at sample
// t * sample_rate / 1000000, so a tone of 4 ms is exactly 192 samples at
// 48 kHz wherever it falls. Edges (square and gate) are band-limited, so
// neither short tones nor tone boundaries click.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/speaker.h"

namespace host {

inline constexpr int audio_sample_rate_hz = 48000;

constexpr std::uint64_t sample_at_us(std::uint64_t virtual_us, int rate_hz = audio_sample_rate_hz)
{
    return virtual_us * static_cast<std::uint64_t>(rate_hz) / 1'000'000;
}

class SpeakerSynth {
public:
    // amplitude: peak of the square, 0..32767.
    explicit SpeakerSynth(int amplitude = 8000, int rate_hz = audio_sample_rate_hz);

    // Appends the samples from the synth's position up to (not including)
    // end_sample. `calls` is the whole log so far; the result is the same
    // whether a run is rendered in one piece or in many, provided every call
    // before the time of end_sample + lookahead_samples is already in the log.
    void render(std::span<const pc::SpeakerCall> calls, std::uint64_t end_sample, std::vector<std::int16_t>& out);

    std::uint64_t position() const { return position_; }
    static constexpr std::uint64_t lookahead_samples = 2;
    void set_amplitude(int amplitude);

private:
    int amplitude_;
    int rate_hz_;
    std::uint64_t position_ = 0;
    std::size_t next_call_ = 0;
    // oscillator state
    double phase_ = 0.0;          // 0..1 within the square's period
    double increment_ = 0.0;      // cycles per sample; 0 while silent
    bool gate_ = false;
};

// A whole run as a WAV file: 48000 Hz, mono, signed 16-bit. Throws
// std::runtime_error naming the file when it cannot be written; writes to a
// temporary name and renames it into place.
void write_wav(const std::string& path, std::span<const std::int16_t> samples, int rate_hz = audio_sample_rate_hz);

}  // namespace host
