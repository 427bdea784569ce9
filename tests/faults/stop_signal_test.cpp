// Stop signals in a headless run: SIGINT, SIGTERM, SIGHUP and SIGQUIT cut
// the run at the next host call, with status 3 and a line that names the
// signal, and every file whole up to there; a signal while the files are
// being written at the end lets them finish, and a second one abandons
// them at once, leaving no temporary behind. (The window's stops are in
// window_faults_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/faults/process.h"
#include "tests/faults/stop_checks.h"

namespace {

using faults::Ended;
using faults::Finished;
using faults::Moment;
using faults::Process;
using faults::Stop;
using faults::WallClock;
using test::TempDir;

constexpr std::size_t vram_dump_bytes = 64000 + 768;

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// Reads count bytes, giving up after a minute without any.
std::string read_bytes(int descriptor, std::size_t count)
{
    std::string bytes;
    char buffer[8192];
    while (bytes.size() < count) {
        pollfd ready{descriptor, POLLIN, 0};
        if (::poll(&ready, 1, 60'000) <= 0) {
            break;
        }
        const ssize_t got = ::read(descriptor, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// A headless run of the stop script held at a moment by a dump into a
// pipe that nobody reads yet (the picture beside it shows that the moment
// has come), sent a signal while it stands there, then let go; returns how
// it ended.
std::optional<Ended> signal_while_held(const TempDir& dir, faults::Launch launch, Moment moment, int signal)
{
    test::write_file(dir / "keys.txt", faults::stop_script);
    EXPECT_EQ(::mkfifo((dir / "hold.bin").c_str(), 0600), 0);
    const std::string at = std::to_string(faults::span_of(moment).stop_at_ms) + ":";
    launch.arguments.insert(launch.arguments.end(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--snapshot",
                                                     at + "mark.png", "--vram", at + "hold.bin"});
    Process process(launch);
    const WallClock::time_point give_up = WallClock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir / "mark.png")) {
        if (WallClock::now() > give_up) {
            ADD_FAILURE() << "the run never reached the moment: " << test::read_file(dir / "stderr.txt");
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    process.send(signal);
    // Read and write: opens at once, whether or not the run has come to
    // open its end yet.
    const Descriptor hold(::open((dir / "hold.bin").c_str(), O_RDWR));
    EXPECT_EQ(read_bytes(hold.get(), vram_dump_bytes).size(), vram_dump_bytes) << "the held dump is not whole";
    return process.wait_for(std::chrono::seconds(60));
}

class HeadlessStop : public ::testing::TestWithParam<std::tuple<Stop, Moment>> {};

TEST_P(HeadlessStop, CutsTheRunWithItsFilesWholeUpToThere)
{
    const auto [stop, moment] = GetParam();
    const TempDir dir;
    const std::optional<Ended> end = signal_while_held(
        dir,
        faults::launch_in(
            dir.path(), {"--until", "16000", "--tones", "tones.txt", "--wav", "sound.wav", "--record", "journal.qvxj"}),
        moment, faults::signal_of(stop));
    ASSERT_TRUE(end) << "still running a minute after the signal";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    const std::string stderr_text = test::read_file(dir / "stderr.txt");
    EXPECT_EQ(end->exit_status, 3) << stderr_text;

    const std::uint64_t stop_us = faults::expect_whole_up_to_the_stop(dir.path(), moment, 3);
    std::ostringstream name;
    PrintTo(stop, &name);
    std::string signal = name.str();
    std::transform(signal.begin(), signal.end(), signal.begin(), ::toupper);
    EXPECT_EQ(stderr_text, "quadrovex: " + signal + " stopped the run at " + std::to_string(stop_us / 1000) + " ms\n");
}

INSTANTIATE_TEST_SUITE_P(Stops, HeadlessStop,
                         ::testing::Combine(::testing::Values(Stop::sigint, Stop::sigterm, Stop::sighup, Stop::sigquit),
                                            ::testing::Values(Moment::tone, Moment::fade, Moment::interlude)),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(std::get<0>(info.param), &name);
                             name << "_during_the_";
                             PrintTo(std::get<1>(info.param), &name);
                             return name.str();
                         });

// A hang-up that whoever started the run chose to ignore (nohup) stays
// ignored: the run goes on to its end.
TEST(HeadlessStopSignals, AnIgnoredOneStaysIgnored)
{
    const TempDir dir;
    faults::Launch launch = faults::launch_in(dir.path(), {"--until", "3000"});
    launch.ignored_signals = {SIGHUP};
    const std::optional<Ended> end = signal_while_held(dir, launch, Moment::tone, SIGHUP);
    ASSERT_TRUE(end) << "still running a minute after the signal";
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    EXPECT_EQ(end->exit_status, 3);
    EXPECT_EQ(test::read_file(dir / "stderr.txt"), "quadrovex: the run reached --until at 3000 ms\n");
}

// Signals while the WAV is being written at the end: the run is caught
// the moment the WAV's temporary appears, and stands frozen while the
// signals are sent, so that they arrive in the middle of the write.
struct WhileWriting {
    const char* label;
    std::vector<int> signals;
    friend void PrintTo(const WhileWriting& c, std::ostream* out) { *out << c.label; }
};

class SignalWhileWritingTheWav : public ::testing::TestWithParam<WhileWriting> {};

TEST_P(SignalWhileWritingTheWav, LeavesNoTemporary)
{
    const TempDir dir;
    // Five minutes on the story screen: a WAV of 29 MB, which takes a while.
    test::write_file(dir / "keys.txt", "300000 tap Space\n");
    const std::string older = "an older sound\n";
    test::write_file(dir / "sound.wav", older);
    const Descriptor watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_GE(watch.get(), 0);
    ASSERT_GE(::inotify_add_watch(watch.get(), dir.path().c_str(), IN_CREATE), 0);

    Process process(
        faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--until", "300000",
                                       "--record", "journal.qvxj", "--tones", "tones.txt", "--wav", "sound.wav"}));
    std::string temporary;
    alignas(inotify_event) char events[4096];
    while (temporary.empty()) {
        pollfd ready{watch.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 60'000), 1) << "no temporary of the WAV appeared";
        const ssize_t got = ::read(watch.get(), events, sizeof events);
        ASSERT_GT(got, 0);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            const std::string name = event->len > 0 ? event->name : "";
            if (name.starts_with("sound.wav.") && name.ends_with(".tmp")) {
                temporary = name;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    process.freeze();
    ASSERT_TRUE(std::filesystem::exists(dir / temporary)) << "the WAV was written before the test could stop it";
    for (int signal : GetParam().signals) {
        process.send(signal);
    }
    process.thaw();
    const std::optional<Ended> end = process.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, 0) << "ended by signal " << end->signal;
    const std::string stderr_text = test::read_file(dir / "stderr.txt");

    for (const std::string& name : faults::file_names(dir.path())) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name << " was left";
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "tones.txt"));  // empty: the story screen is silent
    const Finished replay = faults::run(faults::launch_in(dir.path(), {"--headless", "--replay", "journal.qvxj"}));
    EXPECT_EQ(replay.end.exit_status, 3) << "the journal is not whole: " << replay.standard_error;
    if (GetParam().signals.size() == 1) {
        // The run had ended: the signal changes nothing of it.
        EXPECT_EQ(end->exit_status, 3);
        EXPECT_EQ(stderr_text, "quadrovex: the run reached --until at 300000 ms\n");
        EXPECT_EQ(std::filesystem::file_size(dir / "sound.wav"), 44u + 2u * 48'000u * 300u);
    } else {
        EXPECT_EQ(end->exit_status, 1);
        EXPECT_EQ(stderr_text,
                  "quadrovex: the run reached --until at 300000 ms\n"
                  "quadrovex: cannot write sound.wav: abandoned, as the program ends at once\n");
        EXPECT_EQ(test::read_file(dir / "sound.wav"), older);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWritingTheWav,
                         ::testing::Values(WhileWriting{"one_lets_it_finish", {SIGTERM}},
                                           WhileWriting{"a_second_abandons_it", {SIGTERM, SIGHUP}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
