#include "tests/faults/window_stop.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

namespace faults {

namespace {

using std::chrono::milliseconds;

constexpr int wav_rate_hz = 48000;

struct SpeakerCall {
    std::uint64_t time_us = 0;
    std::uint64_t hz = 0;
    bool operator==(const SpeakerCall&) const = default;
};

std::vector<SpeakerCall> speaker_log(const std::string& text)
{
    std::vector<SpeakerCall> calls;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        const std::size_t blank = line.find(' ');
        calls.push_back({std::stoull(line.substr(0, blank)), std::stoull(line.substr(blank + 1))});
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return calls;
}

// The samples of a 48000 Hz mono 16-bit WAV whose header matches its
// length; nullopt otherwise.
std::optional<std::vector<std::int16_t>> wav_samples(const std::string& bytes)
{
    const auto field = [&](std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || field(4, 4) != bytes.size() - 8 ||
        field(24, 4) != wav_rate_hz || field(22, 2) != 1 || field(34, 2) != 16 || field(40, 4) != bytes.size() - 44) {
        return std::nullopt;
    }
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(field(44 + 2 * i, 2));
    }
    return samples;
}

// What a headless run of the script writes, computed once.
struct Reference {
    std::vector<SpeakerCall> calls;
    std::vector<std::int16_t> samples;
};

const Reference& headless_reference()
{
    static const Reference reference = [] {
        const test::TempDir dir;
        test::write_file(dir / "keys.txt", stop_script);
        const Finished run =
            faults::run(launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--until", "16000",
                                               "--tones", "tones.txt", "--wav", "sound.wav"}));
        EXPECT_EQ(run.end.exit_status, 3) << run.standard_error;
        return Reference{speaker_log(test::read_file(dir / "tones.txt")),
                         wav_samples(test::read_file(dir / "sound.wav")).value_or(std::vector<std::int16_t>{})};
    }();
    return reference;
}

struct MomentSpan {
    const char* label;
    int stop_at_ms;                // when the stop is sent, on the virtual clock
    std::uint64_t from_us, to_us;  // the span the stop must land in
};

MomentSpan span_of(Moment moment)
{
    switch (moment) {
        case Moment::tone:
            return {"tone", 2000, 1'140'000, 2'955'000};
        case Moment::fade:
            return {"fade", 600, 300'000, 1'140'000};
        case Moment::interlude:
            return {"interlude", 11000, 7'841'000, 14'597'000};
    }
    return {};
}

}  // namespace

std::unique_ptr<VirtualDisplay> WindowTest::display;

void WindowTest::SetUpTestSuite()
{
    display = VirtualDisplay::start();
}

void WindowTest::TearDownTestSuite()
{
    display.reset();
}

void WindowTest::SetUp()
{
    if (!display) {
        GTEST_SKIP() << "no Xvfb: the window cannot be tested here";
    }
    test::write_file(dir / "keys.txt", stop_script);
}

Launch WindowTest::window(std::vector<std::string> arguments) const
{
    Launch launch = launch_in(dir.path(), std::move(arguments));
    launch.set_environment = {"DISPLAY=" + display->name(), "SDL_AUDIODRIVER=dummy"};
    launch.unset_environment = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    return launch;
}

void WindowTest::expect_stop_ends_well(Stop stop, Moment moment, int limit_ms) const
{
    const MomentSpan span = span_of(moment);
    const Reference& reference = headless_reference();
    ASSERT_FALSE(reference.calls.empty());

    // The text-screen dump appears when the window's clock, paced against
    // the wall, reaches the moment.
    const std::string mark = std::to_string(span.stop_at_ms) + ":mark.txt";
    Process process(window({"--clock", "0", "--keys", "keys.txt", "--tones", "tones.txt", "--wav", "sound.wav",
                            "--record", "journal.qvxj", "--textscreen", mark}));
    const WallClock::time_point give_up = WallClock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir / "mark.txt")) {
        ASSERT_LT(WallClock::now(), give_up)
            << "the run never reached " << span.stop_at_ms << " ms: " << test::read_file(dir / "stderr.txt");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    const WallClock::time_point stopped_at = WallClock::now();
    if (stop == Stop::window_closed) {
        ASSERT_TRUE(display->close_window("Quadrovex")) << "no window titled Quadrovex";
    } else {
        process.send(stop == Stop::sigint ? SIGINT : SIGTERM);
    }
    const std::optional<Ended> end = process.wait_for(milliseconds(10'000));
    ASSERT_TRUE(end) << "still running 10 s after the stop";
    const auto took = std::chrono::duration_cast<milliseconds>(end->at - stopped_at);
    ::testing::Test::RecordProperty("stop_to_end_ms", static_cast<int>(took.count()));
    EXPECT_LE(took.count(), limit_ms) << "took " << took.count() << " ms to end";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    EXPECT_EQ(end->exit_status, 0) << test::read_file(dir / "stderr.txt");

    const std::optional<std::vector<std::int16_t>> samples = wav_samples(test::read_file(dir / "sound.wav"));
    ASSERT_TRUE(samples) << "the WAV is not whole";
    const std::uint64_t stop_us = samples->size() * 1'000'000 / wav_rate_hz;
    EXPECT_GE(stop_us, span.from_us) << "the stop came too early for the " << span.label;
    EXPECT_LT(stop_us, span.to_us) << "the stop came too late for the " << span.label;

    const std::vector<SpeakerCall> calls = speaker_log(test::read_file(dir / "tones.txt"));
    ASSERT_LE(calls.size(), reference.calls.size());
    EXPECT_TRUE(std::equal(calls.begin(), calls.end(), reference.calls.begin())) << "the speaker log differs";
    const auto due =
        static_cast<std::size_t>(std::count_if(reference.calls.begin(), reference.calls.end(),
                                               [&](const SpeakerCall& c) { return c.time_us + 1000 < stop_us; }));
    EXPECT_GE(calls.size(), due) << "speaker calls made before the stop are missing from the log";
    if (moment == Moment::tone) {
        ASSERT_FALSE(calls.empty());
        EXPECT_NE(calls.back().hz, 0u) << "the stop did not fall inside a tone";
    }

    // The journal, closed at the stop, plays the same run again.
    const Finished replay =
        faults::run(launch_in(dir.path(), {"--headless", "--replay", "journal.qvxj", "--tones", "replayed_tones.txt"}));
    EXPECT_EQ(replay.end.exit_status, 0) << "the journal does not replay: " << replay.standard_error;
    EXPECT_EQ(test::read_file(dir / "replayed_tones.txt"), test::read_file(dir / "tones.txt"))
        << "the replay of the journal logged other tones";

    // The last 10 ms may differ: the band-limited edges after the stop
    // reach a little way back.
    const std::size_t compared = samples->size() > 480 ? samples->size() - 480 : 0;
    ASSERT_LE(samples->size(), reference.samples.size());
    EXPECT_TRUE(std::equal(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(compared),
                           reference.samples.begin()))
        << "the sound up to the stop differs from the headless run's";
}

void PrintTo(Stop stop, std::ostream* out)
{
    *out << (stop == Stop::sigint ? "sigint" : stop == Stop::sigterm ? "sigterm" : "window_closed");
}

void PrintTo(Moment moment, std::ostream* out)
{
    *out << span_of(moment).label;
}

std::string stop_case_name(const ::testing::TestParamInfo<std::tuple<Stop, Moment>>& info)
{
    std::ostringstream name;
    PrintTo(std::get<0>(info.param), &name);
    name << "_during_the_";
    PrintTo(std::get<1>(info.param), &name);
    return name.str();
}

}  // namespace faults
