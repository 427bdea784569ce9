// Recording and replaying runs: the journal's points of delivery give the
// same course, a recorded stop ends the replay at its place, and a replay
// that goes differently is stopped and says where.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "host/headless/headless.h"
#include "host/run/input_log.h"
#include "host/run/journal.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/host/key_events.h"
#include "tests/support/deliveries.h"
#include "tests/support/files.h"

namespace {

using test::deliveries;
using test::Delivery;
using test::read_file;
using test::tap;

int polls_before_key = 0;

// Polls, waits and reads keys the way the game does, its course depending
// on when each key came.
int game_like_program()
{
    test::record_deliveries();
    dos::randomize();
    dos::getch();
    int frames = 0;
    for (int c = 0; c != 'q'; ++frames) {
        c = dos::kbhit() ? dos::getch() : 0;
        dos::sound(200 + dos::random(100) + c);
        dos::delay(static_cast<unsigned>(c == 'a' ? 0 : 7));
        dos::nosound();
    }
    dos::cout << "frames " << frames << std::endl;
    return 0;
}

int poll_until_key()
{
    polls_before_key = 0;
    while (dos::kbhit() == 0) {
        ++polls_before_key;
    }
    return dos::getch() == 'a' ? 0 : 1;
}

host::Replay read_replay(const std::string& path)
{
    auto parsed = host::parse_journal(read_file(path));
    if (const auto* error = std::get_if<host::JournalError>(&parsed)) {
        ADD_FAILURE() << path << ":" << error->line << ": " << error->reason;
        return {};
    }
    return {path, std::get<host::Journal>(parsed)};
}

class Replay : public testing::Test {
protected:
    void SetUp() override { deliveries.clear(); }

    test::TempDir dir;
};

TEST_F(Replay, ARecordedRunReplaysToTheSameCourse)
{
    host::RunOptions recording;
    recording.clock_s = 86'400;
    // Some keys come inside delays, 'a' in the frames without one, where
    // only the polls tell one point from the next.
    recording.keys = {tap(5, "Space"), tap(40, "A"), tap(40, "A"), tap(41, "B"), tap(90, "A"), tap(300, "Q")};
    recording.record_path = dir.file("run.qvxj");
    const host::RunResult recorded = host::run_headless(recording, game_like_program);
    ASSERT_EQ(recorded.exit_status, 0) << recorded.message;
    const std::vector<Delivery> recorded_deliveries = deliveries;

    deliveries.clear();
    host::RunOptions replaying;
    replaying.replay = read_replay(recording.record_path);
    replaying.clock_s = replaying.replay->journal.clock_s;
    replaying.record_path = dir.file("again.qvxj");
    const host::RunResult replayed = host::run_headless(replaying, game_like_program);
    EXPECT_EQ(replayed.exit_status, 0) << replayed.message;
    EXPECT_EQ(deliveries, recorded_deliveries);
    EXPECT_EQ(replayed.speaker_calls, recorded.speaker_calls);
    EXPECT_EQ(replayed.standard_output, recorded.standard_output);
    EXPECT_EQ(replayed.end_us, recorded.end_us);
    // Recording the replay writes the journal it played.
    EXPECT_EQ(read_file(replaying.record_path), read_file(recording.record_path));
}

// A front end that delivers while the clock stands still, as the window does
// in a frame loop without delays: the key comes in the 37th kbhit poll.
class PollingFrontEnd final : public pc::Host {
public:
    explicit PollingFrontEnd(host::InputLog& log) : log_(log) {}
    void advance_to(std::uint64_t target_us) override { pc::machine().set_clock(target_us); }
    void kbhit_poll() override
    {
        if (++polls_ == 37) {
            log_.deliver(*host::key_bytes("A", true));
        }
    }
    void wait_for_input() override { throw pc::ProgramStopped{3, "no key"}; }
    void standard_output(std::string_view) override {}

private:
    host::InputLog& log_;
    int polls_ = 0;
};

TEST_F(Replay, AKeyThatCameInAPollComesInTheSamePoll)
{
    const std::string path = dir.file("polls.qvxj");
    {
        host::InputLog log(path, 12);
        PollingFrontEnd front_end(log);
        host::LoggedHost logged(front_end, log);
        pc::machine().power_on(logged, 12);
        const int exit_status = poll_until_key();
        log.exited(exit_status);
        pc::machine().detach_host();
        ASSERT_EQ(exit_status, 0);
        ASSERT_EQ(polls_before_key, 36);
    }
    EXPECT_NE(read_file(path).find("\nkey 37 0 1e\nexit 38 0 0\n"), std::string::npos) << read_file(path);

    host::RunOptions replaying;
    replaying.replay = read_replay(path);
    polls_before_key = 0;
    const host::RunResult replayed = host::run_headless(replaying, poll_until_key);
    EXPECT_EQ(replayed.exit_status, 0) << replayed.message;
    EXPECT_EQ(polls_before_key, 36);
}

TEST_F(Replay, ARecordedStopEndsTheReplayWhereTheRunEnded)
{
    host::RunOptions recording;
    recording.keys = {tap(5, "Space"), tap(40, "B")};
    recording.until_ms = 200;
    recording.record_path = dir.file("cut.qvxj");
    const host::RunResult recorded = host::run_headless(recording, game_like_program);
    ASSERT_EQ(recorded.exit_status, 3);

    host::RunOptions replaying;
    replaying.replay = read_replay(recording.record_path);
    replaying.until_ms = host::when_end;
    ASSERT_TRUE(replaying.replay->journal.end.stopped);
    const host::RunResult replayed = host::run_headless(replaying, game_like_program);
    EXPECT_EQ(replayed.exit_status, 3);
    EXPECT_EQ(replayed.message, recorded.message);
    EXPECT_EQ(replayed.end_us, 200'000u);
    EXPECT_EQ(replayed.speaker_calls, recorded.speaker_calls);
}

TEST_F(Replay, AReplayThatGoesDifferentlyIsStoppedWithItsPlace)
{
    host::RunOptions recording;
    recording.keys = {tap(5, "Space"), tap(60, "Q")};
    recording.record_path = dir.file("game.qvxj");
    ASSERT_EQ(host::run_headless(recording, game_like_program).exit_status, 0);

    host::RunOptions replaying;
    replaying.replay = read_replay(recording.record_path);
    replaying.until_ms = host::when_end;
    // Another program: the keys come at points it does not reach.
    const host::RunResult other = host::run_headless(replaying, [] {
        dos::delay(3);
        return game_like_program();
    });
    EXPECT_EQ(other.exit_status, 3);
    EXPECT_NE(other.message.find(recording.record_path + ":3: the replay has left the course of the recording"),
              std::string::npos)
        << other.message;

    // A program that is done before the recording was.
    const host::RunResult shorter = host::run_headless(replaying, poll_until_key);
    EXPECT_EQ(shorter.exit_status, 3);
    EXPECT_NE(shorter.message.find("the replay has left the course of the recording"), std::string::npos)
        << shorter.message;
}

// A journal whose records lie about where they come (their calls beyond
// any run, the checksum made anew) replays in bounded time: a clock that
// goes past a record's time before its call, or stands at one reading for
// --until's span of the host's time, has left the course.
struct HostileJournal {
    const char* label;
    const char* records;
    int (*program)();
    std::uint64_t until_ms;
    const char* says;
};

void PrintTo(const HostileJournal& hostile, std::ostream* out)
{
    *out << hostile.label;
}

int delay_for_ever()
{
    for (;;) {
        dos::delay(10);
    }
}

class HostileJournals : public testing::TestWithParam<HostileJournal> {};

TEST_P(HostileJournals, EndInBoundedTime)
{
    const HostileJournal& hostile = GetParam();
    const std::string text = std::string("QVXJ 1\nclock 0\n") + hostile.records;
    auto parsed = host::parse_journal(text + "crc32 " + host::checksum_text(host::crc32(text)) + "\n");
    ASSERT_TRUE(std::holds_alternative<host::Journal>(parsed)) << std::get<host::JournalError>(parsed).reason;
    host::RunOptions replaying;
    replaying.replay = host::Replay{"lies.qvxj", std::get<host::Journal>(parsed)};
    replaying.until_ms = hostile.until_ms;
    const host::RunResult replayed = host::run_headless(replaying, hostile.program);
    EXPECT_EQ(replayed.exit_status, 3);
    EXPECT_NE(replayed.message.find("lies.qvxj:3: the replay has left the course of the recording: "),
              std::string::npos)
        << replayed.message;
    EXPECT_NE(replayed.message.find(hostile.says), std::string::npos) << replayed.message;
}

INSTANTIATE_TEST_SUITE_P(
    Lies, HostileJournals,
    testing::Values(HostileJournal{"a_stop_beyond_any_call_after_a_poll_for_ever", "stop 18446744073709551615 0 3 x\n",
                                   poll_until_key, 200, "the clock stood at 0 us for 200 ms of the host's time"},
                    HostileJournal{"a_stop_beyond_any_call_after_delays_for_ever",
                                   "stop 18446744073709551615 1000 3 x\n", delay_for_ever, host::when_end,
                                   "the clock went on to 10000 us in host call 1, past the 1000 us"},
                    HostileJournal{"a_key_beyond_any_call",
                                   "key 18446744073709551615 5000 1e\nexit 18446744073709551615 5000 0\n",
                                   delay_for_ever, host::when_end, "past the 5000 us of this record"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
