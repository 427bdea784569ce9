// Measures a run's WAV against its speaker log (--wav and --tones of the same
// run): the length of every tone, its pitch, and the steps at its edges.
//
//   bench_wav_check RUN.wav RUN.tones
//
// Prints one "name value" line per figure.
//
// A tone runs from its sound() call to the next call. Where silence comes
// before or after it, its edge is where the samples leave or reach zero; the
// synth draws a gate change as one half-level sample on the sample of the
// call, so a tone from sample a to sample b is nonzero on a..b and its
// length is b - a. Where tones join, the edge between them is found from the
// square's phase: a sound() call starts the square at the beginning of its
// high half, so its first falling edge comes half a period after the call.
// The pitch is counted from zero crossings over the tone's interior. A step
// between two samples next to a gate change is compared with the largest step
// the band-limited square makes by itself (1.5 x the amplitude with the
// two-sample polyBLEP, reached when an edge falls halfway between samples).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double timer_input_hz = 1193181.0;
constexpr int rate_hz = 48000;
// Zeros in a row that count as silence: a square edge landing exactly on a
// sample draws one zero inside a tone.
constexpr int silence_samples = 3;

struct Call {
    std::uint64_t time_us = 0;
    int hz = 0;
};

std::uint64_t sample_at(std::uint64_t time_us)
{
    return time_us * rate_hz / 1'000'000;
}

std::vector<std::int16_t> read_wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16; };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE") {
        throw std::runtime_error(path + ": not a WAV file");
    }
    std::size_t at = 12;
    bool format_ok = false;
    while (at + 8 <= bytes.size()) {
        const std::string tag(bytes.data() + at, 4);
        const std::uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            break;
        }
        if (tag == "fmt ") {
            format_ok =
                size >= 16 && u16(body) == 1 && u16(body + 2) == 1 && u32(body + 4) == rate_hz && u16(body + 14) == 16;
        } else if (tag == "data") {
            if (!format_ok) {
                throw std::runtime_error(path + ": not 48000 Hz mono 16-bit PCM");
            }
            std::vector<std::int16_t> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); i++) {
                samples[i] = static_cast<std::int16_t>(u16(body + 2 * i));
            }
            return samples;
        }
        at = body + size + (size & 1);
    }
    throw std::runtime_error(path + ": no data chunk");
}

std::vector<Call> read_tones(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<Call> calls;
    Call call;
    while (in >> call.time_us >> call.hz) {
        calls.push_back(call);
    }
    return calls;
}

class Wave {
public:
    explicit Wave(std::vector<std::int16_t> samples) : samples_(std::move(samples)) {}

    int at(std::int64_t index) const
    {
        return index >= 0 && index < static_cast<std::int64_t>(samples_.size()) ? samples_[index] : 0;
    }
    std::int64_t size() const { return static_cast<std::int64_t>(samples_.size()); }

    bool silent(std::int64_t from, std::int64_t count) const
    {
        for (std::int64_t i = from; i < from + count; i++) {
            if (at(i) != 0) {
                return false;
            }
        }
        return true;
    }

    // Zero crossings in [from, to), at sub-sample positions. A polyBLEP edge
    // at fraction f between samples n and n + 1 leaves them at
    // -(1 - (1 - f)^2) and 1 - f^2 of the amplitude (mirrored for a falling
    // edge), so each of the two gives f; their mean is the crossing. Linear
    // interpolation would be off by up to 0.07 samples, too much for the
    // pitch of a 4 ms tone.
    std::vector<double> crossings(std::int64_t from, std::int64_t to, int amplitude) const
    {
        std::vector<double> found;
        std::int64_t last = -1;
        for (std::int64_t i = from; i < to; i++) {
            const int value = at(i);
            if (value == 0) {
                continue;
            }
            if (last >= 0 && (at(last) > 0) != (value > 0)) {
                const double sign = value > 0 ? 1.0 : -1.0;
                const double before = std::clamp(sign * at(last) / amplitude, -1.0, 0.0);
                const double after = std::clamp(sign * value / amplitude, 0.0, 1.0);
                const double f = i - last == 1 ? (1 - std::sqrt(1 + before) + std::sqrt(1 - after)) / 2 : 0.5;
                found.push_back(static_cast<double>(last) + f * static_cast<double>(i - last));
            }
            last = i;
        }
        return found;
    }

private:
    std::vector<std::int16_t> samples_;
};

struct Tone {
    std::int64_t start = 0;       // sample of the sound() call
    std::int64_t end = 0;         // sample of the next call
    double duration_samples = 0;  // the virtual duration, in samples
    double expected_hz = 0;
    double half_period_samples = 0;
    bool audible = false;  // the synth draws it (half period of two samples or more)
    bool silence_before = false;
    bool silence_after = false;
    std::optional<double> measured_start;
    std::optional<double> measured_end;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: bench_wav_check RUN.wav RUN.tones\n";
        return 2;
    }
    try {
        const Wave wave(read_wav(argv[1]));
        const std::vector<Call> calls = read_tones(argv[2]);

        std::vector<Tone> tones;
        for (std::size_t i = 0; i < calls.size(); i++) {
            if (calls[i].hz == 0) {
                continue;
            }
            const std::uint64_t end_us =
                i + 1 < calls.size() ? calls[i + 1].time_us : wave.size() * 1'000'000 / rate_hz;
            const auto divisor = static_cast<std::uint16_t>(static_cast<std::uint32_t>(timer_input_hz) /
                                                            static_cast<std::uint32_t>(calls[i].hz));
            Tone tone;
            tone.start = static_cast<std::int64_t>(sample_at(calls[i].time_us));
            tone.end = static_cast<std::int64_t>(sample_at(end_us));
            tone.duration_samples = static_cast<double>(end_us - calls[i].time_us) * rate_hz / 1e6;
            tone.expected_hz = timer_input_hz / divisor;
            tone.half_period_samples = divisor * static_cast<double>(rate_hz) / (2 * timer_input_hz);
            tone.audible = tone.half_period_samples >= 2.0;
            if (tone.end > tone.start) {
                tones.push_back(tone);
            }
        }

        int amplitude = 0;
        for (std::int64_t i = 0; i < wave.size(); i++) {
            amplitude = std::max(amplitude, std::abs(wave.at(i)));
        }

        int silent_by_design = 0;
        int frequency_checked = 0;
        int frequency_over = 0;
        double worst_frequency_error = 0;
        for (Tone& tone : tones) {
            if (!tone.audible) {
                silent_by_design++;
                continue;
            }
            tone.silence_before = wave.silent(tone.start - silence_samples, silence_samples);
            tone.silence_after = wave.silent(tone.end + 1, silence_samples);
            if (tone.silence_before) {
                std::int64_t first = tone.start - silence_samples;
                while (first <= tone.end && wave.at(first) == 0) {
                    first++;
                }
                tone.measured_start = static_cast<double>(first);
            }
            const std::vector<double> crossings = wave.crossings(tone.start + 1, tone.end, amplitude);
            if (!tone.silence_before && !crossings.empty()) {
                tone.measured_start = crossings.front() - tone.half_period_samples;
            }
            if (tone.silence_after) {
                std::int64_t last = tone.end + silence_samples;
                while (last >= tone.start && wave.at(last) == 0) {
                    last--;
                }
                tone.measured_end = static_cast<double>(last);
            }
            if (crossings.size() >= 3) {
                const double span = crossings.back() - crossings.front();
                const double hz = static_cast<double>(crossings.size() - 1) / (2 * span) * rate_hz;
                const double error = std::abs(hz / tone.expected_hz - 1);
                frequency_checked++;
                worst_frequency_error = std::max(worst_frequency_error, error);
                frequency_over += error > 0.001 ? 1 : 0;
            }
        }
        // Where tones join, one tone ends where the next begins.
        for (std::size_t i = 0; i + 1 < tones.size(); i++) {
            if (!tones[i].measured_end && tones[i].audible && tones[i + 1].start == tones[i].end) {
                tones[i].measured_end = tones[i + 1].measured_start;
            }
        }

        int length_checked = 0;
        int length_over = 0;
        double worst_length_error = 0;
        int audible = 0;
        for (const Tone& tone : tones) {
            if (!tone.audible) {
                continue;
            }
            audible++;
            if (tone.measured_start && tone.measured_end) {
                const double error = std::abs(*tone.measured_end - *tone.measured_start - tone.duration_samples);
                length_checked++;
                worst_length_error = std::max(worst_length_error, error);
                length_over += error > 1.0 ? 1 : 0;
            }
        }

        // Steps next to a gate change (a call's sample and the one after it)
        // against the steps everywhere else inside tones.
        std::vector<char> near_gate(static_cast<std::size_t>(wave.size()) + 2, 0);
        for (const Call& call : calls) {
            const auto at = static_cast<std::size_t>(sample_at(call.time_us));
            for (std::size_t k = at; k <= at + 1 && k < near_gate.size(); k++) {
                near_gate[k] = 1;
            }
        }
        int gate_step = 0;
        int square_step = 0;
        for (std::int64_t i = 1; i < wave.size(); i++) {
            const int step = std::abs(wave.at(i) - wave.at(i - 1));
            int& largest = near_gate[static_cast<std::size_t>(i)] ? gate_step : square_step;
            largest = std::max(largest, step);
        }
        const double square_bound = 1.5 * amplitude + 1;

        std::cout << "samples " << wave.size() << '\n'
                  << "tones " << tones.size() << '\n'
                  << "tones_audible " << audible << '\n'
                  << "tones_silent_by_design " << silent_by_design << '\n'
                  << "length_checked " << length_checked << '\n'
                  << "length_over_one_sample " << length_over << '\n'
                  << "length_worst_error_samples " << worst_length_error << '\n'
                  << "frequency_checked " << frequency_checked << '\n'
                  << "frequency_over_0_1_percent " << frequency_over << '\n'
                  << "frequency_worst_error_ppm " << worst_frequency_error * 1e6 << '\n'
                  << "amplitude " << amplitude << '\n'
                  << "gate_step_max " << gate_step << '\n'
                  << "square_step_max " << square_step << '\n'
                  << "square_step_bound " << square_bound << '\n'
                  << "clicks " << (gate_step > square_step || std::max(gate_step, square_step) > square_bound ? 1 : 0)
                  << '\n';
    } catch (const std::exception& error) {
        std::cerr << "bench_wav_check: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
