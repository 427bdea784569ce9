// The window beside a sound server that hangs or dies, on a server of the
// test's own (tests/support/sound_server.h): the picture never waits for
// the sound, a stop signal ends the run at once, the player is told once,
// --stats counts a lost server, the window comes back to a server that
// starts again, and the game's course is the same as without any of it.
// Skipped where pulseaudio is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/faults/window_stop.h"
#include "tests/support/sound_server.h"

namespace {

using faults::WallClock;

// What the window's stream is called on the server.
constexpr const char* our_stream = "application.name = \"quadrovex\"";

class SoundServerFaults : public faults::WindowTest {
protected:
    void SetUp() override
    {
        faults::WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!test::SoundServer::installed()) {
            SKIP_WITHOUT_TOOL("pulseaudio is not installed: the window beside a sound server cannot be tested here");
        }
        server = std::make_unique<test::SoundServer>();
        ASSERT_TRUE(server->up()) << "the test's sound server never answered: " << server->log();
    }

    // The window on the test's server, as a desktop runs it (no
    // SDL_AUDIODRIVER).
    faults::Launch window_on_server(std::vector<std::string> arguments) const
    {
        faults::Launch launch = window(std::move(arguments));
        launch.set_environment = {"DISPLAY=" + display->name(), "PULSE_SERVER=" + server->address()};
        launch.unset_environment.push_back("SDL_AUDIODRIVER");
        return launch;
    }

    std::string standard_error() const { return test::read_file(dir / "stderr.txt"); }

    // Waits for `what` to hold, at most a minute: long enough for a loaded
    // two-core machine.
    void wait_for(const std::function<bool()>& what, const std::string& never) const
    {
        const WallClock::time_point give_up = WallClock::now() + std::chrono::seconds(60);
        while (!what()) {
            ASSERT_LT(WallClock::now(), give_up) << never << "; the window said: " << standard_error();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool server_lists_our_stream() const { return server->sink_inputs().find(our_stream) != std::string::npos; }

    void expect_one_line_saying(const std::string& words) const
    {
        const std::string text = standard_error();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("quadrovex: " + words), std::string::npos) << text;
        EXPECT_EQ(text.find("ALSA"), std::string::npos) << text;
    }

    std::unique_ptr<test::SoundServer> server;
};

// The audio object of a --stats file.
std::string audio_stats(const std::string& stats)
{
    const std::size_t at = stats.find("\"audio\": ");
    return at == std::string::npos ? "" : stats.substr(at, stats.find('\n', at) - at);
}

struct Hang {
    const char* label;
    bool answers_before_the_stop;  // SIGCONT, and the sound joins
};

void PrintTo(const Hang& hang, std::ostream* out)
{
    *out << hang.label;
}

class HangingSoundServer : public SoundServerFaults, public ::testing::WithParamInterface<Hang> {};

// A stopped server takes the connection and never answers: the window
// shows its picture and plays on without it, says so once, joins the
// server when it answers, and ends at once on a stop signal either way.
TEST_P(HangingSoundServer, NeverHoldsThePictureOrTheStop)
{
    server->stop_process();
    faults::Process process(window_on_server({"--clock", "0", "--stats", "stats.json"}));
    wait_for([&] { return display->shows_window("Quadrovex"); }, "the window never appeared while the server hung");
    if (HasFatalFailure()) {
        return;
    }
    wait_for([&] { return standard_error().find("does not answer") != std::string::npos; },
             "the window never said that the server does not answer");
    if (HasFatalFailure()) {
        return;
    }
    if (GetParam().answers_before_the_stop) {
        server->continue_process();
        wait_for([&] { return server_lists_our_stream(); }, "the window's stream never reached the server");
        if (HasFatalFailure()) {
            return;
        }
    }
    process.send(SIGTERM);
    const std::optional<faults::Ended> end = process.wait_for(std::chrono::milliseconds(10'000));
    ASSERT_TRUE(end) << "still running 10 s after SIGTERM";
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(end->exit_status, 0) << standard_error();
    expect_one_line_saying("the sound server does not answer; playing without sound until it does");
    const std::string audio = audio_stats(test::read_file(dir / "stats.json"));
    if (GetParam().answers_before_the_stop) {
        EXPECT_NE(audio.find("\"device\": \"pulseaudio\""), std::string::npos) << audio;
        EXPECT_NE(audio.find("\"device_lost\": []"), std::string::npos) << audio;
    } else {
        EXPECT_EQ(audio.rfind(R"("audio": {"device": null)", 0), 0u)
            << "a server that never answered played: " << audio;
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, HangingSoundServer,
                         ::testing::Values(Hang{"while_it_hangs", false}, Hang{"once_it_answers", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A server killed in the middle of the game, and another started on its
// socket: said once, the window's stream on the new server, the loss in
// --stats, and the game's files as a headless run of its script writes them.
TEST_F(SoundServerFaults, AServerThatDiesIsSaidCountedAndJoinedAgainWhenBack)
{
    faults::Process process(window_on_server({"--clock", "0", "--keys", "keys.txt", "--tones", "tones.txt", "--wav",
                                              "sound.wav", "--record", "journal.qvxj", "--stats", "stats.json"}));
    wait_for([&] { return server_lists_our_stream(); }, "the window's stream never reached the server");
    if (HasFatalFailure()) {
        return;
    }
    server->kill_process();
    wait_for([&] { return standard_error().find("went away") != std::string::npos; },
             "the window never said that the server went away");
    if (HasFatalFailure()) {
        return;
    }
    server->start();
    ASSERT_TRUE(server->up()) << "the test's sound server never answered again: " << server->log();
    wait_for([&] { return server_lists_our_stream(); }, "the window's stream never came back to the new server");
    if (HasFatalFailure()) {
        return;
    }
    process.send(SIGTERM);
    const std::optional<faults::Ended> end = process.wait_for(std::chrono::milliseconds(10'000));
    ASSERT_TRUE(end) << "still running 10 s after SIGTERM";
    EXPECT_EQ(end->exit_status, 0) << standard_error();
    expect_one_line_saying("the sound server went away after ");

    const std::string audio = audio_stats(test::read_file(dir / "stats.json"));
    EXPECT_NE(audio.find("\"device\": \"pulseaudio\""), std::string::npos) << audio;
    // One loss, over, with buffers missed.
    const std::size_t losses = audio.find("\"device_lost\": [{\"at_s\": ");
    ASSERT_NE(losses, std::string::npos) << audio;
    const std::string loss = audio.substr(losses);
    EXPECT_EQ(loss.find("{", loss.find("{") + 1), std::string::npos) << "more than one loss: " << audio;
    const auto value_of = [&](const std::string& name) {
        const std::size_t at = loss.find("\"" + name + "\": ");
        return at == std::string::npos ? std::string() : loss.substr(at + name.size() + 4, 4);
    };
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(value_of("back_after_s")[0]))) << audio;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(value_of("buffers_missed")[0])) &&
                value_of("buffers_missed")[0] != '0')
        << audio;

    faults::expect_as_headless_up_to_the_stop(dir.path(), 0);
}

}  // namespace
