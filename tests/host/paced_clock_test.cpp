#include "host/run/paced_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "game/quadrovex.h"
#include "host/headless/headless.h"
#include "host/media/image.h"
#include "host/run/journal.h"
#include "host/run/key_script.h"
#include "host/run/latency_histogram.h"
#include "host/run/stop_signals.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr std::uint64_t start_wall_us = 100'000'000;
constexpr host::ScanCode key_a{0x1E};

// A wall that moves only when the pacing sleeps or a test moves it, with the
// player's doings scheduled on it.
class FakeWall final : public host::Wall {
public:
    struct Doing {
        std::uint64_t at_us = 0;  // wall instant
        enum class Kind { key, pause, close, hang_up, resize } kind = Kind::key;
        bool make = false;
    };

    std::uint64_t now = start_wall_us;
    std::uint64_t oversleep_once_us = 0;  // the next sleep ends this much late (a page in the background)
    std::uint64_t present_cost_us = 0;    // how long each present takes
    bool shows_only_changes = false;      // a present of the frame shown already shows nothing
    int frames_drawn = 0;                 // the program's picture, as far as the fake knows
    int frame_shown = -1;
    std::vector<Doing> doings;  // by wall instant
    std::vector<std::uint64_t> presents_at_us;
    std::vector<bool> pauses;
    int silenced = 0;
    std::uint64_t last_known_us = 0;
    bool sound_off_the_wall = false;  // a feed's wall instant was not the wall's own (the fake starts at virtual 0)
    bool wakes_in_whole_ms = false;   // a sleep of a millisecond or more wakes at its last whole millisecond
    std::uint64_t tolerance_us = 0;
    bool keeps_final_screen = false;
    std::function<void()> on_program_ended;  // as main has returned, before the final screen

    std::uint64_t now_us() override { return now; }
    bool shows_final_screen() const override { return keeps_final_screen; }
    void program_ended() override
    {
        if (on_program_ended) {
            on_program_ended();
        }
    }
    std::uint64_t wait_tolerance_us() const override { return tolerance_us; }
    int sleeps() const { return sleeps_; }

    void sleep_until(std::uint64_t wall_us) override
    {
        if (++sleeps_ > 1'000'000) {
            throw std::runtime_error("the pacing sleeps without end");
        }
        // Wakes early when the player does something.
        if (next_ < doings.size() && doings[next_].at_us > now) {
            wall_us = std::min(wall_us, doings[next_].at_us);
        }
        if (wakes_in_whole_ms && wall_us >= now + 1000) {
            wall_us = now + (wall_us - now) / 1000 * 1000;
        }
        now = std::max(now, wall_us) + oversleep_once_us;
        oversleep_once_us = 0;
    }

    void pump_events(host::PacedHost& host) override
    {
        for (; next_ < doings.size() && doings[next_].at_us <= now; ++next_) {
            const Doing& doing = doings[next_];
            switch (doing.kind) {
                case Doing::Kind::key:
                    host.player_key(key_a, doing.make);
                    break;
                case Doing::Kind::pause:
                    host.pause_pressed();
                    break;
                case Doing::Kind::close:
                    host.close("the fake wall was closed");
                    break;
                case Doing::Kind::hang_up:
                    std::raise(SIGHUP);
                    break;
                case Doing::Kind::resize:
                    host.needs_present();
                    break;
            }
        }
    }

    std::optional<std::uint64_t> present() override
    {
        if (shows_only_changes && frames_drawn == frame_shown) {
            return std::nullopt;
        }
        frame_shown = frames_drawn;
        presents_at_us.push_back(now);
        now += present_cost_us;
        return present_cost_us;
    }
    void feed_audio(std::uint64_t known_us, std::uint64_t wall_virtual_us) override
    {
        last_known_us = known_us;
        sound_off_the_wall = sound_off_the_wall || wall_virtual_us != now - start_wall_us;
    }
    void silence() override { ++silenced; }
    void pause_changed(bool paused) override { pauses.push_back(paused); }

private:
    std::size_t next_ = 0;
    int sleeps_ = 0;
};

FakeWall* wall = nullptr;

// Where the program stood: its clock and the wall, at a mark.
struct Mark {
    std::uint64_t virtual_us;
    std::uint64_t wall_us;  // since the start
};
std::vector<Mark> marks;
// Key bytes as the program's keyboard routine saw them, with the clock.
std::vector<std::pair<std::uint64_t, std::uint8_t>> bytes_seen;
pc::interrupt_routine bios_routine = nullptr;

void mark()
{
    marks.push_back({pc::machine().now_us, wall->now - start_wall_us});
}

// A program that never ends by itself: a mark every 10 ms.
int mark_every_10_ms()
{
    for (;;) {
        dos::delay(10);
        mark();
    }
}

void watch_keys()
{
    bios_routine = dos::getvect(pc::keyboard_vector);
    dos::setvect(pc::keyboard_vector, [] {
        bytes_seen.push_back({pc::machine().now_us, dos::inportb(0x60)});
        bios_routine();
    });
}

class PacedClock : public testing::Test {
protected:
    void SetUp() override
    {
        wall = &fake;
        marks.clear();
        bytes_seen.clear();
        options.until_ms = host::when_end;
    }

    host::RunResult run(const host::Program& program)
    {
        host::Run run(options);
        host::PacedHost host(run, fake);
        return host::run_program(run, host, program);
    }

    FakeWall fake;
    host::RunOptions options;
};

TEST_F(PacedClock, WaitsTakeTheirTimeOnTheWallAndTheClockNeverLeadsIt)
{
    const host::RunResult result = run([] {
        for (int i = 0; i < 10; ++i) {
            dos::delay(100);
            mark();
        }
        // Status-port reads move the clock a microsecond each: within the
        // lead allowance they need no sleep.
        const std::uint64_t wall_before_us = wall->now;
        for (int i = 0; i < 900; ++i) {
            dos::inportb(0x3DA);
        }
        mark();
        return wall->now == wall_before_us ? 0 : 1;
    });
    EXPECT_EQ(result.exit_status, 0);
    ASSERT_EQ(marks.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(marks[i].virtual_us, (i + 1) * 100'000);
        EXPECT_EQ(marks[i].wall_us, (i + 1) * 100'000);
    }
    EXPECT_EQ(marks[10].virtual_us, 1'000'900u);
    EXPECT_EQ(marks[10].wall_us, 1'000'000u);
}

// A wall whose sleeps wake only in whole milliseconds, the waits' ends
// 0.7 ms past one: with a tolerance each wait takes one sleep and ends at
// most that much before its instant; without, waits land on their instants.
TEST_F(PacedClock, AWallThatWakesInWholeMillisecondsEndsEachWaitInOneSleepWithinItsTolerance)
{
    constexpr int waits = 10;
    constexpr std::uint64_t offset_us = 700;
    for (const std::uint64_t tolerance_us : {std::uint64_t{0}, std::uint64_t{1000}}) {
        SCOPED_TRACE(tolerance_us);
        SetUp();
        fake = FakeWall{};
        fake.wakes_in_whole_ms = true;
        fake.tolerance_us = tolerance_us;
        fake.shows_only_changes = true;  // and the picture never changes: no present, no sleep for one
        fake.frame_shown = 0;
        static std::vector<int> sleeps_before;  // before each wait, and after the last
        sleeps_before.clear();
        run([] {
            for (std::uint64_t read = 0; read < offset_us; ++read) {
                dos::inportb(0x3DA);  // within the lead allowance: no sleep
            }
            for (int i = 0; i < waits; ++i) {
                sleeps_before.push_back(wall->sleeps());
                dos::delay(10);
                mark();
            }
            sleeps_before.push_back(wall->sleeps());
            return 0;
        });
        ASSERT_EQ(marks.size(), static_cast<std::size_t>(waits));
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].virtual_us, offset_us + (i + 1) * 10'000);
            EXPECT_LE(marks[i].wall_us, marks[i].virtual_us);
            EXPECT_LE(marks[i].virtual_us - marks[i].wall_us, tolerance_us);
        }
        if (tolerance_us != 0) {
            for (std::size_t i = 1; i < sleeps_before.size(); ++i) {
                EXPECT_EQ(sleeps_before[i] - sleeps_before[i - 1], 1) << "wait " << i;
            }
        }
    }
}

struct Stall {
    std::string name;
    std::uint64_t work_us;       // the wall moves this far while the program works (or, below, sleeps late)
    bool in_a_sleep;             // late out of a sleep, as a page in the background
    std::uint64_t next_wait_us;  // how long the 100 ms wait after it takes on the wall
};

void PrintTo(const Stall& stall, std::ostream* out)
{
    *out << stall.name;
}

class PacedClockStalls : public PacedClock, public testing::WithParamInterface<Stall> {};

TEST_P(PacedClockStalls, ShortOnesAreCaughtUpLongOnesAreLeftBehind)
{
    const Stall& stall = GetParam();
    const host::RunResult result = run([&stall] {
        dos::delay(10);
        if (stall.in_a_sleep) {
            wall->oversleep_once_us = stall.work_us;
            dos::delay(10);
        } else {
            dos::delay(10);
            wall->now += stall.work_us;
        }
        mark();
        dos::delay(100);
        mark();
        dos::delay(100);
        mark();
        return 0;
    });
    ASSERT_EQ(result.exit_status, 0);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].wall_us - marks[0].wall_us, stall.next_wait_us);
    EXPECT_EQ(marks[2].wall_us - marks[1].wall_us, 100'000u) << "the wait after the catching up";
    EXPECT_EQ(marks[2].virtual_us, 220'000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PacedClockStalls,
                         testing::Values(Stall{"short_work", 60'000, false, 40'000},
                                         Stall{"at_the_limit", 100'000, false, 0},
                                         Stall{"long_work", 100'001, false, 100'000},
                                         Stall{"a_page_in_the_background", 30'000'000, true, 100'000},
                                         Stall{"a_wall_far_ahead", 3'600'000'000, false, 100'000}),
                         [](const testing::TestParamInfo<Stall>& info) { return info.param.name; });

TEST_F(PacedClock, AWallThatStepsBackCountsAsStandingStill)
{
    std::vector<std::uint64_t> readings;
    const host::RunResult result = run([&readings] {
        dos::delay(50);
        wall->now -= 10'000'000;
        readings.push_back(wall->now);
        dos::delay(100);
        readings.push_back(wall->now);
        wall->now = 0;
        dos::delay(100);
        readings.push_back(wall->now);
        return 0;
    });
    ASSERT_EQ(result.exit_status, 0);
    ASSERT_EQ(readings.size(), 3u);
    // Each wait took its time from where the wall's reading then stood.
    EXPECT_EQ(readings[1] - readings[0], 100'000u);
    EXPECT_EQ(readings[2], 100'000u);
    EXPECT_EQ(result.end_us, 250'000u);
}

TEST_F(PacedClock, PauseHoldsTheProgramInItsWaitAndReleasesHeldKeysWhenItGoesOn)
{
    using Kind = FakeWall::Doing::Kind;
    fake.doings = {{start_wall_us + 20'000, Kind::key, true},       // A down, seen by the program
                   {start_wall_us + 50'000, Kind::pause, false},    // paused at 50 ms
                   {start_wall_us + 60'000, Kind::key, false},      // A up while paused
                   {start_wall_us + 70'000, Kind::key, true},       // dropped
                   {start_wall_us + 550'000, Kind::pause, false}};  // goes on after 500 ms
    const host::RunResult result = run([] {
        watch_keys();
        dos::delay(100);
        mark();
        return 0;
    });
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(fake.pauses, (std::vector<bool>{true, false}));
    // The virtual clock stood through the pause; the wait ended 500 ms late
    // on the wall.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].virtual_us, 100'000u);
    EXPECT_EQ(marks[0].wall_us, 600'000u);
    // A's release came when the game went on, at the instant it stopped.
    const std::vector<std::pair<std::uint64_t, std::uint8_t>> expected = {{20'000, 0x1E}, {50'000, 0x9E}};
    EXPECT_EQ(bytes_seen, expected);
    // The pause left no trace in the game: the pacing leaves it out, and
    // reports it on its own.
    EXPECT_DOUBLE_EQ(result.stats.paused_s, 0.5);
    EXPECT_DOUBLE_EQ(result.stats.wall_s, 0.1);
    EXPECT_DOUBLE_EQ(result.stats.virtual_s, 0.1);
}

TEST_F(PacedClock, GetchWaitsForTheScriptedKeyAtItsInstantOrTheFirstTypedOne)
{
    options.keys = {{400, {0x1E, 0x9E}}};
    fake.doings = {{start_wall_us + 250'000, FakeWall::Doing::Kind::key, false},  // a release enters nothing
                   {start_wall_us + 300'000, FakeWall::Doing::Kind::key, true}};
    const host::RunResult result = run([] {
        const int typed = dos::getch();
        mark();
        const int scripted = dos::getch();
        mark();
        return typed == 'a' && scripted == 'a' ? 0 : 1;
    });
    ASSERT_EQ(result.exit_status, 0);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].virtual_us, 300'000u);
    EXPECT_EQ(marks[0].wall_us, 300'000u);
    EXPECT_EQ(marks[1].virtual_us, 400'000u);
    EXPECT_EQ(marks[1].wall_us, 400'000u);
}

TEST_F(PacedClock, UntilCutsTheWaitThatWouldReachIt)
{
    options.until_ms = 250;
    const host::RunResult result = run([] {
        for (;;) {
            dos::delay(100);
        }
        return 0;
    });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.message, "the run reached --until at 250 ms");
    EXPECT_EQ(result.end_us, 250'000u);
    EXPECT_EQ(fake.now - start_wall_us, 250'000u);
    EXPECT_EQ(fake.silenced, 1);
}

// A getch that no key ends follows the wall to the cut, and the cut is
// there: the wall it slept through is no stall of the program's.
TEST_F(PacedClock, UntilCutsAWaitForAKeyAtItsInstant)
{
    options.until_ms = 250;
    const host::RunResult result = run([] {
        dos::getch();
        return 0;
    });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.end_us, 250'000u);
    EXPECT_EQ(fake.now - start_wall_us, 250'000u);
    EXPECT_DOUBLE_EQ(result.stats.wall_s, 0.25);
}

// A wait that ends exactly at --until is the one cut, as headless cuts it:
// the game started at 0 ms waits out its first frame until 4455 ms, and
// cut there ends on the screen and the tones the headless run ends on (a
// cut a millisecond later shows the next frame).
TEST_F(PacedClock, UntilAtTheEndOfAWaitEndsWhereHeadlessEnds)
{
    options.keys = host::parse_key_script("0 tap Space\n").events;
    const auto cut_at = [this](std::uint64_t until_ms, bool paced) {
        options.until_ms = until_ms;
        const host::RunResult result = paced ? run(game::run_program) : host::run_headless(options, game::run_program);
        EXPECT_EQ(result.exit_status, 3) << result.message;
        EXPECT_EQ(result.end_us, until_ms * 1000);
        return std::make_pair(host::render_screen(pc::machine()).rgb, result.speaker_calls);
    };
    const auto headless = cut_at(4455, false);
    ASSERT_NE(cut_at(4456, false).first, headless.first) << "no wait of the game ends at 4455 ms";
    const auto paced = cut_at(4455, true);
    EXPECT_TRUE(paced.first == headless.first) << "the paced run ends on another screen";
    EXPECT_EQ(paced.second, headless.second);
}

TEST_F(PacedClock, PresentsAtMostSeventyASecondAndOnceInAWait)
{
    ASSERT_EQ(run([] {
                  for (int i = 0; i < 200; ++i) {
                      dos::delay(1);
                  }
                  return 0;
              }).exit_status,
              0);
    const std::vector<std::uint64_t> presents = fake.presents_at_us;
    EXPECT_GE(presents.size(), 10u);
    for (std::size_t i = 1; i < presents.size(); ++i) {
        EXPECT_GE(presents[i] - presents[i - 1], host::PresentLimit::interval_us) << "present " << i;
    }

    fake.presents_at_us.clear();
    ASSERT_EQ(run([] {
                  dos::delay(1000);
                  return 0;
              }).exit_status,
              0);
    EXPECT_EQ(fake.presents_at_us.size(), 1u) << "the picture cannot change inside a wait";
    EXPECT_EQ(fake.last_known_us, 1'000'000u) << "the sound fed up to the end of the wait";
}

// A game's frame: wait for the retrace (the picture unchanged), draw, then
// wait out the frame. Each frame is shown as the program starts waiting
// after drawing it, not an interval after the retrace's look at the screen.
TEST_F(PacedClock, AnUnchangedPictureDoesNotHoldBackTheNextPresent)
{
    fake.shows_only_changes = true;
    ASSERT_EQ(run([] {
                  dos::delay(50);
                  for (int i = 0; i < 20; ++i) {
                      dos::delay(1);
                      ++wall->frames_drawn;
                      mark();
                      dos::delay(49);
                  }
                  return 0;
              }).exit_status,
              0);
    ASSERT_EQ(marks.size(), 20u);
    ASSERT_EQ(fake.presents_at_us.size(), 21u);  // the first, of the screen before the loop
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(fake.presents_at_us[i + 1] - start_wall_us, marks[i].wall_us) << "frame " << i;
    }
}

struct PresentCost {
    std::string name;
    std::uint64_t cost_us;
    std::uint64_t late_after_learning_us;  // how late each present after the first ends
};

void PrintTo(const PresentCost& cost, std::ostream* out)
{
    *out << cost.name;
}

class PacedClockPresents : public PacedClock, public testing::WithParamInterface<PresentCost> {};

TEST_P(PacedClockPresents, StartedAheadByTheirCostTheyEndAtTheirInstants)
{
    const PresentCost& cost = GetParam();
    fake.present_cost_us = cost.cost_us;
    constexpr int frames = 40;
    constexpr std::uint64_t frame_us = 50'000;
    host::Run run(options);
    host::PacedHost host(run, fake);
    ASSERT_EQ(host::run_program(run, host,
                                [] {
                                    for (int i = 0; i < frames; ++i) {
                                        dos::delay(frame_us / 1000);
                                    }
                                    return 0;
                                })
                  .exit_status,
              0);
    // Frame i is drawn at virtual i x 50 ms, and presented as its wait begins.
    const std::vector<std::uint64_t>& presents = fake.presents_at_us;
    ASSERT_EQ(presents.size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(presents[0] + cost.cost_us - start_wall_us, cost.cost_us) << "nothing learnt before the first";
    for (std::size_t i = 1; i < presents.size(); ++i) {
        const std::uint64_t ended_us = presents[i] + cost.cost_us - start_wall_us;
        EXPECT_EQ(ended_us, i * frame_us + cost.late_after_learning_us) << "present " << i;
    }
    EXPECT_FALSE(fake.sound_off_the_wall) << "the sound keeps the wall's own time";
    const host::PresentFigures& figures = host.present_figures();
    EXPECT_EQ(figures.count, presents.size());
    EXPECT_DOUBLE_EQ(figures.lead_ms, static_cast<double>(cost.cost_us - cost.late_after_learning_us) / 1000.0);
    EXPECT_DOUBLE_EQ(*figures.lateness_max_ms, static_cast<double>(cost.cost_us) / 1000.0);
    EXPECT_LE(*figures.lateness.percentile_ms(0.5), static_cast<double>(cost.late_after_learning_us) / 1000.0 + 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PacedClockPresents,
                         testing::Values(PresentCost{"free", 0, 0}, PresentCost{"under_a_millisecond", 700, 0},
                                         PresentCost{"four_milliseconds", 4000, 0},
                                         PresentCost{"beyond_the_longest_lead", 20'000, 12'000}),
                         [](const testing::TestParamInfo<PresentCost>& info) { return info.param.name; });

TEST_F(PacedClock, AClosedFrontEndStopsTheProgramAtItsNextHostCall)
{
    fake.doings = {{start_wall_us + 30'000, FakeWall::Doing::Kind::close, false}};
    const host::RunResult result = run(mark_every_10_ms);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.main_returned);
    EXPECT_EQ(result.message, "the fake wall was closed");
    EXPECT_EQ(marks.size(), 2u);
    EXPECT_EQ(fake.silenced, 1);
}

// A stop signal is a close, even while the program stands paused.
TEST_F(PacedClock, AStopSignalStopsTheProgramAtItsNextLookAtTheEvents)
{
    using Kind = FakeWall::Doing::Kind;
    fake.doings = {{start_wall_us + 30'000, Kind::pause, false}, {start_wall_us + 530'000, Kind::hang_up, false}};
    const host::StopSignals stop_signals;
    const host::RunResult result = run(mark_every_10_ms);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.main_returned);
    EXPECT_EQ(result.message, "SIGHUP stopped the run at 30 ms");
    EXPECT_EQ(fake.now - start_wall_us, 530'000u);
    EXPECT_EQ(fake.pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(fake.silenced, 1);
}

// A window or page replay of a journal whose stop no run reaches, the
// program polling at one reading, ends once --until's span of the host's
// own time has passed, as headless.
TEST_F(PacedClock, AReplayStandingStillForItsUntilOnTheHostsClockLeavesTheCourse)
{
    const std::string text = "QVXJ 1\nclock 0\nstop 18446744073709551615 0 3 x\n";
    auto parsed = host::parse_journal(text + "crc32 " + host::checksum_text(host::crc32(text)) + "\n");
    ASSERT_TRUE(std::holds_alternative<host::Journal>(parsed));
    options.replay = host::Replay{"lies.qvxj", std::get<host::Journal>(parsed)};
    options.until_ms = 200;
    const host::RunResult result = run([] {
        for (;;) {
            dos::kbhit();
        }
        return 0;
    });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_NE(result.message.find("lies.qvxj:3: the replay has left the course of the recording: the clock stood at "
                                  "0 us for 200 ms of the host's time"),
              std::string::npos)
        << result.message;
}

// A present of the final screen (the window resized there, seconds after
// the end) is not one of the run's: it is neither counted nor late.
TEST_F(PacedClock, PresentsOfTheFinalScreenAreNotTheRunsOwn)
{
    using Kind = FakeWall::Doing::Kind;
    fake.doings = {{start_wall_us + 5'000'000, Kind::resize, false}, {start_wall_us + 6'000'000, Kind::key, true}};
    fake.keeps_final_screen = true;
    host::Run run(options);
    host::PacedHost host(run, fake);
    host::PresentFigures during;
    std::size_t presents_during = 0;
    fake.on_program_ended = [&] {
        during = host.present_figures();
        presents_during = fake.presents_at_us.size();
    };
    ASSERT_TRUE(host::run_program(run, host, [] {
                    dos::delay(100);
                    return 0;
                }).main_returned);
    ASSERT_GT(fake.presents_at_us.size(), presents_during) << "the resized final screen was never presented";
    EXPECT_EQ(host.present_figures().count, during.count);
    EXPECT_EQ(host.present_figures().lateness_max_ms, during.lateness_max_ms);
    EXPECT_EQ(host.present_figures().lateness.total, during.lateness.total);
}

TEST_F(PacedClock, TheFinalScreenStaysUntilTheScriptsNextKeyOrATypedOne)
{
    options.keys = {{100, {0x1E, 0x9E}}};
    fake.keeps_final_screen = true;
    {
        host::Run run(options);
        host::PacedHost host(run, fake);
        ASSERT_TRUE(host::run_program(run, host, [] { return 0; }).main_returned);
        EXPECT_EQ(fake.now - start_wall_us, 100'000u);
    }
    options.keys.clear();
    fake.doings = {{fake.now + 30'000, FakeWall::Doing::Kind::key, false},
                   {fake.now + 70'000, FakeWall::Doing::Kind::key, true}};
    const std::uint64_t ended_us = fake.now;
    host::Run run(options);
    host::PacedHost host(run, fake);
    ASSERT_TRUE(host::run_program(run, host, [] { return 0; }).main_returned);
    EXPECT_EQ(fake.now - ended_us, 70'000u);
}

}  // namespace

// A percentile is the bin where the count reaches the fraction of all,
// rounded up to a whole count: 0.07 of 100 is a little over 7 in doubles,
// and so the eighth; 0.29 of 100 a little under 29, the 29th.
TEST(LatencyHistogram, PercentileIsTheBinOfTheCountRoundedUp)
{
    host::LatencyHistogram latencies;
    for (int i = 0; i < 100; ++i) {
        latencies.add(i * host::LatencyHistogram::bin_us);
    }
    const struct {
        double fraction;
        double ms;
    } cases[] = {{0.0, 0.1}, {0.07, 0.8}, {0.29, 2.9}, {0.5, 5.0}, {0.505, 5.1}, {1.0, 10.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(*latencies.percentile_ms(c.fraction), c.ms) << c.fraction;
    }
    EXPECT_FALSE(host::LatencyHistogram{}.percentile_ms(0.5).has_value());
}
