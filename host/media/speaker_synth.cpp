// The speaker's sound, sample by sample.
//
// The PC speaker is a square wave from timer channel 2 (1193181 / divisor
// Hz) switched by a gate. Sampling that square directly would alias: each
// edge would land on whole samples and the tones would grind. Instead every
// discontinuity of the ideal signal (each square edge, each gate change, and
// the phase restart at a sound() call) is drawn with a polyBLEP: the naive
// sample value plus a two-sample polynomial correction that turns the step
// into a band-limited one, sub-sample exact. Corrections add up, so an edge
// that falls right next to a gate change comes out right as well.
//
// Timing is exact and integer. A call made at virtual time t acts at sample
// floor(t * rate / 10^6), and the square's edges are counted in ticks of
// 1 / (2 * 1193181 * rate) s (see the header), so no rounding accumulates
// over a long tone and the phase of every tone is the same wherever it
// starts. A sound() call restarts the square at the beginning of its high
// half. Gate changes land on whole samples, where the correction leaves the
// sample halfway between the old level and the new: the first sample of a
// tone is at half level and its full level follows one sample later, so the
// gate is never a harder step than a square edge.
//
// A correction reaches one sample before its edge, but square edges come
// from the synth's own state and gate changes sit on whole samples, so a
// sample depends only on calls made at or before it: rendering in pieces
// needs no lookahead into the log and gives the same samples as rendering
// at once.
//
// A square whose half period is shorter than two samples (above about
// 12 kHz at 48 kHz) cannot be drawn this way: its corrections would overlap
// and it would alias anyway. Such a tone is rendered as silence.
#include "host/media/speaker_synth.h"

#include <algorithm>
#include <stdexcept>

#include "host/media/file_output.h"

namespace host {

namespace {

constexpr std::uint64_t ticks_per_sample = 2 * std::uint64_t{pc::timer_input_hz};
constexpr std::uint64_t shortest_half_period_ticks = 2 * ticks_per_sample;

int clamp_amplitude(int amplitude)
{
    return std::clamp(amplitude, 0, 32767);
}

// The polyBLEP correction for a unit step, at a sample `distance` samples
// (0..1) after the step or before it.
double correction_after(double distance)
{
    return -(1.0 - distance) * (1.0 - distance) / 2.0;
}
double correction_before(double distance)
{
    return (1.0 - distance) * (1.0 - distance) / 2.0;
}

}  // namespace

long nearest_whole(double value)
{
    // The difference from the truncated value is exact.
    const auto truncated = static_cast<long>(value);
    const double rest = value - static_cast<double>(truncated);
    if (rest >= 0.5) {
        return truncated + 1;
    }
    return rest <= -0.5 ? truncated - 1 : truncated;
}

SpeakerSynth::SpeakerSynth(int amplitude, int rate_hz) : amplitude_(clamp_amplitude(amplitude)), rate_hz_(rate_hz)
{
    if (rate_hz <= 0) {
        throw std::invalid_argument("SpeakerSynth: the sample rate must be positive");
    }
}

void SpeakerSynth::set_amplitude(int amplitude)
{
    amplitude_ = clamp_amplitude(amplitude);
}

void SpeakerSynth::render(std::span<const pc::SpeakerCall> calls, std::uint64_t end_sample,
                          std::vector<std::int16_t>& out)
{
    if (end_sample <= position_) {
        return;
    }
    out.reserve(out.size() + (end_sample - position_));
    while (position_ < end_sample) {
        if (level_ == 0) {
            // Silence until the next call or the end: nothing to compute.
            std::uint64_t quiet_until = end_sample;
            if (next_call_ < calls.size()) {
                quiet_until = std::min(quiet_until, sample_at_us(calls[next_call_].time_us, rate_hz_));
            }
            if (quiet_until > position_) {
                out.insert(out.end(), quiet_until - position_, 0);
                position_ = quiet_until;
                continue;
            }
        }
        out.push_back(next_sample(calls));
        ++position_;
    }
}

std::int16_t SpeakerSynth::next_sample(std::span<const pc::SpeakerCall> calls)
{
    double correction = 0.0;
    // The naive level just before this sample; an edge exactly on the sample
    // counts as a step at it, like a call.
    int level_before = level_;
    if (half_period_ticks_ != 0) {
        ticks_since_edge_ += ticks_per_sample;
        if (ticks_since_edge_ >= half_period_ticks_) {
            ticks_since_edge_ -= half_period_ticks_;
            level_ = -level_;
            if (ticks_since_edge_ != 0) {
                level_before = level_;
                const double distance = static_cast<double>(ticks_since_edge_) / ticks_per_sample;
                correction += 2 * level_ * correction_after(distance);
            }
        }
    }
    // Calls that come late (their sample already rendered) act now.
    while (next_call_ < calls.size() && sample_at_us(calls[next_call_].time_us, rate_hz_) <= position_) {
        apply(calls[next_call_]);
        ++next_call_;
    }
    // The step at this sample, if any, shows as its midpoint.
    double value = (level_before + level_) / 2.0 + correction;
    if (half_period_ticks_ != 0) {
        const std::uint64_t ticks_to_edge = half_period_ticks_ - ticks_since_edge_;
        if (ticks_to_edge < ticks_per_sample) {
            const double distance = static_cast<double>(ticks_to_edge) / ticks_per_sample;
            value += -2 * level_ * correction_before(distance);
        }
    }
    const long scaled = nearest_whole(value * amplitude_);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768L, 32767L));
}

void SpeakerSynth::restart_at(std::span<const pc::SpeakerCall> calls, std::uint64_t sample)
{
    position_ = sample;
    half_period_ticks_ = 0;
    ticks_since_edge_ = 0;
    level_ = 0;
    const auto after = std::upper_bound(calls.begin(), calls.end(), sample, [this](std::uint64_t at, const auto& call) {
        return at < sample_at_us(call.time_us, rate_hz_);
    });
    next_call_ = after == calls.begin() ? 0 : static_cast<std::size_t>(after - calls.begin() - 1);
}

void SpeakerSynth::apply(const pc::SpeakerCall& call)
{
    const std::uint64_t half_period_ticks = std::uint64_t{call.divisor} * static_cast<std::uint64_t>(rate_hz_);
    if (call.divisor == 0 || half_period_ticks < shortest_half_period_ticks) {
        half_period_ticks_ = 0;
        level_ = 0;
        return;
    }
    half_period_ticks_ = half_period_ticks;
    ticks_since_edge_ = 0;
    level_ = 1;
}

namespace {

constexpr std::uint64_t samples_per_piece = 64 * 1024;

void check_length(const std::string& path, std::uint64_t samples, int rate_hz)
{
    if (rate_hz <= 0) {
        throw std::runtime_error("cannot write " + path + ": no sample rate");
    }
    if (samples > largest_wav_samples) {
        throw std::runtime_error("cannot write " + path + ": " + std::to_string(samples) +
                                 " samples are too many for a WAV file, which holds at most " +
                                 std::to_string(largest_wav_samples));
    }
}

std::vector<std::uint8_t> wav_header(std::uint64_t samples, int rate_hz)
{
    constexpr std::uint32_t header_bytes = 44;
    constexpr std::uint16_t channels = 1;
    constexpr std::uint16_t bits_per_sample = 16;
    constexpr std::uint16_t block_align = channels * bits_per_sample / 8;
    const auto data_bytes = static_cast<std::uint32_t>(samples * block_align);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(header_bytes);
    auto text = [&](const char(&tag)[5]) { bytes.insert(bytes.end(), tag, tag + 4); };
    auto u16 = [&](std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    auto u32 = [&](std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    };
    const auto rate = static_cast<std::uint32_t>(rate_hz);
    text("RIFF");
    u32(header_bytes - 8 + data_bytes);
    text("WAVE");
    text("fmt ");
    u32(16);  // the size of a PCM format block
    u16(1);   // PCM
    u16(channels);
    u32(rate);
    u32(rate * block_align);
    u16(block_align);
    u16(bits_per_sample);
    text("data");
    u32(data_bytes);
    return bytes;
}

void write_samples(OutputFile& file, std::span<const std::int16_t> samples, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    for (std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    file.write(bytes);
}

}  // namespace

void write_wav(const std::string& path, std::span<const std::int16_t> samples, int rate_hz)
{
    check_length(path, samples.size(), rate_hz);
    OutputFile file(path);
    file.write(wav_header(samples.size(), rate_hz));
    std::vector<std::uint8_t> bytes;
    write_samples(file, samples, bytes);
    file.commit();
}

void write_speaker_wav(const std::string& path, std::span<const pc::SpeakerCall> calls, std::uint64_t end_sample)
{
    check_length(path, end_sample, audio_sample_rate_hz);
    OutputFile file(path);
    file.write(wav_header(end_sample, audio_sample_rate_hz));
    SpeakerSynth synth;
    std::vector<std::int16_t> samples;
    std::vector<std::uint8_t> bytes;
    while (synth.position() < end_sample) {
        samples.clear();
        synth.render(calls, std::min(synth.position() + samples_per_piece, end_sample), samples);
        write_samples(file, samples, bytes);
    }
    file.commit();
}

}  // namespace host
