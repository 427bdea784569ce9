// Going back in a game: a rewind lands on the state the run had at the
// point it goes back to, whatever the instant (the story, a fade, a level
// change, the second phase, the end screen), and the game then goes on as
// it went; a saved game is the course to its point, loaded to the same
// state; the journal of a run that went back is the course finally played.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "game/quadrovex.h"
#include "host/headless/headless.h"
#include "host/run/journal.h"
#include "host/run/paced_clock.h"
#include "platform/machine.h"
#include "tests/game/autopilot.h"
#include "tests/game/game_support.h"
#include "tests/support/files.h"

namespace {

constexpr std::uint32_t clock_s = 1'000'000'000;
constexpr std::uint64_t start_wall_us = 50'000'000;

// All a program can see of the machine, and what it did so far.
struct MachineState {
    std::uint64_t now_us = 0;
    std::vector<std::uint8_t> memory;
    std::array<pc::DacEntry, 256> dac{};
    std::vector<pc::SpeakerCall> speaker;
    std::uint32_t random_state = 0;
    friend bool operator==(const MachineState&, const MachineState&) = default;
};

MachineState state_now()
{
    const pc::Machine& machine = pc::machine();
    return {machine.now_us,
            {machine.memory.bytes.begin(), machine.memory.bytes.end()},
            machine.adapter.dac,
            machine.speaker.calls,
            machine.dos.random_state};
}

// The place where states differ, rather than a megabyte of bytes.
std::string difference(const MachineState& a, const MachineState& b)
{
    if (a.now_us != b.now_us) {
        return "the clock: " + std::to_string(a.now_us) + " us and " + std::to_string(b.now_us) + " us";
    }
    const auto byte = std::mismatch(a.memory.begin(), a.memory.end(), b.memory.begin());
    if (byte.first != a.memory.end()) {
        return "memory at " + std::to_string(byte.first - a.memory.begin());
    }
    if (a.dac != b.dac) {
        return "the DAC";
    }
    if (a.speaker != b.speaker) {
        return "the speaker's log: " + std::to_string(a.speaker.size()) + " and " + std::to_string(b.speaker.size()) +
               " calls";
    }
    return a.random_state != b.random_state ? "the random generator" : "";
}

// A wall that moves only when the pacing sleeps, with the player's doings
// scheduled on it; it notes the state at each point the run went back to.
class PlayerWall final : public host::Wall {
public:
    enum class Doing { rewind, pause, save, load, take_over, close };
    struct Scheduled {
        std::uint64_t at_us;  // since the start
        Doing doing;
    };
    struct Landing {
        host::CoursePoint point;
        MachineState state;
    };

    explicit PlayerWall(host::Run& run) : run_(run) {}

    std::vector<Scheduled> doings;  // by wall instant
    std::vector<Landing> landings;
    std::vector<host::Journal> saves;
    host::Journal to_load;
    int take_overs = 0;

    std::uint64_t now_us() override { return now_; }
    bool shows_final_screen() const override { return true; }
    void sleep_until(std::uint64_t wall_us) override
    {
        if (++sleeps_ > 50'000'000) {
            throw std::runtime_error("the pacing sleeps without end");
        }
        if (next_ < doings.size()) {
            wall_us = std::min(wall_us, start_wall_us + doings[next_].at_us);
        }
        now_ = std::max(now_, wall_us);
    }
    void pump_events(host::PacedHost& host) override
    {
        for (; next_ < doings.size() && start_wall_us + doings[next_].at_us <= now_; ++next_) {
            switch (doings[next_].doing) {
                case Doing::rewind:
                    EXPECT_EQ(host.rewind_pressed(), "");
                    break;
                case Doing::pause:
                    host.pause_pressed();
                    break;
                case Doing::save:
                    saves.push_back(host.saved_game());
                    break;
                case Doing::load:
                    EXPECT_EQ(host.load(to_load), "");
                    break;
                case Doing::take_over:
                    host.take_over_pressed();
                    break;
                case Doing::close:
                    host.close("closed");
                    break;
            }
        }
    }
    std::optional<std::uint64_t> present() override { return 0; }
    void feed_audio(std::uint64_t, std::uint64_t) override {}
    void silence() override {}
    void went_back(host::WentBack, std::uint64_t instant_us) override
    {
        const host::CoursePoint point = run_.log.course().present_point().value();
        EXPECT_EQ(point.time_us, instant_us);
        landings.push_back({point, state_now()});
    }
    void taken_over() override { ++take_overs; }

private:
    host::Run& run_;
    std::uint64_t now_ = start_wall_us;
    std::size_t next_ = 0;
    int sleeps_ = 0;
};

// The headless host, noting the state as each of some host calls begins.
class StatesAtCalls final : public host::FrontEndHost {
public:
    StatesAtCalls(host::Run& run, std::vector<std::uint64_t> calls) : run_(run), host_(run), calls_(std::move(calls)) {}

    std::vector<std::pair<std::uint64_t, MachineState>> states;

    void advance_to(std::uint64_t target_us) override
    {
        note();
        host_.advance_to(target_us);
    }
    void kbhit_poll() override
    {
        note();
        host_.kbhit_poll();
    }
    void wait_for_input() override
    {
        note();
        host_.wait_for_input();
    }
    void standard_output(std::string_view text) override { host_.standard_output(text); }

private:
    void note()
    {
        if (std::find(calls_.begin(), calls_.end(), run_.log.call()) != calls_.end()) {
            states.emplace_back(run_.log.call(), state_now());
        }
    }

    host::Run& run_;
    host::HeadlessHost host_;
    std::vector<std::uint64_t> calls_;
};

// The autopilot's keys come this much later, so that the story stays up a while.
constexpr std::uint64_t story_ms = 3000;

struct Original {
    std::vector<host::KeyEvent> keys;
    host::RunResult result;
    MachineState end;
    std::string journal;
};

// A whole game through both phases, played by the autopilot, as the headless
// runner plays its script, and its journal.
const Original& original()
{
    static const Original played = [] {
        test::Autopilot pilot(test::Autopilot::Aim::score, 600'000, 40);
        pc::machine().power_on(pilot, clock_s);
        game::run_program();
        Original run;
        run.keys = host::parse_key_script(pilot.script).events;
        for (host::KeyEvent& key : run.keys) {
            key.time_ms += story_ms;
        }
        const test::TempDir folder;
        host::RunOptions options;
        options.keys = run.keys;
        options.clock_s = clock_s;
        options.record_path = folder.file("original.qvxj");
        run.result = host::run_headless(options, game::run_program);
        run.end = state_now();
        run.journal = test::read_file(options.record_path);
        return run;
    }();
    return played;
}

// The state of the original game as each of these host calls began.
std::vector<std::pair<std::uint64_t, MachineState>> original_states(std::vector<std::uint64_t> calls)
{
    host::RunOptions options;
    options.keys = original().keys;
    options.clock_s = clock_s;
    host::Run run(options);
    StatesAtCalls host(run, std::move(calls));
    host::run_program(run, host, game::run_program);
    return host.states;
}

struct Played {
    host::RunResult result;
    MachineState end;
    std::vector<PlayerWall::Landing> landings;
    std::vector<host::Journal> saves;
    std::string journal;
};

enum class Source { script, replay };

// The original's script on the paced clock, with the player's doings, and
// a script key well after the end so that the end screen stays up; or the
// original's journal replayed.
Played play_paced(const std::vector<PlayerWall::Scheduled>& doings, const host::Journal& to_load = {},
                  Source source = Source::script)
{
    const test::TempDir folder;
    host::RunOptions options;
    if (source == Source::script) {
        options.keys = original().keys;
        options.keys.push_back({original().result.end_us / 1000 + 20'000, {0x39, 0xB9}});
    } else {
        options.replay =
            host::Replay{"original.qvxj", std::get<host::Journal>(host::parse_journal(original().journal))};
    }
    options.clock_s = clock_s;
    options.until_ms = host::when_end;
    options.record_path = folder.file("paced.qvxj");
    host::Run run(options);
    PlayerWall wall(run);
    wall.doings = doings;
    wall.to_load = to_load;
    host::PacedHost host(run, wall);
    Played played;
    played.result = host::run_program(run, host, game::run_program);
    played.end = state_now();
    played.landings = wall.landings;
    played.saves = wall.saves;
    played.journal = test::read_file(options.record_path);
    return played;
}

// Where the original game has its kinds of instants, in ms.
struct Instant {
    const char* name;
    std::uint64_t ms;
};

std::vector<Instant> instants()
{
    const std::vector<test::ToneCall> tones = test::tone_calls(original().result.speaker_calls);
    auto first_of = [&](void (test::ExpectedTones::*sequence)()) {
        test::ExpectedTones expected(0);
        (expected.*sequence)();
        const std::size_t at = test::find_tones(tones, test::tone_pattern(expected));
        EXPECT_LT(at, tones.size());
        return at < tones.size() ? tones[at].first / 1000 : 0;
    };
    const std::uint64_t first_key_ms = original().keys.front().time_ms;
    return {
        {"the_story", first_key_ms / 2},
        {"a_fade", first_key_ms + 300},
        {"a_level_change", first_of(&test::ExpectedTones::level_tones) + 100},
        {"phase_two", first_of(&test::ExpectedTones::fanfare) + 3000},
        {"the_end_screen", original().result.end_us / 1000 + 2000},
    };
}

// Rewinds wherever the game stands land on the original's state at the
// point they go back to; the game then goes on to the original's end, and
// the journal recorded is the original's.
TEST(Rewind, LandsOnTheOriginalsStateAndGoesOnToItsEnd)
{
    for (const Instant& instant : instants()) {
        SCOPED_TRACE(instant.name);
        const std::uint64_t pressed_us = (instant.ms + 5000) * 1000;
        const Played played =
            play_paced({{pressed_us, PlayerWall::Doing::rewind}, {pressed_us + 100'000, PlayerWall::Doing::pause}});
        ASSERT_EQ(played.landings.size(), 1u) << "the rewind never landed";
        const host::CoursePoint point = played.landings[0].point;
        EXPECT_LE(point.time_us, instant.ms * 1000);
        const auto states = original_states({point.call});
        ASSERT_EQ(states.size(), 1u) << "the original never made host call " << point.call;
        EXPECT_EQ(difference(played.landings[0].state, states[0].second), "");
        EXPECT_EQ(played.result.standard_output, original().result.standard_output);
        EXPECT_EQ(played.result.speaker_calls, original().result.speaker_calls);
        EXPECT_EQ(difference(played.end, original().end), "");
        EXPECT_EQ(played.journal, original().journal);
    }
}

// Three rewinds, one pressed twice in a row, the last from the end screen:
// the journal replays headless to the same end.
TEST(Rewind, ThreeRewindsRecordTheCourseFinallyPlayed)
{
    const std::vector<Instant> at = instants();
    const std::uint64_t level_us = (at[2].ms + 5000) * 1000;
    const std::uint64_t end_us = at[4].ms * 1000;
    const Played played = play_paced({{level_us, PlayerWall::Doing::rewind},
                                      {level_us + 50'000, PlayerWall::Doing::rewind},
                                      {level_us + 100'000, PlayerWall::Doing::pause},
                                      {end_us + 20'000'000, PlayerWall::Doing::rewind},
                                      {end_us + 20'100'000, PlayerWall::Doing::pause}});
    ASSERT_EQ(played.landings.size(), 3u);
    EXPECT_LE(played.landings[1].point.time_us + 5'000'000, played.landings[0].point.time_us);
    EXPECT_GT(played.landings[1].point.time_us + 6'000'000, played.landings[0].point.time_us);
    EXPECT_EQ(played.journal, original().journal);
    EXPECT_EQ(difference(played.end, original().end), "");

    host::RunOptions options;
    options.replay = host::Replay{"three.qvxj", std::get<host::Journal>(host::parse_journal(played.journal))};
    options.clock_s = clock_s;
    const host::RunResult replayed = host::run_headless(options, game::run_program);
    EXPECT_TRUE(replayed.main_returned) << replayed.message;
    EXPECT_EQ(replayed.speaker_calls, original().result.speaker_calls);
    EXPECT_EQ(replayed.standard_output, original().result.standard_output);
}

// A rewind in a replay goes on with the journal's keys from the point, and
// a take-over then hands the game to the player: the recording is the
// journal's course to there, then the releases of the keys it held.
TEST(Rewind, AReplayGoesOnWithItsJournalAndCanBeTakenOver)
{
    const std::uint64_t pressed_us = (instants()[2].ms + 5000) * 1000;
    const Played replayed = play_paced({{pressed_us, PlayerWall::Doing::rewind},
                                        {pressed_us + 100'000, PlayerWall::Doing::pause},
                                        {original().result.end_us + 60'000'000, PlayerWall::Doing::close}},
                                       {}, Source::replay);
    ASSERT_EQ(replayed.landings.size(), 1u);
    EXPECT_EQ(replayed.result.speaker_calls, original().result.speaker_calls);
    EXPECT_EQ(replayed.result.standard_output, original().result.standard_output);
    EXPECT_EQ(replayed.journal, original().journal);

    const Played taken = play_paced({{pressed_us, PlayerWall::Doing::rewind},
                                     {pressed_us + 100'000, PlayerWall::Doing::take_over},
                                     {pressed_us + 200'000, PlayerWall::Doing::close}},
                                    {}, Source::replay);
    ASSERT_EQ(taken.landings.size(), 1u);
    EXPECT_FALSE(taken.result.main_returned);
    EXPECT_EQ(taken.result.message, "closed");
    const host::Journal recorded = std::get<host::Journal>(host::parse_journal(taken.journal));
    const host::Journal journal = std::get<host::Journal>(host::parse_journal(original().journal));
    std::size_t before = 0;
    for (const host::JournalKeys& keys : recorded.keys) {
        if (keys.call < taken.landings[0].point.call) {
            ASSERT_LT(before, journal.keys.size());
            const std::span<const std::uint8_t> bytes = recorded.bytes_of(keys);
            const std::span<const std::uint8_t> journal_bytes = journal.bytes_of(journal.keys[before++]);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), journal_bytes.begin(), journal_bytes.end()));
        } else {
            EXPECT_TRUE(std::all_of(recorded.bytes_of(keys).begin(), recorded.bytes_of(keys).end(),
                                    [](std::uint8_t byte) { return byte >= 0x80; }))
                << "the player took over and pressed nothing, yet a key went down";
        }
    }
    EXPECT_GT(before, 0u);
}

// A save is the course to the start of the host call it was made in: played
// headless it stops there on the original's state, and loaded it lands on
// that state too, paused, with the player's keys from there.
TEST(Rewind, ASavedGameIsTheCourseToItsPointAndLoadsToItsState)
{
    const std::uint64_t saved_us = (instants()[2].ms + 700) * 1000;
    const Played saving = play_paced({{saved_us, PlayerWall::Doing::save}});
    ASSERT_EQ(saving.saves.size(), 1u);
    const host::Journal& save = saving.saves[0];
    ASSERT_TRUE(save.end.stopped);
    const auto states = original_states({save.end.call});
    ASSERT_EQ(states.size(), 1u);

    const test::TempDir folder;
    host::write_journal(folder.file("save.qvxj"), save);
    const std::string text = test::read_file(folder.file("save.qvxj"));
    ASSERT_TRUE(std::holds_alternative<host::Journal>(host::parse_journal(text))) << text;
    EXPECT_EQ(original().journal.substr(0, text.find("\nstop ")), text.substr(0, text.find("\nstop ")));

    host::RunOptions options;
    options.replay = host::Replay{"save.qvxj", save};
    options.clock_s = clock_s;
    const host::RunResult replayed = host::run_headless(options, game::run_program);
    EXPECT_EQ(replayed.exit_status, 0);
    EXPECT_EQ(replayed.message, "the game was saved at " + host::game_time_text(save.end.time_us));
    EXPECT_EQ(difference(state_now(), states[0].second), "");

    const Played loaded = play_paced(
        {{1000, PlayerWall::Doing::load}, {2000, PlayerWall::Doing::pause}, {3000, PlayerWall::Doing::close}}, save);
    ASSERT_EQ(loaded.landings.size(), 1u);
    EXPECT_EQ(loaded.landings[0].point, (host::CoursePoint{save.end.call, save.end.time_us}));
    EXPECT_EQ(difference(loaded.landings[0].state, states[0].second), "");
}

}  // namespace
