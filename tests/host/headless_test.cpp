/*
 * Runs small programs under host::run_headless and checks the simulated clock, the keys, the
 * output files and the exit status that come out. A test fills the options, passes a function or
 * lambda as the program, then compares the RunResult with what the program left in the global
 * vectors and the scratch directory. Event, dump and until times are given in milliseconds, while
 * the clock, the deliveries and end_us are in microseconds, so an event at 30 shows up as 30'000.
 * Exit status 3 marks a run that was cut before its program returned.
 */
#include "host/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/png/png_file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/host/key_events.h"
#include "tests/support/deliveries.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using test::deliveries;
using test::Delivery;
using test::press;
using test::record_deliveries;
using test::tap;

// What the test programs saw besides their deliveries, reset by the fixture.
std::vector<std::uint64_t> marks_us;  // the clock where a program marked it
std::vector<int> keys_read;

void mark()
{
    marks_us.push_back(pc::machine().now_us);
}

using test::read_file;

// Clears the vectors before each test because they are globals that outlive a run, and gives the
// test an empty directory named after it. The options start afresh too, as googletest builds a new
// fixture object for each test.
class Headless : public testing::Test {
protected:
    void SetUp() override
    {
        deliveries.clear();
        marks_us.clear();
        keys_read.clear();
        dir_ = fs::temp_directory_path() /
               ("quadrovex_host_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    host::RunOptions options;
    fs::path dir_;
};

TEST_F(Headless, DelayDeliversTheEventsInsideItAtTheirInstants)
{
    // A tap puts its press and release at one instant, so A gives 0x1E and 0x9E both at 30 ms. The
    // Up press is two bytes, 0xE0 and 0x48, and falls exactly on the end of the delay.
    options.keys = {tap(30, "A"), press(100, "Up", true), press(101, "Up", false)};
    const host::RunResult result = host::run_headless(options, [] {
        record_deliveries();
        dos::delay(100);
        mark();
        return 0;
    });
    EXPECT_EQ(result.exit_status, 0);
    // The event at the delay's end comes before the delay returns; the one
    // after it never comes.
    const std::vector<Delivery> expected{{30'000, 0x1E}, {30'000, 0x9E}, {100'000, 0xE0}, {100'000, 0x48}};
    EXPECT_EQ(deliveries, expected);
    EXPECT_EQ(marks_us, std::vector<std::uint64_t>{100'000});
    EXPECT_EQ(result.end_us, 100'000u);
}

TEST_F(Headless, KbhitDeliversWhatIsDueAtThePresentReading)
{
    options.keys = {tap(50, "B")};
    const host::RunResult result = host::run_headless(options, [] {
        // At 0 and 49 ms the tap at 50 is not yet due and kbhit() gives 0. One more millisecond
        // makes it due, and getch() then takes the waiting key without moving the clock, so the
        // mark is 50'000.
        keys_read.push_back(dos::kbhit());
        dos::delay(49);
        keys_read.push_back(dos::kbhit());
        dos::delay(1);
        keys_read.push_back(dos::kbhit());
        keys_read.push_back(dos::getch());
        mark();
        return 0;
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(keys_read, (std::vector<int>{0, 0, 1, 'b'}));
    EXPECT_EQ(marks_us, std::vector<std::uint64_t>{50'000});
}

TEST_F(Headless, GetchWaitsForTheNextEventThatEntersAKey)
{
    // Shift, its release and a prefix byte enter nothing: getch goes on to
    // the next event time. A grey arrow comes as 0, then its scan code.
    options.keys = {press(100, "LShift", true),
                    tap(150, "A"),
                    press(200, "LShift", false),
                    {300, {0xE0}},
                    tap(400, "Up"),
                    tap(900, "Q")};
    const host::RunResult result = host::run_headless(options, [] {
        // The first getch() returns a capital A at 150 ms, since Shift is down from 100 to 200.
        // The second passes the events at 200 and 300 and returns 0 at 400; the third takes the
        // scan code already waiting, so its mark is 400'000 too.
        for (int i = 0; i < 3; ++i) {
            keys_read.push_back(dos::getch());
            mark();
        }
        return 0;
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(keys_read, (std::vector<int>{'A', 0, 0x48}));
    EXPECT_EQ(marks_us, (std::vector<std::uint64_t>{150'000, 400'000, 400'000}));
}

TEST_F(Headless, InputEndingInGetchCutsTheRun)
{
    // The release at 20 ms enters no key but is still input: the second getch() moves the clock to
    // it before the run is cut, so end_us is 20'000 and not 10'000.
    options.keys = {tap(10, "A"), press(20, "A", false)};
    options.textscreens = {{host::when_end, path("end.txt")}};
    const host::RunResult result = host::run_headless(options, [] {
        keys_read.push_back(dos::getch());
        dos::cprintf("waiting");
        keys_read.push_back(dos::getch());
        return 0;
    });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_NE(result.message.find("input ended while the program waited for a key"), std::string::npos);
    EXPECT_EQ(keys_read, std::vector<int>{'a'});
    EXPECT_EQ(result.end_us, 20'000u);
    // A dump asked for at the end is written for a cut run too.
    EXPECT_EQ(read_file(path("end.txt")).substr(0, 7), "waiting");
}

TEST_F(Headless, UntilStopsTheClockAtItsInstant)
{
    options.until_ms = 100;
    // The second delay would last from 50 to 130 ms and is cut at 100. The tap at 100 is not
    // delivered: unlike the end of a delay, the until instant does not take in the events that
    // fall on it.
    options.keys = {tap(99, "A"), tap(100, "B")};
    const host::RunResult result = host::run_headless(options, [] {
        record_deliveries();
        dos::delay(50);
        dos::sound(440);
        dos::delay(80);
        dos::sound(880);
        return 0;
    });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.end_us, 100'000u);
    EXPECT_EQ(result.speaker_calls.size(), 1u);
    EXPECT_EQ(result.speaker_calls.at(0).time_us, 50'000u);
    const std::vector<Delivery> expected{{99'000, 0x1E}, {99'000, 0x9E}};
    EXPECT_EQ(deliveries, expected);
}

TEST_F(Headless, AWaitEndingAtUntilIsCutBeforeWhatFollowsIt)
{
    options.until_ms = 100;
    const host::RunResult result = host::run_headless(options, [] {
        // The delay ends exactly at until_ms; the cut comes first, so sound(500) is not reached
        // and the status is 3, not the program's 0.
        dos::delay(100);
        dos::sound(500);
        return 0;
    });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.end_us, 100'000u);
    EXPECT_TRUE(result.speaker_calls.empty());
}

TEST_F(Headless, GetchWaitingPastUntilIsCutAtUntil)
{
    options.until_ms = 500;
    options.keys = {tap(800, "A")};
    const host::RunResult result = host::run_headless(options, [] { return dos::getch(); });
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.end_us, 500'000u);
}

// Polls the keyboard `polls` times, lets a millisecond pass, polls again.
template <int polls>
int poll_twice()
{
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < polls; ++i) {
            dos::kbhit();
        }
        // This delay moves the clock, which starts the count of polls afresh: with 9'999 a round
        // the program makes 19'998 in total and still ends normally.
        dos::delay(1);
    }
    return 0;
}

TEST_F(Headless, TenThousandPollsWithTheClockStandingCutTheRun)
{
    const host::RunResult patient = host::run_headless(options, poll_twice<9'999>);
    EXPECT_EQ(patient.exit_status, 0);

    // The limit is met in the first round, before any delay, so the clock still stands at 0.
    const host::RunResult stuck = host::run_headless(options, poll_twice<10'000>);
    EXPECT_EQ(stuck.exit_status, 3);
    EXPECT_EQ(stuck.end_us, 0u);
    EXPECT_NE(stuck.message.find("10000"), std::string::npos);
}

// Waits from 0 to 100 ms and from 100 to 200 ms, printing before, between and after, so the text
// in a dump tells at which step it was taken.
int print_around_waits()
{
    dos::cprintf("one");
    dos::delay(100);
    dos::cprintf(" two");
    dos::delay(100);
    dos::cprintf(" three");
    return 0;
}

TEST_F(Headless, DumpsShowTheScreenAtTheirInstants)
{
    // 0 is the first wait; 100 is the end of that wait, taken before the
    // program goes on; 150 falls inside the second; 5000 is never reached.
    options.textscreens = {{150, path("150.txt")},
                           {0, path("0.txt")},
                           {100, path("100.txt")},
                           {host::when_end, path("end.txt")},
                           {5000, path("5000.txt")}};
    const host::RunResult result = host::run_headless(options, print_around_waits);
    ASSERT_EQ(result.exit_status, 0);
    // Takes the first row without its trailing blanks. For a blank row find_last_not_of gives
    // npos, and npos + 1 wraps to 0, so the result is empty.
    auto first_line = [](const std::string& text) {
        const std::string line = text.substr(0, text.find('\n'));
        return line.substr(0, line.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(first_line(read_file(path("0.txt"))), "one");
    EXPECT_EQ(first_line(read_file(path("100.txt"))), "one");
    EXPECT_EQ(first_line(read_file(path("150.txt"))), "one two");
    EXPECT_EQ(first_line(read_file(path("end.txt"))), "one two three");
    EXPECT_FALSE(fs::exists(path("5000.txt")));
    // A dump time past the end of the run is reported here and leaves the exit status at 0.
    EXPECT_EQ(result.unreached_outputs, std::vector<std::string>{"--textscreen 5000:" + path("5000.txt") +
                                                                 " not written: the run ended at 200 ms"});
    const std::string screen = read_file(path("end.txt"));
    EXPECT_EQ(screen.size(), 25u * 81u);  // 80 columns and a line feed, trailing blanks kept
}

TEST_F(Headless, VramDumpIsScreenMemoryThenTheDac)
{
    options.vram = {{host::when_end, path("screen.bin")}};
    options.snapshots = {{host::when_end, path("screen.png")}};
    options.write_picture = host::write_png;
    const host::RunResult result = host::run_headless(options, [] {
        pc::Registers regs;
        regs.set_ax(0x00, 0x13);
        dos::int86(0x10, regs);
        pc::video_window[321] = 7;
        // Port 0x3C8 chooses the DAC entry to write; three writes to 0x3C9 then set its red, green
        // and blue.
        dos::outportb(0x3C8, 255);
        dos::outportb(0x3C9, 10);
        dos::outportb(0x3C9, 20);
        dos::outportb(0x3C9, 30);
        return 0;
    });
    ASSERT_EQ(result.exit_status, 0);
    const std::string bytes = read_file(path("screen.bin"));
    // 320 x 200 pixels give 64'000 bytes and 256 entries of three bytes give 768. Entry 1 thus
    // starts at 64'003, and entry 255 fills the last three bytes, from 64'000 + 765.
    ASSERT_EQ(bytes.size(), 64'000u + 768u);
    EXPECT_EQ(bytes[321], 7);
    EXPECT_EQ(bytes[320], 0);
    const pc::DacEntry entry1 = pc::machine().adapter.dac[1];
    EXPECT_EQ(bytes.substr(64'003, 3), std::string({static_cast<char>(entry1.red), static_cast<char>(entry1.green),
                                                    static_cast<char>(entry1.blue)}));
    EXPECT_EQ(bytes.substr(64'000 + 765), std::string({10, 20, 30}));
    EXPECT_EQ(read_file(path("screen.png")).substr(1, 3), "PNG");
}

TEST_F(Headless, SnapshotsWithoutAPictureWriterAreRefusedBeforeTheRun)
{
    // write_picture stays unset, and the exception must come before the program is called, so ran
    // stays false.
    options.snapshots = {{host::when_end, path("screen.png")}};
    bool ran = false;
    EXPECT_THROW(host::run_headless(options,
                                    [&ran] {
                                        ran = true;
                                        return 0;
                                    }),
                 std::invalid_argument);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fs::exists(path("screen.png")));
}

TEST_F(Headless, TonesFileHasOneLinePerSpeakerCall)
{
    options.tones_path = path("tones.txt");
    options.wav_path = path("tones.wav");
    const host::RunResult result = host::run_headless(options, [] {
        dos::sound(440);
        dos::delay(10);
        dos::nosound();
        dos::sound(18);  // too low: ignored
        dos::delay(5);
        dos::sound(1000);
        dos::delay(1);
        return 0;
    });
    ASSERT_EQ(result.exit_status, 0);
    // Each line is a time in microseconds and a frequency, with 0 for nosound(). The ignored
    // sound(18) leaves no line, so the next one is at 10 + 5 ms.
    EXPECT_EQ(read_file(path("tones.txt")), "0 440\n10000 0\n15000 1000\n");
    // 16 ms at 48 kHz, mono, 16-bit, after the 44-byte header.
    EXPECT_EQ(read_file(path("tones.wav")).size(), 44u + 768u * 2u);
}

TEST_F(Headless, StandardOutputIsKeptAndEchoed)
{
    std::ostringstream echo;
    options.standard_output_echo = [&echo](std::string_view text) { echo << text; };
    const host::RunResult result = host::run_headless(options, [] {
        dos::cout << "Score = " << 12 << std::endl;
        return 0;
    });
    EXPECT_EQ(result.standard_output, "Score = 12\n");
    EXPECT_EQ(echo.str(), "Score = 12\n");
}

// An output that cannot be written, at the start, in the middle or at the
// end, stops nothing: the program runs to its end and every other output
// is written.
TEST_F(Headless, OutputsThatCannotBeWrittenAreListedAndTheOthersWritten)
{
    // The directory "missing" is never made, so the paths under it cannot be opened.
    options.record_path = path("missing/game.qvxj");
    options.vram = {{10, path("missing/vram.bin")}};
    options.textscreens = {{20, path("screen.txt")}};
    options.tones_path = path("missing/tones.txt");
    options.wav_path = path("sound.wav");
    options.stats_path = path("missing/stats.json");
    const host::RunResult result = host::run_headless(options, [] {
        dos::delay(50);
        mark();
        return 0;
    });
    EXPECT_TRUE(result.main_returned);
    EXPECT_EQ(marks_us, std::vector<std::uint64_t>{50'000});
    EXPECT_EQ(result.exit_status, 0);
    // exit_status keeps the program's own result, while final_status() becomes 1 because outputs
    // failed.
    EXPECT_EQ(result.final_status(), 1);
    const auto cannot_write = [this](const char* name) {
        return "cannot write " + path(name) + ": No such file or directory";
    };
    // The failures stand in the order they came up: the recording at the start, the memory dump at
    // 10 ms, then the tones and the statistics at the end.
    EXPECT_EQ(result.output_failures,
              (std::vector<std::string>{cannot_write("missing/game.qvxj"), cannot_write("missing/vram.bin"),
                                        cannot_write("missing/tones.txt"), cannot_write("missing/stats.json")}));
    EXPECT_EQ(read_file(path("screen.txt")).size(), 25u * 81u);
    // 50 ms at 48 kHz are 2'400 samples of two bytes each, after the 44-byte header.
    EXPECT_EQ(read_file(path("sound.wav")).size(), 44u + 2u * 2400u);
}

TEST_F(Headless, TheSameRunGivesTheSameResult)
{
    options.keys = {tap(10, "A"), tap(500, "B")};
    options.clock_s = 1234;
    auto program = [] {
        dos::randomize();
        for (int i = 0; i < 3; ++i) {
            dos::sound(100 + dos::random(1000));
            // The key's code is the length of the delay: 'a' is 97, so the first lasts from 10 to
            // 107 ms, and 'b' at 500 gives 98 more, up to 598. The third getch() finds no input
            // left, which ends the run with status 3 after three sounds.
            dos::delay(static_cast<unsigned>(dos::getch()));
        }
        return 0;
    };
    const host::RunResult first = host::run_headless(options, program);
    const host::RunResult second = host::run_headless(options, program);
    EXPECT_EQ(first.exit_status, 3);
    EXPECT_EQ(first.speaker_calls, second.speaker_calls);
    EXPECT_EQ(first.end_us, second.end_us);
}

}  // namespace
