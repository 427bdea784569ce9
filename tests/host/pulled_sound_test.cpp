// The sound pulled by the audio device, driven by a fake device and a fake
// wall: what each request gets against what the synth makes of the log.
#include "host/window/pulled_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "tests/support/speaker_tones.h"

namespace {

using host::PulledSound;
using test::changing_tone;
using test::reference;
using test::Samples;
using test::tone;

constexpr int amplitude = test::tone_amplitude;
constexpr int buffer_frames = 256;
constexpr std::int64_t wall_origin_us = 5'000'000;  // virtual 0 is shown then

// Tones with gaps, one only 4 ms long, some joined.
std::vector<pc::SpeakerCall> melody()
{
    return {tone(10'000, 440),  tone(60'000, 0),     tone(64'000, 1000), tone(68'000, 0),    tone(100'000, 300),
            tone(150'000, 302), tone(300'000, 2000), tone(420'000, 0),   tone(500'000, 150), tone(900'000, 0)};
}

// A device asking for `sizes` in turn, at the instants its own clock (rate
// times the wall's) says its frames run out, each moved by `jitter_us`. Its
// first request fills it before it runs; its clock starts at the second.
struct FakeDevice {
    std::vector<int> sizes{buffer_frames};
    double rate = 1.0;
    std::vector<int> jitter_us{0};

    Samples play(PulledSound& sound, std::uint64_t frames, std::vector<std::int64_t>* lags = nullptr) const
    {
        Samples out;
        std::uint64_t played = 0;
        for (std::size_t i = 0; played < frames; ++i) {
            const auto size = static_cast<std::size_t>(sizes[i % sizes.size()]);
            const double device_us = static_cast<double>(played) * 1e6 / (host::audio_sample_rate_hz * rate);
            const std::int64_t wall_us =
                wall_origin_us + static_cast<std::int64_t>(std::ceil(device_us)) + jitter_us[i % jitter_us.size()];
            Samples buffer(size);
            sound.fill(buffer, wall_us);
            out.insert(out.end(), buffer.begin(), buffer.end());
            played += size;
            if (lags != nullptr) {
                lags->push_back(sound.stats().lag_frames);
            }
        }
        out.resize(frames);
        return out;
    }
};

int largest_step(const Samples& samples)
{
    int step = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    }
    return step;
}

// Asked at odd times, the lag the controller follows moves by the
// requests' jitter: a few samples where the sound stands still are read
// twice or passed over, and nothing else changes.
TEST(PulledSound, ADeviceOnTheWallsRateGetsTheSamplesOfItsSpan)
{
    const std::vector<pc::SpeakerCall> calls = melody();
    const struct {
        const char* what;
        FakeDevice device;
        std::size_t most_slips;
    } cases[] = {
        {"steady", {}, 0},
        {"odd sizes", {{256, 17, 500, 1, 333, 1024, 99}}, 0},
        {"odd times", {{256}, 1.0, {0, 0, 700, -300, 900, 0, -800, 150}}, 8},
        {"odd sizes at odd times", {{100, 412, 3, 256, 777}, 1.0, {0, 0, 650, -650, 400}}, 8},
    };
    const Samples expected = reference(calls, 48'000);
    for (const auto& c : cases) {
        PulledSound sound(amplitude, buffer_frames, 1.0);
        sound.publish(calls, 2'000'000, 0, wall_origin_us);
        const Samples heard = c.device.play(sound, buffer_frames + expected.size());
        // One buffer of silence: the sound of virtual 0 is handed over one
        // buffer after it is due.
        ASSERT_EQ(heard.size(), buffer_frames + expected.size());
        EXPECT_TRUE(std::all_of(heard.begin(), heard.begin() + buffer_frames, [](auto s) { return s == 0; })) << c.what;
        const std::optional<std::size_t> slips =
            test::slips_from(expected, std::span(heard).subspan(buffer_frames, expected.size() - 8));
        ASSERT_TRUE(slips.has_value()) << c.what << ": the device got samples the synth never made";
        EXPECT_LE(*slips, c.most_slips) << c.what;
        const host::PulledSoundStats stats = sound.stats();
        EXPECT_EQ(stats.rate_slips, *slips) << c.what;
        EXPECT_EQ(stats.empty_buffers, 0u) << c.what;
        EXPECT_EQ(stats.short_buffers, 0u) << c.what;
        EXPECT_NEAR(stats.ratio, 1.0, c.most_slips == 0 ? 0.0 : 1e-4) << c.what;
        // Each tone reached the device within one buffer of its instant,
        // and odd times only move that by their own jitter.
        EXPECT_EQ(stats.latency.total, 6u) << c.what;
        EXPECT_LE(*stats.latency.percentile_ms(1.0), 5.4 + 1.0) << c.what;
    }
}

TEST(PulledSound, ADeviceOffTheWallsRateNeitherDriftsNorClicks)
{
    constexpr std::uint64_t length_us = 60'000'000;
    const std::vector<pc::SpeakerCall> calls = changing_tone(length_us, 500'000);
    const Samples square = reference(calls, 48'000);
    for (const double rate : {1.001, 0.999}) {
        PulledSound sound(amplitude, buffer_frames, 1.0);
        sound.publish(calls, length_us + 1'000'000, 0, wall_origin_us);
        std::vector<std::int64_t> lags;
        const FakeDevice device{{buffer_frames}, rate, {0, 300, -200}};
        const Samples heard = device.play(sound, static_cast<std::uint64_t>(59 * 48'000 * rate), &lags);
        const host::PulledSoundStats stats = sound.stats();
        EXPECT_EQ(stats.skips + stats.holds, 0u) << rate;
        EXPECT_EQ(stats.empty_buffers, 0u) << rate;
        // The controller learnt the device's rate and keeps the lag inside
        // a few milliseconds, also over the last half minute.
        EXPECT_NEAR(stats.ratio, 1.0 / rate, 0.0002) << rate;
        const auto worst = [](auto first, auto last) {
            return std::abs(*std::max_element(first, last, [](auto a, auto b) { return std::abs(a) < std::abs(b); }));
        };
        EXPECT_LT(worst(lags.begin(), lags.end()), 200) << rate;
        EXPECT_LT(worst(lags.end() - static_cast<std::ptrdiff_t>(lags.size() / 2), lags.end()), 64) << rate;
        // Reading at a ratio near 1 makes no step harder than the square's own.
        EXPECT_LE(largest_step(heard), largest_step(square) * 1.01 + 2) << rate;
    }
}

// An hour of a beep each second on a device 100 ppm off the wall, asked at
// instants that stray by up to 0.3 ms: the instant each beep's first sample
// plays, on the device's own clock, against the instant it is due stays
// one buffer later, within half a millisecond, from the first beep to the
// last. Uncorrected, such a device is 0.36 s off by the end.
TEST(PulledSound, AnHourOnADeviceOffTheWallsRateKeepsEverySoundOnTime)
{
    constexpr std::uint64_t hour_us = 3'600'000'000;
    constexpr std::uint64_t beep_us = 20'000;
    std::vector<pc::SpeakerCall> calls;
    for (std::uint64_t at_us = 1'000'000; at_us < hour_us; at_us += 1'000'000) {
        calls.push_back(tone(at_us, 700));
        calls.push_back(tone(at_us + beep_us, 0));
    }
    constexpr double buffer_us = buffer_frames * 1e6 / host::audio_sample_rate_hz;
    for (const double rate : {1.0001, 0.9999}) {
        PulledSound sound(amplitude, buffer_frames, 1.0);
        sound.publish(calls, hour_us + 1'000'000, 0, wall_origin_us);
        std::uint32_t jitter_seed = 12345;
        Samples buffer(buffer_frames);
        std::uint64_t played = 0;
        std::uint64_t zeros = 0;
        std::size_t beeps = 0;
        double worst_us = 0;
        while (played < static_cast<std::uint64_t>(hour_us * 1e-6 * host::audio_sample_rate_hz * rate)) {
            jitter_seed = jitter_seed * 1664525u + 1013904223u;
            const auto jitter_us = static_cast<std::int64_t>(jitter_seed >> 16) % 601 - 300;
            const double device_us = static_cast<double>(played) * 1e6 / (host::audio_sample_rate_hz * rate);
            sound.fill(buffer, wall_origin_us + static_cast<std::int64_t>(std::ceil(device_us)) + jitter_us);
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                if (buffer[i] == 0) {
                    ++zeros;
                    continue;
                }
                if (zeros > 1000) {  // a beep's first sample
                    const double heard_us = static_cast<double>(played + i) * 1e6 / (host::audio_sample_rate_hz * rate);
                    const double due_us = static_cast<double>(calls[2 * beeps].time_us);
                    worst_us = std::max(worst_us, std::abs(heard_us - due_us - buffer_us));
                    ++beeps;
                }
                zeros = 0;
            }
            played += buffer.size();
        }
        EXPECT_EQ(beeps, calls.size() / 2) << rate;
        EXPECT_LE(worst_us, 500.0) << rate;
        const host::PulledSoundStats stats = sound.stats();
        EXPECT_EQ(stats.skips + stats.holds + stats.empty_buffers, 0u) << rate;
        EXPECT_NEAR(stats.ratio, 1.0 / rate, 3e-5) << rate;
    }
}

TEST(PulledSound, AStalledDeviceIsCountedAndTheSoundGoesOnAtTheWall)
{
    const std::vector<pc::SpeakerCall> calls = changing_tone(3'000'000, 500'000);
    const Samples expected = reference(calls, 3 * 48'000);
    PulledSound sound(amplitude, buffer_frames, 1.0);
    sound.publish(calls, 3'000'000, 0, wall_origin_us);
    Samples buffer(buffer_frames);
    // The device starts late: the tones before are jumped over.
    std::int64_t wall_us = wall_origin_us + 600'000;
    for (int i = 0; i < 40; ++i, wall_us += 5'333) {
        sound.fill(buffer, wall_us);
    }
    wall_us += 50'000;  // the device stalls: the wall goes on
    sound.fill(buffer, wall_us);
    const host::PulledSoundStats stats = sound.stats();
    EXPECT_EQ(stats.empty_buffers, 1u);
    EXPECT_EQ(stats.skips, 1u);
    EXPECT_EQ(stats.skipped_tones, 2u);
    EXPECT_EQ(stats.latency.total, 0u);
    // The request gets the wall's span: it ends at the wall's instant.
    const std::int64_t end = (wall_us - wall_origin_us) * 48 / 1000;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin() + end - buffer_frames));
}

TEST(PulledSound, AProgramBehindTheWallIsCountedAndBendsNothing)
{
    const std::vector<pc::SpeakerCall> calls = changing_tone(3'000'000, 500'000);
    const Samples expected = reference(calls, 3 * 48'000);
    PulledSound sound(amplitude, buffer_frames, 1.0);
    // The log is final only up to 500 ms while the wall runs on to 1 s: a
    // guess of one buffer past it, then silence.
    sound.publish(calls, 500'000, 0, wall_origin_us);
    const FakeDevice device;
    const Samples heard = device.play(sound, 48'000);
    const std::size_t guessed_to = 24'000 + PulledSound::guess_frames;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + guessed_to, heard.begin() + buffer_frames));
    EXPECT_TRUE(std::all_of(heard.begin() + buffer_frames + guessed_to, heard.end(), [](auto s) { return s == 0; }));
    EXPECT_GT(sound.stats().short_buffers, 80u);
    // The program catches up: the sound goes on at the wall, and the rate it
    // reads at is still the device's own.
    sound.publish(calls, 3'000'000, 1'000'000, wall_origin_us + 1'000'000);
    Samples buffer(buffer_frames);
    sound.fill(buffer, wall_origin_us + 1'000'000);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin() + 48'000 - buffer_frames));
    EXPECT_EQ(sound.stats().skips, 1u);
    EXPECT_EQ(sound.stats().ratio, 1.0);
}

TEST(PulledSound, APauseGlidesOutHoldsAndGoesOnWhereItStood)
{
    const std::vector<pc::SpeakerCall> calls = changing_tone(3'000'000, 500'000);
    const Samples expected = reference(calls, 3 * 48'000);
    PulledSound sound(amplitude, buffer_frames, 1.0);
    sound.publish(calls, 3'000'000, 0, wall_origin_us);
    const FakeDevice device;
    const std::uint64_t before = 48 * buffer_frames;   // the device has played this much: the synth stands at
    const std::size_t stood = before - buffer_frames;  // one buffer less
    device.play(sound, before);
    sound.set_paused(true);
    Samples paused(3 * buffer_frames);
    sound.fill(paused, wall_origin_us + 999'000);
    for (std::size_t k = 0; k < host::glide_frames; ++k) {
        const double gain = 1.0 - static_cast<double>(k + 1) / host::glide_frames;
        EXPECT_NEAR(paused[k], expected[stood + k] * gain, 1.0) << k;
    }
    EXPECT_TRUE(std::all_of(paused.begin() + host::glide_frames, paused.end(), [](auto s) { return s == 0; }));
    // Going on needs the wall's new mapping: until then the pause holds.
    sound.set_paused(false);
    sound.fill(paused, wall_origin_us + 1'500'000);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](auto s) { return s == 0; }));
    // The virtual clock stood at the pause's instant; it is shown now at the
    // wall's 2 s.
    const std::uint64_t stood_us = before * 1'000'000 / 48'000;
    sound.publish(calls, 3'000'000, stood_us, wall_origin_us + 2'000'000);
    Samples resumed(4 * buffer_frames);
    sound.fill(resumed, wall_origin_us + 2'000'000);
    for (std::size_t k = 0; k < resumed.size(); ++k) {
        const double gain = std::min(1.0, static_cast<double>(k + 1) / host::glide_frames);
        EXPECT_NEAR(resumed[k], expected[stood + k] * gain, 1.0) << k;
    }
    EXPECT_EQ(sound.stats().skips + sound.stats().holds, 0u);
}

TEST(PulledSound, VolumeAndMuteGlideOverFiveMillisecondsWhateverTheChange)
{
    const std::vector<pc::SpeakerCall> calls = changing_tone(1'000'000, 500'000);
    const Samples expected = reference(calls, 48'000);
    const struct {
        double from, to;
    } cases[] = {{0.5, 0.0}, {0.5, 1.0}, {0.1, 0.0}, {0.0, 0.3}};
    for (const auto& c : cases) {
        PulledSound sound(amplitude, buffer_frames, c.from);
        sound.publish(calls, 1'000'000, 0, wall_origin_us);
        const FakeDevice device;
        device.play(sound, 2 * buffer_frames);
        sound.set_gain(c.to);
        Samples heard(2 * buffer_frames);
        sound.fill(heard, wall_origin_us + 2 * buffer_frames * 1'000'000 / 48'000);
        const std::size_t start = buffer_frames;
        for (std::size_t k = 0; k < heard.size(); ++k) {
            const double step = std::min(1.0, static_cast<double>(k + 1) / host::glide_frames);
            const double gain = c.from + (c.to - c.from) * step;
            EXPECT_NEAR(heard[k], expected[start + k] * gain, 1.0) << c.from << " to " << c.to << " at " << k;
        }
    }
}

TEST(PulledSound, WhileTheProgramWaitsForAKeyTheSoundFollowsTheWall)
{
    // A tone sounds through a getch that waits 2 s; the key stops it.
    std::vector<pc::SpeakerCall> calls{tone(0, 440)};
    const Samples expected = reference({tone(0, 440), tone(2'000'000, 0)}, 3 * 48'000);
    PulledSound sound(amplitude, buffer_frames, 1.0);
    Samples heard;
    Samples buffer(buffer_frames);
    std::uint64_t played = 0;
    const auto play_until = [&](std::int64_t virtual_us) {
        while (static_cast<std::int64_t>((played * 1'000'000 + 47'999) / 48'000) < virtual_us) {
            sound.fill(buffer, wall_origin_us + static_cast<std::int64_t>((played * 1'000'000 + 47'999) / 48'000));
            heard.insert(heard.end(), buffer.begin(), buffer.end());
            played += buffer.size();
        }
    };
    for (std::int64_t t = 0; t < 2'000'000; t += 20'000) {
        sound.publish_waiting(calls, static_cast<std::uint64_t>(t), wall_origin_us + t);
        play_until(t + 20'000);
    }
    calls.push_back(tone(2'000'000, 0));
    sound.publish(calls, 2'050'000, 2'000'000, wall_origin_us + 2'000'000);
    play_until(2'050'000);
    EXPECT_EQ(sound.stats().short_buffers, 0u);
    ASSERT_GE(heard.size(), buffer_frames + 96'000u + 480u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 96'480, heard.begin() + buffer_frames));
}

// The machine's log grows (and moves) on one thread while the device reads
// on another; run under ThreadSanitizer to see that they share nothing
// unguarded.
TEST(PulledSound, TheLogHandedOverFromAnotherThreadPlaysAsRendered)
{
    const std::vector<pc::SpeakerCall> all = changing_tone(2'000'000, 500'000);
    const Samples expected = reference(all, 2 * 48'000);
    PulledSound sound(amplitude, buffer_frames, 1.0);
    std::atomic<std::int64_t> wall_us{wall_origin_us};
    std::atomic<bool> done{false};
    Samples heard;
    std::thread device([&] {
        std::uint64_t played = 0;
        Samples buffer(buffer_frames);
        while (played < expected.size() + buffer_frames) {
            const std::int64_t due_us =
                wall_origin_us + static_cast<std::int64_t>((played * 1'000'000 + 47'999) / 48'000);
            if (wall_us.load() < due_us) {
                if (done.load()) {
                    return;
                }
                std::this_thread::yield();
                continue;
            }
            sound.fill(buffer, due_us);
            heard.insert(heard.end(), buffer.begin(), buffer.end());
            played += buffer.size();
        }
    });
    std::vector<pc::SpeakerCall> log;
    log.shrink_to_fit();
    for (std::uint64_t t = 0; t <= 2'100'000; t += 1'000) {
        for (const pc::SpeakerCall& call : all) {
            if (call.time_us == t) {
                log.push_back(call);
            }
        }
        // Final up to the end of the next millisecond's wait, published
        // before the wall gets there.
        sound.publish(log, t + 1'000, t, wall_origin_us + static_cast<std::int64_t>(t));
        wall_us.store(wall_origin_us + static_cast<std::int64_t>(t));
    }
    done.store(true);
    device.join();
    ASSERT_GE(heard.size(), expected.size() + buffer_frames);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin() + buffer_frames));
    EXPECT_EQ(sound.stats().short_buffers, 0u);
}

}  // namespace
