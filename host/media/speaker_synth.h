// Turns the speaker's call log into sound: a band-limited square wave at the
// timer's frequency (1193181 / divisor) while the gate is open, silence while
// it is closed. A call at virtual time t takes effect at sample
// t * sample_rate / 1000000, so a tone of 4 ms is exactly 192 samples at
// 48 kHz wherever it falls. Edges (square and gate) are band-limited, so
// neither short tones nor tone boundaries click; squares above about 12 kHz
// are too fast to band-limit and stay silent (see speaker_synth.cpp).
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

// The nearest whole number, halves away from zero, as std::lround gives it,
// for values well inside a long's range. Without libm: a headless run would
// map it for this alone.
long nearest_whole(double value);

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
    // A call changes its own sample and later ones only, so the log needs to
    // be complete just up to the time of end_sample.
    static constexpr std::uint64_t lookahead_samples = 0;
    // Goes on from sample as from a fresh start there (a run gone back to
    // that instant): the call in effect there acts at it, so that a tone
    // sounding there sounds on from its start.
    void restart_at(std::span<const pc::SpeakerCall> calls, std::uint64_t sample);
    // Takes effect from the next sample rendered; clamped to 0..32767.
    void set_amplitude(int amplitude);

private:
    std::int16_t next_sample(std::span<const pc::SpeakerCall> calls);
    void apply(const pc::SpeakerCall& call);

    int amplitude_;
    int rate_hz_;
    std::uint64_t position_ = 0;  // the next sample to render
    std::size_t next_call_ = 0;   // the first call not yet applied
    // The square, timed in ticks: a sample is 2 * 1193181 ticks, so a half
    // period of the timer's output (divisor / (2 * 1193181) s) is exactly
    // divisor * rate_hz ticks and the edges never drift.
    std::uint64_t half_period_ticks_ = 0;  // 0 while the speaker is silent
    std::uint64_t ticks_since_edge_ = 0;   // at the last sample rendered
    int level_ = 0;                        // +1 high, -1 low, 0 silent
};

// The most samples a WAV file holds: its sizes are 32-bit byte counts.
inline constexpr std::uint64_t largest_wav_samples = (0xFFFFFFFFull - 36) / 2;

// Samples as a WAV file: 48000 Hz, mono, signed 16-bit. Throws
// std::runtime_error naming the file when it cannot be written, or when
// there are more than largest_wav_samples; writes through an OutputFile.
void write_wav(const std::string& path, std::span<const std::int16_t> samples, int rate_hz = audio_sample_rate_hz);

// The speaker's sound from power-on up to end_sample as a WAV file, the
// same bytes as write_wav of the whole rendering, rendered and written a
// piece at a time so that its memory does not grow with the run. The
// length is checked before anything is rendered.
void write_speaker_wav(const std::string& path, std::span<const pc::SpeakerCall> calls, std::uint64_t end_sample);

}  // namespace host
