// The window's own stream on a sound server started for these tests (a null
// sink, whose monitor is recorded), and the choice between it and SDL's
// audio device. Skipped where pulseaudio is not installed.
#include "host/window/sound_server_stream.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/window/audio_out.h"
#include "host/window/pulled_sound.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

using Samples = std::vector<std::int16_t>;
using namespace std::chrono_literals;

constexpr int amplitude = 8000;
constexpr int buffer_frames = host::device_buffer_frames;
constexpr std::uint32_t buffer_bytes = buffer_frames * sizeof(std::int16_t);

std::int64_t wall_now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (std::filesystem::exists(std::filesystem::path(dirs.substr(start, end - start)) / program)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A sound server of the tests' own: a null sink "test" at 48 kHz mono, on a
// socket in a fresh folder, which PULSE_SERVER names to every client of
// this process. Stopped by its process id.
class SoundServer {
public:
    SoundServer()
    {
        if (!on_path("pulseaudio")) {
            return;
        }
        const std::string home = dir_.path().string();
        socket_ = dir_.file("native");
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--disallow-exit",
                                         "--disallow-module-loading",
                                         "--load=module-null-sink sink_name=test rate=48000 channels=1",
                                         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + home, "XDG_CONFIG_HOME=" + home,
                                        "PATH=" + std::string(std::getenv("PATH"))};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, dir_.file("server.log").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; pid_ != 0 && i < 200 && !std::filesystem::exists(socket_); ++i) {
            std::this_thread::sleep_for(25ms);
        }
    }
    ~SoundServer()
    {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool up() const { return pid_ != 0 && std::filesystem::exists(socket_); }
    std::string address() const { return "unix:" + socket_; }

private:
    test::TempDir dir_;
    std::string socket_;
    pid_t pid_ = 0;
};

pc::SpeakerCall tone(std::uint64_t time_us, int hz)
{
    return {time_us, hz, static_cast<std::uint16_t>(pc::timer_input_hz / static_cast<unsigned>(hz))};
}

// A tone changing pitch every 100 ms, never silent: any sample of it placed
// elsewhere shows.
std::vector<pc::SpeakerCall> changing_tone(std::uint64_t length_us)
{
    std::vector<pc::SpeakerCall> calls;
    for (std::uint64_t t = 0; t < length_us; t += 100'000) {
        calls.push_back(tone(t, 200 + static_cast<int>(t / 100'000 % 11) * 61));
    }
    return calls;
}

class SoundServerStreamTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host::SoundServerStream::prepare_process();  // as the window does
        server = std::make_unique<SoundServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (!server->up()) {
            GTEST_SKIP() << "no sound server can be started here (pulseaudio is not installed)";
        }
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
        calls = changing_tone(length_us);
        sound.publish(calls, length_us, 0, wall_now_us());
    }

    static std::unique_ptr<SoundServer> server;
    std::vector<pc::SpeakerCall> calls;
};

std::unique_ptr<SoundServer> SoundServerStreamTest::server;

// How a stream played, as its sound and the server saw it.
struct Played {
    host::PulledSoundStats stats;
    int underflows = 0;
};

// A host busy elsewhere (a test suite on every core) can hold the stream's
// thread or the server for longer than a buffer. The sink then plays
// silence, or the sound jumps, holds or glides to catch the wall: such a run
// says nothing of the stream, and is played again, a few times at most.
constexpr int attempts = 5;

bool disturbed(const Played& played)
{
    const host::PulledSoundStats& s = played.stats;
    return played.underflows > 0 || s.empty_buffers + s.short_buffers + s.skips + s.holds > 0 || s.ratio != 1.0;
}

std::string describe(const Played& played)
{
    const host::PulledSoundStats& s = played.stats;
    return "underflows " + std::to_string(played.underflows) + ", empty buffers " + std::to_string(s.empty_buffers) +
           ", short " + std::to_string(s.short_buffers) + ", skips " + std::to_string(s.skips) + ", holds " +
           std::to_string(s.holds) + ", ratio " + std::to_string(s.ratio);
}

// How often the stream's thread has gone to sleep (each sleep ends in a
// wake-up), or nothing without such a thread.
std::optional<std::uint64_t> stream_thread_sleeps()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != host::stream_thread_name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            constexpr std::string_view field = "voluntary_ctxt_switches:";
            if (line.starts_with(field)) {
                return std::stoull(line.substr(field.size()));
            }
        }
    }
    return std::nullopt;
}

TEST_F(SoundServerStreamTest, ServerAsksForOneBufferAtATimeAndWakesItsThreadOnce)
{
    Played played;
    std::uint64_t wake_ups = 0;
    std::uint64_t requests = 0;
    for (int attempt = 0; attempt < attempts && (attempt == 0 || disturbed(played)); ++attempt) {
        host::PulledSound sound(amplitude, buffer_frames, 1.0);
        publish(sound, 6'000'000);
        std::string error;
        std::unique_ptr<host::SoundServerStream> stream =
            host::SoundServerStream::open(sound, buffer_frames, "quadrovex-test", error);
        ASSERT_NE(stream, nullptr) << error;
        EXPECT_EQ(stream->sink_name(), "test");

        const host::StreamBufferAttr attr = stream->buffer_attr();
        EXPECT_EQ(attr.minreq, buffer_bytes);
        EXPECT_EQ(attr.prebuf, buffer_bytes);
        // Two buffers queued and the sink's latency: never a buffer more.
        EXPECT_GE(attr.tlength, 2 * buffer_bytes);
        EXPECT_LT(attr.tlength, 3 * buffer_bytes);

        // An idle null sink sleeps up to 2 s before it takes the stream's
        // latency; from then on the requests come at the sink's pace.
        for (int i = 0; i < 300 && sound.stats().buffers == 0; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        const std::optional<std::uint64_t> sleeps_before = stream_thread_sleeps();
        const std::uint64_t buffers_before = sound.stats().buffers;
        std::this_thread::sleep_for(1000ms);
        played = {sound.stats(), stream->underflows()};
        const std::optional<std::uint64_t> sleeps_after = stream_thread_sleeps();
        ASSERT_TRUE(sleeps_before && sleeps_after) << "no thread named " << host::stream_thread_name;
        wake_ups = *sleeps_after - *sleeps_before;
        requests = played.stats.buffers - buffers_before;
    }
    const host::PulledSoundStats& stats = played.stats;
    // After the first request, which fills the stream's whole buffer before
    // it plays, the requests are of a device buffer: a frame more now and
    // then, where the sink's clock, counted in whole microseconds, runs a
    // little fast.
    ASSERT_GE(stats.buffers, 150u);
    EXPECT_GE(stats.frames, stats.buffers * buffer_frames);
    EXPECT_LE(stats.frames, stats.buffers * (buffer_frames + 1));
    EXPECT_FALSE(disturbed(played)) << "in each of " << attempts << " runs; the last: " << describe(played);
    // The thread wakes for the requests alone: a buffer handed over in the
    // server's shared memory would wake it again when it comes back.
    EXPECT_LE(wake_ups, requests + requests / 4) << wake_ups << " wake-ups for " << requests << " requests";
}

// What the null sink plays, recorded from its monitor, against the synth's
// samples of the same log: past the silence of the first request the sound
// reaches the server sample for sample, nothing lost, doubled or moved.
TEST_F(SoundServerStreamTest, SamplesReachTheServerUnchanged)
{
    constexpr std::size_t recorded_frames = 48'000;  // 1 s
    const pa_sample_spec spec{PA_SAMPLE_S16NE, host::audio_sample_rate_hz, 1};
    Samples heard(recorded_frames);
    Played played;
    for (int attempt = 0; attempt < attempts && (attempt == 0 || disturbed(played)); ++attempt) {
        int pa_error = 0;
        pa_simple* monitor = pa_simple_new(nullptr, "quadrovex-test", PA_STREAM_RECORD, "test.monitor", "monitor",
                                           &spec, nullptr, nullptr, &pa_error);
        ASSERT_NE(monitor, nullptr) << pa_strerror(pa_error);

        host::PulledSound sound(amplitude, buffer_frames, 1.0);
        publish(sound, 3'000'000);
        std::string error;
        std::unique_ptr<host::SoundServerStream> stream =
            host::SoundServerStream::open(sound, buffer_frames, "quadrovex-test", error);
        if (stream == nullptr) {
            pa_simple_free(monitor);
        }
        ASSERT_NE(stream, nullptr) << error;
        const int read = pa_simple_read(monitor, heard.data(), heard.size() * sizeof(std::int16_t), &pa_error);
        pa_simple_free(monitor);
        played = {sound.stats(), stream->underflows()};
        stream.reset();
        ASSERT_EQ(read, 0) << pa_strerror(pa_error);
    }

    host::SpeakerSynth synth(amplitude);
    Samples expected;
    synth.render(calls, 3 * 48'000, expected);
    const auto first = std::find_if(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_LT(first - heard.begin(), 24'000) << "the sound never began";
    const auto start = static_cast<std::size_t>(first - heard.begin());
    // The sound meets the wall at the stream's second request, which an
    // idle null sink makes only when its long sleep ends: anywhere in the
    // log's first seconds.
    const std::size_t heard_frames = heard.size() - start;
    std::optional<std::size_t> offset;
    for (std::size_t candidate = 0; candidate + heard_frames <= expected.size() && !offset; ++candidate) {
        if (std::equal(heard.begin() + static_cast<std::ptrdiff_t>(start), heard.end(),
                       expected.begin() + static_cast<std::ptrdiff_t>(candidate))) {
            offset = candidate;
        }
    }
    EXPECT_TRUE(offset.has_value()) << "the recorded samples are not the synth's, in order, from sample " << start
                                    << " (" << describe(played) << ")";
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
