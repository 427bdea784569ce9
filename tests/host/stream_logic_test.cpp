// The window's stream on the sound server, its decisions apart from
// libpulse: the requests it answers and what it writes into a fake server's
// memory, how it connects, waits and comes back on a fake clock, and how
// the sound meets the wall after the sink ran dry or a new server took over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/window/pulled_sound.h"
#include "host/window/server_link.h"
#include "host/window/stream_requests.h"
#include "tests/support/speaker_tones.h"

namespace {

using host::LinkStep;
using host::PulledSound;
using host::ServerLink;
using test::reference;
using test::Samples;

constexpr int amplitude = test::tone_amplitude;
constexpr int buffer_frames = 240;
constexpr std::int64_t wall_origin_us = 5'000'000;
constexpr std::int64_t buffer_us = 5'000;

// A server's memory that gives pieces of at most piece_bytes (odd sizes
// too), and refuses the hand-over numbered refuse_at.
class FakeRoom final : public host::RequestRoom {
public:
    std::size_t piece_bytes = 1 << 16;
    int refuse_at = -1;
    std::vector<std::byte> written;
    int takes = 0;
    int given_back = 0;

    std::span<std::byte> take(std::size_t bytes) override
    {
        ++takes;
        piece_.assign(std::min(bytes, piece_bytes), std::byte{0x55});
        return piece_;
    }
    bool hand_over(std::size_t bytes) override
    {
        EXPECT_LE(bytes, piece_.size());
        if (hand_overs_++ == refuse_at) {
            return false;
        }
        written.insert(written.end(), piece_.begin(), piece_.begin() + static_cast<std::ptrdiff_t>(bytes));
        return true;
    }
    void give_back() override { ++given_back; }

    Samples samples() const
    {
        Samples out(written.size() / sizeof(std::int16_t));
        std::memcpy(out.data(), written.data(), out.size() * sizeof(std::int16_t));
        return out;
    }

private:
    std::vector<std::byte> piece_;
    int hand_overs_ = 0;
};

TEST(StreamRequests, TheBufferAskedForIsOneRequestOfABufferAndTwoQueued)
{
    const host::StreamBufferAttr attr = host::wanted_buffer_attr(buffer_frames, buffer_frames / 4);
    EXPECT_EQ(attr.minreq, 480u);
    EXPECT_EQ(attr.prebuf, 480u);
    // Two buffers and the sink's latency of a quarter buffer's two blocks
    // and a frame: never a third buffer.
    EXPECT_EQ(attr.tlength, 2 * 480u + (2 * 60 + 1) * 2);
    EXPECT_EQ(attr.maxlength, 0xffffffffu);
}

// However the server's memory comes, a request is the samples one device
// request of its size gets at its instant: one piece, whole frames.
TEST(StreamRequests, ARequestIsRenderedWholeForItsInstantWhateverPiecesTheServerGives)
{
    const std::vector<pc::SpeakerCall> calls = test::changing_tone(1'000'000, 50'000);
    const struct {
        const char* what;
        std::size_t request_bytes;
        std::size_t piece_bytes;
    } cases[] = {
        {"one piece", 480, 1 << 16},
        {"pieces of 100 bytes", 480, 100},
        {"pieces of an odd size", 480, 77},
        {"a request of an odd size", 481, 1 << 16},
        {"a large request in small pieces", 4800, 333},
    };
    for (const auto& c : cases) {
        PulledSound streamed(amplitude, buffer_frames, 1.0);
        PulledSound asked_at_once(amplitude, buffer_frames, 1.0);
        streamed.publish(calls, 1'000'000, 0, wall_origin_us);
        asked_at_once.publish(calls, 1'000'000, 0, wall_origin_us);
        std::vector<std::int16_t> scratch;
        Samples expected;
        FakeRoom room;
        room.piece_bytes = c.piece_bytes;
        for (int i = 0; i < 40; ++i) {
            const std::int64_t wall_us = wall_origin_us + 100'000 + i * buffer_us;
            const std::size_t handed = host::answer_request(streamed, c.request_bytes, wall_us, room, scratch);
            EXPECT_EQ(handed, c.request_bytes / 2) << c.what;
            Samples once(c.request_bytes / 2);
            asked_at_once.fill(once, wall_us);
            expected.insert(expected.end(), once.begin(), once.end());
        }
        EXPECT_EQ(room.samples(), expected) << c.what;
        EXPECT_EQ(streamed.stats().buffers, 39u) << c.what;  // the first primes the device
        EXPECT_EQ(streamed.stats().ratio, 1.0) << c.what;
    }
}

TEST(StreamRequests, WhatTheServerRefusesOrHasNoRoomForIsDropped)
{
    const std::vector<pc::SpeakerCall> calls = test::changing_tone(1'000'000, 50'000);
    std::vector<std::int16_t> scratch;
    {
        PulledSound sound(amplitude, buffer_frames, 1.0);
        sound.publish(calls, 1'000'000, 0, wall_origin_us);
        FakeRoom room;
        room.piece_bytes = 100;
        room.refuse_at = 2;
        EXPECT_EQ(host::answer_request(sound, 480, wall_origin_us, room, scratch), 100u);
        EXPECT_EQ(room.written.size(), 200u);
    }
    {
        // Room for less than a frame: given back, nothing written.
        PulledSound sound(amplitude, buffer_frames, 1.0);
        sound.publish(calls, 1'000'000, 0, wall_origin_us);
        FakeRoom room;
        room.piece_bytes = 1;
        EXPECT_EQ(host::answer_request(sound, 480, wall_origin_us, room, scratch), 0u);
        EXPECT_EQ(room.given_back, 1);
        EXPECT_TRUE(room.written.empty());
        // A request of less than a frame asks the server for nothing.
        EXPECT_EQ(host::answer_request(sound, 1, wall_origin_us, room, scratch), 0u);
        EXPECT_EQ(room.takes, 1);
    }
}

// A sink that ran dry played silence: the sound it lacked is jumped over,
// and what follows is the synth's own samples at the wall again, not a
// resampled catching up.
TEST(StreamRequests, AfterTheSinkRanDryTheSoundMeetsTheWallUnresampled)
{
    const std::vector<pc::SpeakerCall> calls = test::changing_tone(4'000'000, 50'000);
    const Samples expected = reference(calls, 4 * 48'000);
    PulledSound sound(amplitude, buffer_frames, 1.0);
    sound.publish(calls, 4'000'000, 0, wall_origin_us);
    Samples buffer(buffer_frames);
    std::int64_t wall_us = wall_origin_us + 100'000;
    for (int i = 0; i < 20; ++i, wall_us += buffer_us) {
        sound.fill(buffer, wall_us);
    }
    // The server lets 10 ms go by without asking (less than a realignment),
    // says the sink underflowed, and asks at its pace again.
    wall_us += 10'000;
    sound.device_underflowed();
    for (int i = 0; i < 400; ++i, wall_us += buffer_us) {
        sound.fill(buffer, wall_us);
    }
    const host::PulledSoundStats stats = sound.stats();
    EXPECT_EQ(stats.skips, 1u);
    EXPECT_EQ(stats.ratio, 1.0) << "the lag the sink left behind was taken for the device's rate";
    const std::int64_t end = (wall_us - buffer_us - wall_origin_us) * 48 / 1000;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin() + end - buffer_frames));
}

// A server back after it went away is a device of its own: its first
// request is silence, as a device's first is, and the sound meets the wall
// at its second, with the tones of the gap counted as jumped over.
TEST(StreamRequests, ANewServerStartsAsTheFirstDid)
{
    const std::vector<pc::SpeakerCall> calls = test::changing_tone(4'000'000, 50'000);
    const Samples expected = reference(calls, 4 * 48'000);
    PulledSound sound(amplitude, buffer_frames, 1.0);
    sound.publish(calls, 4'000'000, 0, wall_origin_us);
    Samples buffer(buffer_frames);
    std::int64_t wall_us = wall_origin_us + 100'000;
    for (int i = 0; i < 20; ++i, wall_us += buffer_us) {
        sound.fill(buffer, wall_us);
    }
    const std::uint64_t skipped_before = sound.stats().skipped_tones;
    wall_us += 1'000'000;  // the server was gone a second
    sound.restart_device();
    sound.fill(buffer, wall_us);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](auto s) { return s == 0; }));
    wall_us += buffer_us;
    sound.fill(buffer, wall_us);
    const std::int64_t end = (wall_us - wall_origin_us) * 48 / 1000;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin() + end - buffer_frames));
    const host::PulledSoundStats stats = sound.stats();
    EXPECT_EQ(stats.empty_buffers, 0u);
    EXPECT_EQ(stats.skips, 0u);
    EXPECT_EQ(stats.skipped_tones - skipped_before, 20u);  // 1 s of tones 50 ms long
}

constexpr std::int64_t start_us = 1'000'000;

TEST(ServerLink, NoServerAtTheFirstAttemptLeavesTheSoundToAnotherDevice)
{
    ServerLink link(start_us, buffer_frames, 48'000);
    const LinkStep step = link.ended(start_us + 300, true);
    EXPECT_EQ(link.state(), ServerLink::State::refused);
    EXPECT_FALSE(step.connect);
    EXPECT_TRUE(step.notice.empty());
    EXPECT_EQ(link.next_due_us(), ServerLink::never_us);
    EXPECT_TRUE(link.due(start_us + 10'000'000).notice.empty()) << "a refused link says nothing more";
}

TEST(ServerLink, AServerThatDoesNotAnswerIsSaidOnceAndWaitedFor)
{
    ServerLink link(start_us, buffer_frames, 48'000);
    EXPECT_EQ(link.next_due_us(), start_us + host::server_answer_wait_us);
    EXPECT_TRUE(link.due(start_us + host::server_answer_wait_us - 1).notice.empty());
    const LinkStep said = link.due(start_us + host::server_answer_wait_us);
    EXPECT_EQ(said.notice, "the sound server does not answer; playing without sound until it does");
    EXPECT_FALSE(said.connect) << "the attempt under way is still waited for";
    EXPECT_EQ(link.state(), ServerLink::State::connecting);
    EXPECT_EQ(link.next_due_us(), ServerLink::never_us);
    // libpulse gives the attempt up after its own timeout: tried again,
    // silently, and a refusal now (the server killed) is not the first.
    std::int64_t now = start_us + 30'000'000;
    link.ended(now, false);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(link.next_due_us(), now + host::server_retry_us);
        now = link.next_due_us();
        const LinkStep step = link.due(now);
        EXPECT_TRUE(step.connect);
        EXPECT_TRUE(step.notice.empty());
        EXPECT_TRUE(link.ended(now + 100, true).notice.empty());
        now += 100;
        EXPECT_EQ(link.state(), ServerLink::State::waiting);
    }
    link.due(link.next_due_us());
    link.ready(now + 2'000'000);
    EXPECT_EQ(link.state(), ServerLink::State::playing);
    EXPECT_TRUE(link.losses(now + 3'000'000).empty()) << "a start without sound is no loss";
}

TEST(ServerLink, AServerThatWentAwayIsSaidOnceCountedAndTriedAgainUntilOneAnswers)
{
    ServerLink link(start_us, buffer_frames, 48'000);
    link.ready(start_us + 20'000);
    EXPECT_EQ(link.next_due_us(), ServerLink::never_us);
    const std::int64_t lost_us = start_us + 12'340'000;
    const LinkStep lost = link.ended(lost_us, false);
    EXPECT_EQ(lost.notice, "the sound server went away after 12.3 s; playing without sound until it is back");
    EXPECT_FALSE(lost.connect);
    // While it is away, the missed buffers grow with the wall.
    ASSERT_EQ(link.losses(lost_us + 1'000'000).size(), 1u);
    EXPECT_EQ(link.losses(lost_us + 1'000'000)[0].buffers_missed, 200u);
    EXPECT_FALSE(link.losses(lost_us + 1'000'000)[0].back_us);
    // Tried every half second, refused while no server runs, silently.
    std::int64_t now = lost_us;
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_EQ(link.next_due_us(), now + host::server_retry_us);
        now = link.next_due_us();
        EXPECT_TRUE(link.due(now - 1).notice.empty());
        EXPECT_FALSE(link.due(now - 1).connect) << "tried before its time";
        EXPECT_TRUE(link.due(now).connect);
        EXPECT_TRUE(link.ended(now + 50, true).notice.empty());
        now += 50;
        EXPECT_NE(link.state(), ServerLink::State::refused) << "a server gone is waited for, not given up";
    }
    now = link.next_due_us();
    EXPECT_TRUE(link.due(now).connect);
    link.ready(now + 10'000);
    const std::vector<host::StreamLoss> losses = link.losses(now + 60'000'000);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].at_us, lost_us);
    EXPECT_EQ(losses[0].back_us, now + 10'000);
    EXPECT_EQ(losses[0].buffers_missed, static_cast<std::uint64_t>((now + 10'000 - lost_us) / buffer_us));
    // A second loss is a second line and a second entry.
    EXPECT_FALSE(link.ended(now + 1'000'000, false).notice.empty());
    EXPECT_EQ(link.losses(now + 1'000'000).size(), 2u);
}

}  // namespace
