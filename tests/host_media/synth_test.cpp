#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/media/speaker_synth.h"
#include "platform/speaker.h"
#include "tests/support/files.h"

namespace {

using host::sample_at_us;
using host::SpeakerSynth;

// Well below the 16-bit limit of 32767, so no sample in the tests that use it is clipped.
constexpr int amplitude = 8000;

// The divisor is cut to a whole number, so the tone is seldom exactly hz: 1000 gives 1193. hz must
// be at least 19, since at 18 the quotient is about 66287 and no longer fits 16 bits.
pc::SpeakerCall sound_at(std::uint64_t time_us, int hz)
{
    return {time_us, hz, static_cast<std::uint16_t>(pc::timer_input_hz / static_cast<std::uint32_t>(hz))};
}
// Frequency and divisor 0 stand for the closed speaker.
pc::SpeakerCall nosound_at(std::uint64_t time_us)
{
    return {time_us, 0, 0};
}

// Starts from sample 0 with a synth of its own, so results do not depend on earlier renders. The
// checks are EXPECT because ASSERT can only be used in functions that return void.
std::vector<std::int16_t> render(std::span<const pc::SpeakerCall> calls, std::uint64_t end_sample)
{
    SpeakerSynth synth(amplitude);
    std::vector<std::int16_t> out;
    synth.render(calls, end_sample, out);
    EXPECT_EQ(out.size(), end_sample);
    EXPECT_EQ(synth.position(), end_sample);
    return out;
}

// Samples are widened to int before the subtraction, so even a step from -32768 to 32767 does not
// overflow. Fewer than two samples give 0.
int largest_step(std::span<const std::int16_t> samples)
{
    int largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    }
    return largest;
}

// At 48000 Hz a microsecond is 0.048 samples, and the result is rounded down: 20 us is 0.96, still
// sample 0, and 21 us is 1.008, sample 1.
TEST(SpeakerSynth, SampleOfACall)
{
    EXPECT_EQ(sample_at_us(0), 0u);
    EXPECT_EQ(sample_at_us(20), 0u);
    EXPECT_EQ(sample_at_us(21), 1u);
    EXPECT_EQ(sample_at_us(4000), 192u);
    EXPECT_EQ(sample_at_us(1'000'000), 48000u);
}

// A tone of 4 ms starts at the sample of its sound() call, at half level
// on the way up, and ends at the sample of its nosound(), 192 samples on,
// where the close shows at most half level; before and after, silence. Its
// samples are the same wherever it starts.
TEST(SpeakerSynth, FourMillisecondToneIsItsSamplesWhereverItStarts)
{
    for (int hz : {440, 1000, 5000}) {
        std::vector<std::int16_t> first_tone;
        // The starts fall at different fractions of a sample: 21 and 41 us both land on sample 1,
        // at 1.008 and 1.968. As 4000 us is exactly 192 samples, the length stays the same for
        // each of them.
        for (std::uint64_t start_us : {0, 1, 20, 21, 41, 999, 1000, 123457}) {
            const pc::SpeakerCall calls[] = {sound_at(start_us, hz), nosound_at(start_us + 4000)};
            const std::uint64_t on = sample_at_us(start_us);
            const std::uint64_t off = sample_at_us(start_us + 4000);
            ASSERT_EQ(off - on, 192u);
            const std::vector<std::int16_t> out = render(calls, off + 100);
            SCOPED_TRACE(::testing::Message() << hz << " Hz from " << start_us << " us");
            EXPECT_TRUE(std::all_of(out.begin(), out.begin() + on, [](int s) { return s == 0; }));
            EXPECT_TRUE(std::all_of(out.begin() + off + 1, out.end(), [](int s) { return s == 0; }));
            EXPECT_EQ(out[on], amplitude / 2);
            EXPECT_LE(std::abs(out[off]), amplitude / 2);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int s) { return std::abs(s) <= amplitude; }));
            // Holds 193 samples, since the one at the nosound() still belongs to the tone. The
            // first start sets the reference for the others at this frequency.
            const std::vector<std::int16_t> tone(out.begin() + on, out.begin() + off + 1);
            if (first_tone.empty()) {
                first_tone = tone;
            }
            EXPECT_EQ(tone, first_tone);
        }
    }
}

// Measures the frequency from the zero crossings over one second of tone.
TEST(SpeakerSynth, FundamentalIsTheTimerFrequency)
{
    for (int hz : {110, 440, 1000, 2500, 7000}) {
        const pc::SpeakerCall calls[] = {sound_at(0, hz), nosound_at(1'000'000)};
        const std::vector<std::int16_t> out = render(calls, 48000);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (std::size_t i = 1; i + 1 < out.size(); ++i) {
            if ((out[i] < 0) != (out[i + 1] < 0)) {
                // The crossing is placed between the two samples on a straight line: from 300 to
                // -100 it lies 300 / 400 = 0.75 of a sample after i. The signs differ, so the
                // divisor is never zero.
                last = static_cast<double>(i) + static_cast<double>(out[i]) / (out[i] - out[i + 1]);
                if (crossings++ == 0) {
                    first = last;
                }
            }
        }
        // Two crossings make a period, and n crossings enclose n - 1 half periods. Three crossings
        // spread over 48 samples are one period in 48, or 1000 Hz.
        const double measured_hz = (crossings - 1) / 2.0 / (last - first) * host::audio_sample_rate_hz;
        // Worked out from the divisor, not from hz: 7000 Hz becomes divisor 170 and sounds at
        // about 7018.7 Hz, which is already outside the 0.1 percent allowed.
        const double expected_hz = 1193181.0 / calls[0].divisor;
        EXPECT_NEAR(measured_hz, expected_hz, expected_hz * 0.001) << hz << " Hz";
    }
}

TEST(SpeakerSynth, OutputHasNoDcWhileOpen)
{
    const pc::SpeakerCall calls[] = {sound_at(0, 1000), nosound_at(1'000'000)};
    const std::vector<std::int16_t> out = render(calls, 48000);
    // The square swings equally far to both sides of zero; a wave that went from 0 to the
    // amplitude would have a mean of about half of it.
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_EQ(*low, -amplitude);
    EXPECT_EQ(*high, amplitude);
    // Over whole periods (1193 timer counts: 48 periods in 48000 samples at
    // 1000.15 Hz are 47993.8 samples) the mean is close to zero.
    double sum = 0.0;
    for (std::size_t i = 0; i < 47994; ++i) {
        sum += out[i];
    }
    EXPECT_LT(std::abs(sum / 47994), amplitude * 0.001);
}

// The gate's edges, wherever they fall against the square's, are no harder
// steps than the square's own edges.
TEST(SpeakerSynth, GateEdgesNeverStepHarderThanTheSquare)
{
    const pc::SpeakerCall steady[] = {sound_at(0, 440), nosound_at(2'000'000)};
    const std::vector<std::int16_t> square = render(steady, 96000);
    // Leaves out the opening at sample 0 and stops before the close, so that only the square's own
    // edges set the limit for the random calls below.
    const int square_step = largest_step(std::span(square).subspan(10, 95000));
    EXPECT_GT(square_step, amplitude * 1.45);  // a band-limited edge: at most 1.5 amplitude per sample
    // The limit is 12000 at this amplitude, and the 1 allows for the rounding of the two samples.
    EXPECT_LE(square_step, amplitude * 1.5 + 1);

    // A fixed seed, so a failure comes back on the next run.
    std::mt19937 random(1);
    std::vector<pc::SpeakerCall> calls;
    std::uint64_t now_us = 0;
    for (int i = 0; i < 3000; ++i) {
        // 19 Hz is the lowest frequency whose divisor fits 16 bits.
        const int hz = std::uniform_int_distribution(19, 12000)(random);
        calls.push_back(sound_at(now_us, hz));
        now_us += std::uniform_int_distribution(1, 30'000)(random);
        // The three ways from one tone to the next: a new frequency with the speaker still open, a
        // close and a reopening at the same microsecond, and a close followed by a gap of up to 3
        // ms.
        switch (random() % 3) {
            case 0:
                break;  // the next sound() follows at once
            case 1:
                calls.push_back(nosound_at(now_us));
                break;
            default:
                calls.push_back(nosound_at(now_us));
                now_us += std::uniform_int_distribution(1, 3000)(random);
                break;
        }
    }
    calls.push_back(nosound_at(now_us));
    // Ten samples more, so that the step at the last close is measured too.
    const std::vector<std::int16_t> out = render(calls, sample_at_us(now_us) + 10);
    EXPECT_LE(largest_step(out), square_step);
}

TEST(SpeakerSynth, TonesAboveTwelveKilohertzAreSilent)
{
    // Divisor 99 is about 12052 Hz and 100 about 11932 Hz, the nearest divisors on either side of
    // the limit. They are written out so that the test does not depend on how sound_at rounds.
    const pc::SpeakerCall too_high[] = {{0, 12052, 99}, nosound_at(10'000)};
    const std::vector<std::int16_t> silent = render(too_high, 1000);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int s) { return s == 0; }));

    const pc::SpeakerCall highest[] = {{0, 11931, 100}, nosound_at(10'000)};
    const std::vector<std::int16_t> heard = render(highest, 1000);
    EXPECT_EQ(*std::max_element(heard.begin(), heard.end()), amplitude);
    EXPECT_EQ(*std::min_element(heard.begin(), heard.end()), -amplitude);

    // A high sound() while a tone plays silences it.
    const pc::SpeakerCall cut[] = {sound_at(0, 440), {2000, 15000, 79}, nosound_at(10'000)};
    const std::vector<std::int16_t> out = render(cut, 1000);
    EXPECT_NE(out[50], 0);
    // The high call falls on sample 96, which may still hold the tone's closing edge; silence is
    // required from 97 on.
    EXPECT_TRUE(std::all_of(out.begin() + sample_at_us(2000) + 1, out.end(), [](int s) { return s == 0; }));
}

TEST(SpeakerSynth, PiecesGiveTheSameSamplesAsOneRender)
{
    std::mt19937 random(7);
    std::vector<pc::SpeakerCall> calls;
    // The first call falls on sample 24. The ends chosen below go one sample before a call, which
    // from sample 0 would wrap round to a huge unsigned number.
    std::uint64_t now_us = 500;
    for (int i = 0; i < 400; ++i) {
        calls.push_back(sound_at(now_us, std::uniform_int_distribution(19, 15000)(random)));
        // A wait of 0 is possible, so several calls can share one microsecond.
        now_us += std::uniform_int_distribution(0, 20'000)(random);
        if (random() % 2) {
            calls.push_back(nosound_at(now_us));
            now_us += std::uniform_int_distribution(0, 2'000)(random);
        }
    }
    calls.push_back(nosound_at(now_us));
    // Lies past the last call, so no end chosen around a call exceeds it and it is still the last
    // one after sorting.
    const std::uint64_t end_sample = sample_at_us(now_us) + 500;
    const std::vector<std::int16_t> whole = render(calls, end_sample);

    // Pieces of random length, many of them ending right at, before or after
    // a call's sample. Each piece sees only the calls made before its end's
    // time (and the lookahead), as the window does while the program runs.
    std::vector<std::uint64_t> ends{end_sample};
    // The first end is 0 and steps of 0 occur, so pieces without a single sample are covered as
    // well.
    for (std::uint64_t sample = 0; sample < end_sample; sample += std::uniform_int_distribution(0, 3000)(random)) {
        ends.push_back(sample);
    }
    for (const pc::SpeakerCall& call : calls) {
        // One sample before the call, on it, or one after.
        ends.push_back(sample_at_us(call.time_us) - 1 + random() % 3);  // calls start after sample 0
    }
    // The synth only moves forward, so the ends must rise.
    std::sort(ends.begin(), ends.end());
    SpeakerSynth synth(amplitude);
    std::vector<std::int16_t> pieces;
    for (std::uint64_t end : ends) {
        // The calls are in order of time, which partition_point needs. The span starts at the
        // first call each time and grows with the end; calls already played are passed again.
        const auto known = std::partition_point(calls.begin(), calls.end(), [&](const pc::SpeakerCall& call) {
            return sample_at_us(call.time_us) < end + SpeakerSynth::lookahead_samples;
        });
        synth.render(std::span(calls.begin(), known), end, pieces);
        ASSERT_EQ(pieces.size(), end);
    }
    EXPECT_EQ(pieces, whole);
}

// A run gone back to an instant: the synth goes on from there as from a
// fresh start, the tone sounding there from its start, and the later calls
// as they come; silence there stays silence.
TEST(SpeakerSynth, RestartedAtAnInstantSoundsTheToneInEffectFromItsStart)
{
    const std::vector<pc::SpeakerCall> calls = {sound_at(10'000, 440), nosound_at(300'000), sound_at(400'000, 880),
                                                nosound_at(500'000)};
    for (const std::uint64_t instant_us : {150'000u, 350'000u, 420'000u}) {
        SCOPED_TRACE(instant_us);
        const std::uint64_t from = sample_at_us(instant_us);
        const std::uint64_t end = sample_at_us(600'000);
        SpeakerSynth restarted(amplitude);
        restarted.restart_at(calls, from);
        std::vector<std::int16_t> after;
        restarted.render(calls, end, after);
        ASSERT_EQ(after.size(), end - from);

        // The same calls with the one in effect moved to the instant.
        std::vector<pc::SpeakerCall> fresh;
        for (const pc::SpeakerCall& call : calls) {
            if (call.time_us <= instant_us) {
                fresh = {call};
                fresh[0].time_us = instant_us;
            } else {
                fresh.push_back(call);
            }
        }
        const std::vector<std::int16_t> whole = render(fresh, end);
        EXPECT_EQ(after, std::vector<std::int16_t>(whole.begin() + static_cast<std::ptrdiff_t>(from), whole.end()));
    }
}

// The end given to render is an absolute sample, so each call adds 4800 samples, some 44 periods
// of the tone and enough to reach the peak. From the first sample after a change the new level
// holds, and a level beyond the 16-bit range comes out as 32767.
TEST(SpeakerSynth, AmplitudeChangesLaterSamples)
{
    const pc::SpeakerCall calls[] = {sound_at(0, 440), nosound_at(1'000'000)};
    SpeakerSynth synth(amplitude);
    std::vector<std::int16_t> out;
    synth.render(calls, 4800, out);
    synth.set_amplitude(2000);
    synth.render(calls, 9600, out);
    synth.set_amplitude(99999);
    synth.render(calls, 14400, out);
    auto peak = [&](std::size_t from, std::size_t to) {
        int most = 0;
        for (std::size_t i = from; i < to; ++i) {
            most = std::max(most, std::abs(out[i]));
        }
        return most;
    };
    EXPECT_EQ(peak(0, 4800), amplitude);
    EXPECT_EQ(peak(4800, 9600), 2000);
    EXPECT_EQ(peak(9600, 14400), 32767);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector.
std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a little-endian number of up to four bytes, from its last byte to its first: FE FF becomes
// 0xFF, then 0xFFFE. The caller keeps at + size within the bytes.
std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// Samples are rounded as std::lround rounds: halves away from zero, and
// the doubles next to a half on the side they lie.
TEST(SpeakerSynth, SamplesRoundAsLround)
{
    std::vector<double> values{0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 32767.5, -32768.5, 7999.999999, 1e15 + 0.5};
    for (const double half : {0.5, 1.5, 2.5, 4000.5, -0.5, -1.5, -4000.5}) {
        // The double just below 0.5 is the hard one: adding 0.5 and rounding down gives 1, while
        // lround gives 0. The next line takes the neighbour on the side away from zero, for
        // negative halves too.
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, half * 2));
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> anywhere(-40000.0, 40000.0);
    for (int i = 0; i < 10'000; ++i) {
        values.push_back(anywhere(random));
    }
    for (const double value : values) {
        // Printed in hexadecimal because neighbouring doubles look the same in short decimal form.
        EXPECT_EQ(host::nearest_whole(value), std::lround(value)) << std::hexfloat << value;
    }
}

TEST(WriteWav, HeaderAndSamples)
{
    const test::TempDir dir;
    const std::string path = dir.file("run.wav");
    const std::int16_t samples[] = {1, -2, 32767, -32768};
    host::write_wav(path, samples);
    const std::vector<std::uint8_t> bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 44u + 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size counts what follows its own field: the file's 52 bytes less the first 8.
    EXPECT_EQ(le(bytes, 4, 4), 36u + 8u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(bytes, 16, 4), 16u);     // format block size
    EXPECT_EQ(le(bytes, 20, 2), 1u);      // PCM
    EXPECT_EQ(le(bytes, 22, 2), 1u);      // mono
    EXPECT_EQ(le(bytes, 24, 4), 48000u);  // samples per second
    EXPECT_EQ(le(bytes, 28, 4), 96000u);  // bytes per second
    EXPECT_EQ(le(bytes, 32, 2), 2u);      // bytes per sample frame
    EXPECT_EQ(le(bytes, 34, 2), 16u);     // bits per sample
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(le(bytes, 40, 4), 8u);
    // The samples are stored low byte first in two's complement, so -2 reads back as 0xFFFE and
    // -32768 as 0x8000.
    EXPECT_EQ(le(bytes, 44, 2), 0x0001u);
    EXPECT_EQ(le(bytes, 46, 2), 0xFFFEu);
    EXPECT_EQ(le(bytes, 48, 2), 0x7FFFu);
    EXPECT_EQ(le(bytes, 50, 2), 0x8000u);
    EXPECT_EQ(dir.entries(), 1u);

    const std::string missing = dir.file("gone/run.wav");
    try {
        host::write_wav(missing, samples);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
}

// The run's WAV is rendered and written a piece at a time: the same bytes
// as the whole rendering written at once, tones across the pieces' ends
// included.
TEST(WriteWav, ASpeakerWavInPiecesIsTheWholeRendering)
{
    const test::TempDir dir;
    const std::vector<pc::SpeakerCall> calls = {sound_at(100'000, 440),    nosound_at(1'300'000),
                                                sound_at(1'360'000, 1000), sound_at(2'730'000, 3000),
                                                nosound_at(2'740'000),     sound_at(4'000'000, 150)};
    // Sample 196800, 192 past the third boundary. The boundaries at 65536, 131072 and 196608 fall
    // inside the 1000, 3000 and 150 Hz tones, and the last tone is still sounding when the file
    // ends.
    const std::uint64_t end_sample = host::sample_at_us(4'100'000);  // past three pieces of 65536
    host::write_wav(dir.file("whole.wav"), render(calls, end_sample));
    host::write_speaker_wav(dir.file("pieces.wav"), calls, end_sample);
    EXPECT_EQ(read_file(dir.file("pieces.wav")), read_file(dir.file("whole.wav")));
}

// A run too long for a WAV is refused before a sample is rendered.
TEST(WriteWav, TooLongIsRefusedAndLeavesNothing)
{
    const test::TempDir dir;
    const std::vector<pc::SpeakerCall> calls = {sound_at(0, 440)};
    const std::string path = dir.file("long.wav");
    // One sample over the largest count is enough to be refused, and the folder stays empty,
    // without even a temporary file.
    EXPECT_THROW(host::write_speaker_wav(path, calls, host::largest_wav_samples + 1), std::runtime_error);
    EXPECT_EQ(dir.entries(), 0u);
}

}  // namespace
