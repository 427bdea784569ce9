// The window's own stream on a sound server started for these tests (a null
// sink, whose monitor is recorded), and the choice between it and SDL's
// audio device: what a loaded machine cannot change (the buffer the server
// set, the samples that reach it). How the stream answers requests and
// connects is tested on a fake server (stream_logic_test.cpp), its timing
// measured by the benchmark (tools/perf-report.py). Skipped where
// pulseaudio is not installed.
#include "host/window/sound_server_stream.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/window/audio_out.h"
#include "host/window/pulled_sound.h"
#include "tests/support/sound_server.h"
#include "tests/support/speaker_tones.h"

namespace {

using test::Samples;
using namespace std::chrono_literals;

constexpr int amplitude = test::tone_amplitude;
constexpr int buffer_frames = host::device_buffer_frames;
constexpr std::uint32_t buffer_bytes = buffer_frames * sizeof(std::int16_t);

std::int64_t wall_now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SoundServerStreamTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host::SoundServerStream::prepare_process();  // as the window does
        if (test::SoundServer::installed()) {
            server = std::make_unique<test::SoundServer>();
        }
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (server == nullptr) {
            SKIP_WITHOUT_TOOL("pulseaudio is not installed: the sound server's stream cannot be tested here");
        }
        ASSERT_TRUE(server->up()) << "the test's sound server never answered: " << server->log();
        setenv("PULSE_SERVER", server->address().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("PULSE_SERVER");
        unsetenv("SDL_AUDIODRIVER");
    }

    // The speaker's log, final for its whole length, with virtual 0 shown now.
    void publish(host::PulledSound& sound, std::uint64_t length_us)
    {
        calls = test::changing_tone(length_us, 100'000);
        sound.publish(calls, length_us, 0, wall_now_us());
    }

    static std::unique_ptr<test::SoundServer> server;
    std::vector<pc::SpeakerCall> calls;
};

std::unique_ptr<test::SoundServer> SoundServerStreamTest::server;

// The stream once it plays, or null with the test failed.
std::unique_ptr<host::SoundServerStream> playing_stream(host::PulledSound& sound)
{
    std::unique_ptr<host::SoundServerStream> stream =
        host::SoundServerStream::start(sound, host::stream_shape, "quadrovex-test");
    EXPECT_NE(stream, nullptr) << "libpulse's thread cannot run";
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (stream != nullptr && stream->state() != host::ServerLink::State::playing) {
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "the stream never played on the test's server";
            return nullptr;
        }
        std::this_thread::sleep_for(5ms);
    }
    return stream;
}

TEST_F(SoundServerStreamTest, ServerSetsOneBufferARequestOnTheTestSink)
{
    host::PulledSound sound(amplitude, buffer_frames, 1.0);
    publish(sound, 1'000'000);
    const std::unique_ptr<host::SoundServerStream> stream = playing_stream(sound);
    ASSERT_NE(stream, nullptr);
    const host::StreamFigures figures = stream->figures();
    EXPECT_EQ(figures.sink_name, "test");
    EXPECT_EQ(figures.attr.minreq, buffer_bytes);
    EXPECT_EQ(figures.attr.prebuf, buffer_bytes);
    // Two buffers queued and the sink's latency, one block: never a buffer
    // more.
    constexpr std::uint32_t block_bytes = host::stream_shape.sink_block_frames * sizeof(std::int16_t);
    EXPECT_GE(figures.attr.tlength, 2 * buffer_bytes + block_bytes);
    EXPECT_LT(figures.attr.tlength, 3 * buffer_bytes + block_bytes);
    EXPECT_TRUE(figures.losses.empty());
}

// What the null sink plays, recorded from its monitor, against the synth's
// samples of the same log. A loaded machine may leave the sink without
// samples (it plays silence) and the sound then jumps to meet the wall
// again; but every stretch of sound that arrives is the synth's, sample for
// sample but for the few where it stood still that the sink's rate made
// it read twice or pass over, and each comes later in the log than the one
// before: nothing moved back, resampled or made up.
TEST_F(SoundServerStreamTest, SamplesReachTheServerAsTheSynthMadeThem)
{
    constexpr std::size_t recorded_frames = 48'000;  // 1 s
    const pa_sample_spec spec{PA_SAMPLE_S16NE, host::audio_sample_rate_hz, 1};
    Samples heard(recorded_frames);
    int pa_error = 0;
    pa_simple* monitor = pa_simple_new(nullptr, "quadrovex-test", PA_STREAM_RECORD, "test.monitor", "monitor", &spec,
                                       nullptr, nullptr, &pa_error);
    ASSERT_NE(monitor, nullptr) << pa_strerror(pa_error);
    {
        host::PulledSound sound(amplitude, buffer_frames, 1.0);
        publish(sound, 4'000'000);
        const std::unique_ptr<host::SoundServerStream> stream = playing_stream(sound);
        const int read = stream != nullptr
                             ? pa_simple_read(monitor, heard.data(), heard.size() * sizeof(std::int16_t), &pa_error)
                             : 0;
        pa_simple_free(monitor);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(read, 0) << pa_strerror(pa_error);
    }

    const Samples expected = test::reference(calls, 4 * 48'000);
    // Stretches of sound between runs of silence (the square is never 0
    // for long).
    constexpr std::size_t silence_frames = 8;
    std::size_t searched_from = 0;
    std::size_t matched = 0;
    for (std::size_t at = 0; at < heard.size();) {
        if (heard[at] == 0) {
            ++at;
            continue;
        }
        std::size_t end = at;
        for (std::size_t zeros = 0; end < heard.size() && zeros < silence_frames; ++end) {
            zeros = heard[end] == 0 ? zeros + 1 : 0;
        }
        while (end > at && heard[end - 1] == 0) {
            --end;
        }
        const auto first = heard.begin() + static_cast<std::ptrdiff_t>(at);
        const auto last = heard.begin() + static_cast<std::ptrdiff_t>(end);
        // The stretch's place: the first, from the end of the one before, where
        // its first samples are and the whole of it follows. (A square is
        // periodic: its first samples alone are found a period apart.)
        constexpr std::ptrdiff_t start_frames = 32;
        std::optional<std::size_t> slips;
        auto found = expected.begin() + static_cast<std::ptrdiff_t>(searched_from);
        for (;; ++found) {
            found = std::search(found, expected.end(), first, std::min(last, first + start_frames));
            if (found == expected.end()) {
                break;
            }
            slips = test::slips_from(std::span(expected).subspan(static_cast<std::size_t>(found - expected.begin())),
                                     std::span(heard).subspan(at, end - at));
            if (slips.has_value()) {
                break;
            }
        }
        ASSERT_TRUE(slips.has_value()) << "the " << end - at << " samples heard from sample " << at
                                       << " are not the synth's, later in the log than the stretch before";
        searched_from = static_cast<std::size_t>(found - expected.begin()) + (end - at);
        matched += end - at;
        at = end;
    }
    // The sound meets the wall at the stream's second request, which an
    // idle null sink makes only when its long sleep ends: up to 2 s in.
    EXPECT_GT(matched, recorded_frames / 4) << "too little of the second recorded was sound";
}

struct DriverCase {
    const char* sdl_audiodriver;  // nullptr: unset
    bool server;
    const char* device;  // what --stats says plays; nullptr: nothing
    bool own_stream;     // the window's stream, not SDL's device
};

class AudioOutChoice : public SoundServerStreamTest, public testing::WithParamInterface<DriverCase> {};

TEST_P(AudioOutChoice, FollowsSdlAudioDriver)
{
    const DriverCase& c = GetParam();
    if (c.sdl_audiodriver != nullptr) {
        setenv("SDL_AUDIODRIVER", c.sdl_audiodriver, 1);
    }
    if (!c.server) {
        setenv("PULSE_SERVER", "unix:/nonexistent/quadrovex/native", 1);
    }
    host::AudioOut audio(50, false, "quadrovex-test");
    // The window settles the device after each picture it shows.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    for (audio.settle(); !audio.settled(); audio.settle()) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the choice of device was never made";
        std::this_thread::sleep_for(5ms);
    }
    const std::optional<host::AudioFigures> figures = audio.figures();
    if (c.device == nullptr) {
        EXPECT_FALSE(audio.has_device());
        EXPECT_FALSE(figures.has_value());
        return;
    }
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->device, c.device);
    // The window's own stream needs nothing of SDL's audio.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) == 0, c.own_stream);
}

INSTANTIATE_TEST_SUITE_P(Drivers, AudioOutChoice,
                         testing::Values(DriverCase{nullptr, true, "pulseaudio", true},
                                         DriverCase{"pulseaudio", true, "pulseaudio", true},
                                         DriverCase{"PulseAudio,dummy", true, "pulseaudio", true},
                                         DriverCase{"dummy", true, "dummy", false},
                                         DriverCase{"dummy,pulseaudio", true, "dummy", false},
                                         DriverCase{"pulseaudio,dummy", false, "dummy", false},
                                         DriverCase{"pulseaudio", false, nullptr, false}));

}  // namespace
