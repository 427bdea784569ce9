// The recorder's queue with fake encoders: one that stalls until told to go
// on, to show what the window's recording does when the encoder falls
// behind, and what a headless one does.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "host/video/video_recorder.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace {

using namespace std::chrono_literals;

// What the sink was given. It belongs to the test and not to the sink, which the recorder owns, so
// it can still be read once the recorder is done with the sink.
struct Received {
    std::vector<std::int64_t> frames;
    std::vector<std::uint8_t> first_pixels;  // of each frame
    std::vector<std::int16_t> sound;
    // Stays -1 when finish() is never called, which tells that apart from a finish with 0 frames.
    std::int64_t finished_with = -1;
};

// Holds its first frame until go() is called.
class StallingSink final : public host::FrameSink {
public:
    explicit StallingSink(Received& received, bool fail = false) : received_(received), fail_(fail) {}
    bool wants_sound() const override { return true; }
    void sound(std::span<const std::int16_t> samples) override
    {
        received_.sound.insert(received_.sound.end(), samples.begin(), samples.end());
    }
    // Runs on the encoder's side while the test's own thread goes on. The wait gives up the mutex,
    // so go() can take it, and as going_ stays set, later frames pass straight through.
    void frame(std::int64_t number, const host::ScreenCapture& screen) override
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        // One condition variable serves both directions: the test waits for entered_ and this
        // method for going_. Each waiter checks its own flag, so a wake-up meant for the other
        // does no harm.
        released_.notify_all();
        released_.wait(lock, [this] { return going_; });
        // Thrown before anything is noted, so a failing sink leaves the list of frames empty.
        if (fail_) {
            throw std::runtime_error("cannot write game.mp4: the encoder failed");
        }
        received_.frames.push_back(number);
        // The byte that draw() sets, which identifies the screen the frame was captured from.
        received_.first_pixels.push_back(screen.memory[0]);
    }
    void finish(std::int64_t frames) override { received_.finished_with = frames; }

    // Until the encoder is inside its first frame.
    void wait_until_stalled()
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return entered_; });
    }

    static void go(StallingSink& sink)
    {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between a waiter's
            // check and its sleep, where it would be missed.
            const std::lock_guard lock(sink.mutex_);
            sink.going_ = true;
        }
        sink.released_.notify_all();
    }

private:
    Received& received_;
    bool fail_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool going_ = false;
    bool entered_ = false;
};

class Recorder : public testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host_);
        machine().adapter.mode = pc::VideoMode::graphics_320x200;
        // A tone over the whole run, so that every frame has sound.
        machine().speaker.calls.push_back({0, 1000, static_cast<std::uint16_t>(pc::timer_input_hz / 1000)});
    }

    static pc::Machine& machine() { return pc::machine(); }
    // Changes one byte, the top left pixel, which is enough to make the screen differ from the one
    // before.
    static void draw(std::uint8_t colour) { machine().memory.bytes[pc::video_window.linear()] = colour; }

    // Frames from..to-1, the screen changed at each.
    static void take_changing_frames(host::VideoRecorder& recorder, int from, int to)
    {
        for (int i = from; i < to; ++i) {
            // Frame i gets colour i + 1, so frame 0 also differs from a screen of zeros.
            draw(static_cast<std::uint8_t>(i + 1));
            machine().set_clock(recorder.next_instant_us());
            recorder.take(machine());
        }
    }

    // The sound rendered in one piece up to the present clock, to compare with what the sink
    // received in parts. It must be called with the clock where the recording ended.
    static std::vector<std::int16_t> whole_sound()
    {
        host::SpeakerSynth synth;
        std::vector<std::int16_t> samples;
        synth.render(machine().speaker.calls, host::sample_at_us(machine().now_us), samples);
        return samples;
    }

    test::TestHost host_;
};

TEST_F(Recorder, TheWindowDropsFramesRatherThanWaitAndKeepsTheSoundWhole)
{
    Received received;
    auto sink = std::make_unique<StallingSink>(received);
    StallingSink& stalled = *sink;
    std::ostringstream messages;
    host::VideoRecorder recorder(std::move(sink), host::WhenBehind::drop, messages, "show", {}, 2);
    // The encoder holds frame 0; two more fit in the queue; the rest find no
    // room. None of it may wait.
    take_changing_frames(recorder, 0, 1);
    stalled.wait_until_stalled();
    // Taken on another thread so that a recorder that waits fails the test after 10 seconds
    // instead of hanging it.
    auto taking = std::async(std::launch::async, [&] { take_changing_frames(recorder, 1, 10); });
    const bool returned = taking.wait_for(10s) == std::future_status::ready;
    // Released before the assertion: on a failure the test returns at once, and the future's
    // destructor would then wait for a thread that is still blocked.
    StallingSink::go(stalled);
    ASSERT_TRUE(returned) << "taking frames waited for the encoder";
    // Changes the screen after the last take(), so the 42 below shows that finish() captured the
    // final screen itself.
    draw(42);
    recorder.finish(machine());

    // Of ten frames, 0 was with the encoder and 1 and 2 were queued, which leaves 3 to 9 without
    // room.
    EXPECT_EQ(recorder.frames_dropped(), 7);
    // Frames 0, 1 and 2, then the screen as the run ended, on its last frame.
    EXPECT_EQ(received.frames, (std::vector<std::int64_t>{0, 1, 2, 9}));
    EXPECT_EQ(received.first_pixels, (std::vector<std::uint8_t>{1, 2, 3, 42}));
    // The count includes the dropped frames, so the video keeps its full length.
    EXPECT_EQ(received.finished_with, 10);
    EXPECT_TRUE(received.sound == whole_sound());
    EXPECT_EQ(messages.str(),
              "show: the video's encoder fell behind: 7 of 10 frames kept the screen of the frame before\n");
}

TEST_F(Recorder, AHeadlessRunWaitsForTheEncoderAndLosesNothing)
{
    Received received;
    auto sink = std::make_unique<StallingSink>(received);
    StallingSink& stalled = *sink;
    std::ostringstream messages;
    host::VideoRecorder recorder(std::move(sink), host::WhenBehind::wait, messages, "quadrovex", {}, 2);
    // Needs its own thread, because taking frames is expected to block until go() is called below.
    auto taking = std::async(std::launch::async, [&] { take_changing_frames(recorder, 0, 10); });
    // With the encoder stalled, the run stops at the full queue.
    EXPECT_EQ(taking.wait_for(100ms), std::future_status::timeout);
    StallingSink::go(stalled);
    // Joins the taking thread before finish() uses the same recorder and machine, and passes on
    // any exception from it.
    taking.get();
    recorder.finish(machine());

    EXPECT_EQ(recorder.frames_dropped(), 0);
    EXPECT_EQ(received.frames, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(received.finished_with, 10);
    EXPECT_TRUE(received.sound == whole_sound());
    EXPECT_EQ(messages.str(), "");
}

TEST_F(Recorder, AnUnchangedScreenIsNotSentAgain)
{
    Received received;
    auto sink = std::make_unique<StallingSink>(received);
    // Released in advance, as this test is not about stalling; it has to happen before the sink is
    // moved into the recorder.
    StallingSink::go(*sink);
    std::ostringstream messages;
    host::VideoRecorder recorder(std::move(sink), host::WhenBehind::wait, messages, "quadrovex");
    draw(5);
    for (int i = 0; i < 30; ++i) {
        machine().set_clock(recorder.next_instant_us());
        recorder.take(machine());
    }
    recorder.finish(machine());
    // Thirty instants with one picture send frame 0 alone; the length of the video rests on the
    // count given to finish().
    EXPECT_EQ(received.frames, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(received.finished_with, 30);
}

TEST_F(Recorder, AnEncoderThatFailsFailsTheVideoWithoutHoldingTheRun)
{
    Received received;
    auto sink = std::make_unique<StallingSink>(received, true);
    StallingSink::go(*sink);
    std::ostringstream messages;
    host::VideoRecorder recorder(std::move(sink), host::WhenBehind::wait, messages, "quadrovex", {}, 2);
    // More frames than the queue of 2 can hold. The calls must neither block behind the failed
    // encoder nor throw, as they stand outside the try block.
    take_changing_frames(recorder, 0, 10);
    try {
        // The error raised on the encoder's side is kept until here and must arrive with its text
        // unchanged.
        recorder.finish(machine());
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot write game.mp4: the encoder failed");
    }
}

// The program's output between two draws of the progress bar starts on a
// line of its own, and the bar goes on below it.
TEST_F(Recorder, TheProgramsOutputDoesNotLandOnTheProgressBar)
{
    Received received;
    auto sink = std::make_unique<StallingSink>(received);
    StallingSink::go(*sink);
    std::ostringstream terminal;
    host::TerminalLine line(terminal);
    std::ostringstream messages;
    host::VideoRecorder recorder(std::move(sink), host::WhenBehind::wait, messages, "quadrovex",
                                 {&line, 1'000'000, false});
    take_changing_frames(recorder, 0, 1);
    ASSERT_TRUE(terminal.str().starts_with("\rvideo ")) << terminal.str();
    ASSERT_FALSE(terminal.str().ends_with("\n")) << "no bar was left open to write after";
    line.write(terminal, "Score = [ 0 ]");
    line.write(terminal, "\n");
    recorder.finish(machine());
    const std::string shown = terminal.str();
    const std::size_t score = shown.find("Score = [ 0 ]\n");
    ASSERT_NE(score, std::string::npos) << shown;
    EXPECT_EQ(shown[score - 1], '\n') << "the output went onto the bar's line: " << shown;
    EXPECT_EQ(shown.substr(score + 14, 7), "\rvideo ") << "the bar did not go on below the output: " << shown;
    EXPECT_TRUE(shown.ends_with("\n")) << shown;
}

// Output that does not end its line is not drawn over by the bar.
TEST(TerminalLine, ABarAfterAnOpenLineStartsOnANewOne)
{
    std::ostringstream terminal;
    host::TerminalLine line(terminal);
    line.write(terminal, "Press a key");
    line.draw("video 50%", false);
    line.draw("video 100%", true);
    EXPECT_EQ(terminal.str(), "Press a key\n\rvideo 50%\x1b[K\rvideo 100%\x1b[K\n");

    // Output that goes elsewhere (a file, a pipe) leaves the bar's line be.
    std::ostringstream bar;
    std::ostringstream file;
    host::TerminalLine apart(bar, false);
    apart.draw("video 50%", false);
    apart.write(file, "Score");
    apart.draw("video 60%", false);
    EXPECT_EQ(bar.str(), "\rvideo 50%\x1b[K\rvideo 60%\x1b[K");
    EXPECT_EQ(file.str(), "Score");
}

}  // namespace
