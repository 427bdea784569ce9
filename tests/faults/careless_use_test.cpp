// The command line used carelessly or with ill intent: outputs that name
// the run's inputs or each other, a temporary name taken already, closed or
// broken standard output, inputs that never end, hostile bytes in a
// journal, a settings file that is not a file, memory running out. Nothing
// the user had is lost, nothing hangs, and every refusal says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/run/journal.h"
#include "tests/faults/process.h"
#include "tests/support/files.h"

namespace {

using faults::file_names;
using faults::Finished;
using faults::Launch;
using faults::quick_game;
using test::TempDir;

std::vector<std::string> headless(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--headless", "--clock", "0"});
    return arguments;
}

struct Clash {
    const char* label;
    std::vector<std::string> arguments;
    const char* message;  // on standard error
};

void PrintTo(const Clash& clash, std::ostream* out)
{
    *out << clash.label;
}

class OutputThatClashes : public ::testing::TestWithParam<Clash> {};

// keys.txt is the script, game.qvxj a journal; link.txt a symbolic link
// and hard.txt a hard link to the script.
TEST_P(OutputThatClashes, IsRefusedBeforeAnythingRuns)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    std::filesystem::create_symlink("keys.txt", dir / "link.txt");
    std::filesystem::create_hard_link(dir / "keys.txt", dir / "hard.txt");
    const Finished recorded =
        faults::run(faults::launch_in(dir.path(), headless({"--keys", "keys.txt", "--record", "game.qvxj"})));
    ASSERT_EQ(recorded.end.exit_status, 0) << recorded.standard_error;
    const std::string journal = test::read_file(dir / "game.qvxj");
    std::vector<std::string> before = file_names(dir.path());

    const Finished run = faults::run(faults::launch_in(dir.path(), GetParam().arguments));

    EXPECT_EQ(run.end.exit_status, 2) << run.standard_error;
    EXPECT_EQ(run.standard_error, std::string("quadrovex: ") + GetParam().message + "\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(test::read_file(dir / "keys.txt"), quick_game);
    EXPECT_EQ(test::read_file(dir / "game.qvxj"), journal);
    EXPECT_EQ(file_names(dir.path()), before) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputThatClashes,
    ::testing::Values(
        Clash{"tones_over_the_script", headless({"--keys", "keys.txt", "--tones", "./keys.txt"}),
              "--tones ./keys.txt would overwrite the file --keys reads"},
        Clash{"wav_over_a_symbolic_link_to_it", headless({"--keys", "keys.txt", "--wav", "link.txt"}),
              "--wav link.txt would overwrite the file --keys reads"},
        Clash{"snapshot_over_a_hard_link_to_it", headless({"--keys", "link.txt", "--snapshot", "end:hard.txt"}),
              "--snapshot hard.txt would overwrite the file --keys reads"},
        Clash{"record_over_the_replay",
              {"--headless", "--replay", "game.qvxj", "--record", "./game.qvxj"},
              "--record ./game.qvxj would overwrite the file --replay reads"},
        Clash{"record_and_wav_on_one_new_file", headless({"--keys", "keys.txt", "--record", "r", "--wav", "./r"}),
              "--wav ./r and --record r name the same file"},
        Clash{"video_and_wav_on_one_new_file", headless({"--keys", "keys.txt", "--video", "v.mkv", "--wav", "./v.mkv"}),
              "--wav ./v.mkv and --video v.mkv name the same file"},
        Clash{"wav_over_the_standard_error", headless({"--keys", "keys.txt", "--wav", "./stderr.txt"}),
              "--wav ./stderr.txt names the file the standard error goes to"},
        Clash{"two_dumps_on_one_new_file",
              headless({"--keys", "keys.txt", "--vram", "100:new.bin", "--textscreen", "end:new.bin"}),
              "--vram new.bin and --textscreen new.bin name the same file"}),
    [](const auto& info) { return std::string(info.param.label); });

// In the window the settings file is an input too.
TEST(CarelessUse, AnOutputOverTheSettingsFileIsRefused)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    std::filesystem::create_directories(dir / "config" / "quadrovex");
    test::write_file(dir / "config" / "quadrovex" / "settings.ini", "volume = 20\n");
    Launch launch = faults::launch_in(dir.path(), {"--keys", "keys.txt", "--tones", "config/quadrovex/settings.ini"});
    launch.set_environment = {"XDG_CONFIG_HOME=" + (dir / "config").string()};
    const Finished run = faults::run(launch);
    EXPECT_EQ(run.end.exit_status, 2) << run.standard_error;
    EXPECT_NE(run.standard_error.find("--tones config/quadrovex/settings.ini would overwrite the file the window's "
                                      "settings file reads"),
              std::string::npos)
        << run.standard_error;
    EXPECT_EQ(test::read_file(dir / "config" / "quadrovex" / "settings.ini"), "volume = 20\n");
}

// The old way of writing beside a file (its name + ".tmp", opened with
// truncation) wiped a file of the user's of that name and followed a link
// planted there. Every output takes a fresh name of its own.
TEST(CarelessUse, FilesUnderTheOldTemporaryNamesAreLeftAlone)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    test::write_file(dir / "tones.txt.tmp", "the user's own\n");
    test::write_file(dir / "game.qvxj.tmp", "the user's own journal notes\n");
    std::filesystem::create_directory(dir / "elsewhere");
    test::write_file(dir / "elsewhere" / "victim", "not to be written\n");
    std::filesystem::create_symlink("elsewhere/victim", dir / "shot.png.tmp");

    const Finished run =
        faults::run(faults::launch_in(dir.path(), headless({"--keys", "keys.txt", "--tones", "tones.txt", "--snapshot",
                                                            "end:shot.png", "--record", "game.qvxj"})));

    EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
    EXPECT_EQ(test::read_file(dir / "tones.txt.tmp"), "the user's own\n");
    EXPECT_EQ(test::read_file(dir / "game.qvxj.tmp"), "the user's own journal notes\n");
    EXPECT_EQ(test::read_file(dir / "elsewhere" / "victim"), "not to be written\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "shot.png.tmp"));
    EXPECT_FALSE(test::read_file(dir / "tones.txt").empty());
    EXPECT_FALSE(test::read_file(dir / "shot.png").empty());
    EXPECT_EQ(file_names(dir.path()),
              (std::vector<std::string>{"elsewhere", "game.qvxj", "game.qvxj.tmp", "keys.txt", "shot.png",
                                        "shot.png.tmp", "stderr.txt", "stdout.txt", "tones.txt", "tones.txt.tmp"}))
        << "a temporary file was left";
}

TEST(CarelessUse, AnOutputThatExistedKeepsItsPermissions)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    test::write_file(dir / "tones.txt", "older\n");
    std::filesystem::permissions(dir / "tones.txt",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const Finished run =
        faults::run(faults::launch_in(dir.path(), headless({"--keys", "keys.txt", "--tones", "tones.txt"})));
    EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
    struct stat status {};
    ASSERT_EQ(::stat((dir / "tones.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_NE(test::read_file(dir / "tones.txt"), "older\n");
}

// Two runs writing one path at the same time: both succeed, and the file
// is the whole of one of them, never a mixture or a truncated one.
TEST(CarelessUse, TwoRunsWritingOnePathEachLeaveAWholeFile)
{
    const TempDir dir;
    // Minutes of virtual time waiting on the story screen: WAVs of tens of
    // megabytes, long enough to write that the two runs overlap.
    test::write_file(dir / "keys.txt", "200000 tap Space\n");
    const auto game = [&](const std::string& until_ms, const std::string& wav) {
        return headless({"--keys", "keys.txt", "--until", until_ms, "--wav", wav, "--record", wav + ".qvxj"});
    };
    ASSERT_EQ(faults::run(faults::launch_in(dir.path(), game("210000", "first.wav"))).end.exit_status, 3);
    ASSERT_EQ(faults::run(faults::launch_in(dir.path(), game("230000", "second.wav"))).end.exit_status, 3);
    const std::string first = test::read_file(dir / "first.wav");
    const std::string second = test::read_file(dir / "second.wav");
    ASSERT_NE(first, second);

    for (int round = 0; round < 3; ++round) {
        Launch one = faults::launch_in(dir.path(), game("210000", "same.wav"));
        Launch other = one;
        other.arguments = game("230000", "same.wav");
        one.standard_output = "one.txt";
        other.standard_output = "other.txt";
        faults::Process a(one);
        faults::Process b(other);
        const std::optional<faults::Ended> a_end = a.wait_for(std::chrono::minutes(2));
        const std::optional<faults::Ended> b_end = b.wait_for(std::chrono::minutes(2));
        ASSERT_TRUE(a_end && b_end);
        EXPECT_EQ(a_end->exit_status, 3);
        EXPECT_EQ(b_end->exit_status, 3);
        const std::string same = test::read_file(dir / "same.wav");
        EXPECT_TRUE(same == first || same == second) << "a WAV of " << same.size() << " bytes is neither run's";
        const std::string journal = test::read_file(dir / "same.wav.qvxj");
        EXPECT_TRUE(journal == test::read_file(dir / "first.wav.qvxj") ||
                    journal == test::read_file(dir / "second.wav.qvxj"));
    }
    for (const std::string& name : file_names(dir.path())) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name << " was left";
    }
}

// A closed standard output (">&-"): the first file the run opens must not
// take its descriptor, or the report line would land in it.
TEST(CarelessUse, AClosedStandardOutputTakesNoFile)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    Launch launch =
        faults::launch_in(dir.path(), headless({"--keys", "keys.txt", "--record", "game.qvxj", "--tones", "t.txt"}));
    launch.output = Launch::Output::closed;
    const Finished run = faults::run(launch);
    EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
    EXPECT_EQ(test::read_file(dir / "game.qvxj").find("Score"), std::string::npos);
    const Finished replay =
        faults::run(faults::launch_in(dir.path(), {"--headless", "--replay", "game.qvxj", "--tones", "again.txt"}));
    EXPECT_EQ(replay.end.exit_status, 0) << replay.standard_error;
    EXPECT_EQ(replay.standard_output, "Score = [ 0 ], Your Damage = [ 0 ]\n");
    EXPECT_EQ(test::read_file(dir / "again.txt"), test::read_file(dir / "t.txt"));
}

// Standard output into a pipe nobody reads ("| true"): a write error,
// status 1, and still every file written whole, those of the run's middle
// among them.
TEST(CarelessUse, AStandardOutputWithoutReaderIsAWriteError)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    Launch launch = faults::launch_in(
        dir.path(), headless({"--keys", "keys.txt", "--record", "game.qvxj", "--tones", "t.txt", "--wav", "s.wav",
                              "--textscreen", "150:middle.txt", "--snapshot", "end:end.png"}));
    launch.output = Launch::Output::broken_pipe;
    const Finished run = faults::run(launch);
    EXPECT_EQ(run.end.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.end.exit_status, 1);
    EXPECT_EQ(run.standard_error, "quadrovex: cannot write the standard output: Broken pipe\n");
    for (const char* name : {"t.txt", "s.wav", "middle.txt", "end.png"}) {
        EXPECT_FALSE(test::read_file(dir / name).empty()) << name;
    }
    const Finished replay = faults::run(faults::launch_in(dir.path(), {"--headless", "--replay", "game.qvxj"}));
    EXPECT_EQ(replay.end.exit_status, 0) << replay.standard_error;
}

// Inputs without end: refused at the first line that breaks a limit, at
// the cost of reading that far.
TEST(CarelessUse, EndlessInputsAreRefusedAtOnce)
{
    const TempDir dir;
    for (const char* option : {"--keys", "--replay"}) {
        const Finished run = faults::run(faults::launch_in(dir.path(), {"--headless", option, "/dev/zero"}));
        EXPECT_EQ(run.end.exit_status, 2) << option;
        EXPECT_EQ(run.standard_error, "/dev/zero:1: the line is longer than 4096 bytes\n") << option;
    }
}

// What a journal holds reaches the terminal escaped: a damaged field, and
// the message of a recorded stop that the replay repeats.
TEST(CarelessUse, JournalBytesReachTheTerminalEscaped)
{
    const TempDir dir;
    const auto journal = [](const std::string& records) {
        const std::string text = "QVXJ 1\nclock 0\n" + records;
        return text + "crc32 " + host::checksum_text(host::crc32(text)) + "\n";
    };
    test::write_file(dir / "field.qvxj", journal("key 1 0 \x1b[2J\nexit 2 0 0\n"));
    // C0, DEL, C1 (U+009B, a terminal's one-byte CSI) and a stray byte.
    test::write_file(dir / "stop.qvxj", journal("stop 1 0 3 \x1b]0;owned\x07 \x7f \xc2\x9b"
                                                "2J \xff end\n"));

    const Finished field = faults::run(faults::launch_in(dir.path(), {"--headless", "--replay", "field.qvxj"}));
    EXPECT_EQ(field.end.exit_status, 2);
    EXPECT_EQ(field.standard_error, "field.qvxj:3: '\\x1b[2J' is not a byte (two hex digits, 00 to ff)\n");

    const Finished stop = faults::run(faults::launch_in(dir.path(), {"--headless", "--replay", "stop.qvxj"}));
    EXPECT_EQ(stop.end.exit_status, 3) << stop.standard_error;
    EXPECT_EQ(stop.standard_error, "quadrovex: \\x1b]0;owned\\x07 \\x7f \\xc2\\x9b2J \\xff end\n");
}

// A settings file that is a pipe hung the start, and /dev/zero in its
// place ended in std::bad_alloc. Both are reported and left as they are;
// the run goes on (here to the window, which has no display to open).
TEST(CarelessUse, ASettingsFileThatIsNoFileIsReportedAndLeft)
{
    const TempDir dir;
    std::filesystem::create_directories(dir / "pipe" / "quadrovex");
    ASSERT_EQ(::mkfifo((dir / "pipe" / "quadrovex" / "settings.ini").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "zero" / "quadrovex");
    std::filesystem::create_symlink("/dev/zero", dir / "zero" / "quadrovex" / "settings.ini");
    for (const char* config : {"pipe", "zero"}) {
        Launch launch = faults::launch_in(dir.path(), {"--clock", "0"});
        launch.set_environment = {"XDG_CONFIG_HOME=" + (dir / config).string()};
        launch.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        const Finished run = faults::run(launch);
        EXPECT_EQ(run.end.exit_status, 1) << run.standard_error;
        EXPECT_NE(run.standard_error.find("cannot read the settings " + (dir / config).string() +
                                          "/quadrovex/settings.ini: not a regular file"),
                  std::string::npos)
            << run.standard_error;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe" / "quadrovex" / "settings.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "zero" / "quadrovex" / "settings.ini"));
}

// Memory that runs out, here while a large key script is read (inside the
// option parsing; 6 million events at 16 bytes each): a clear message and
// status 1, never an abort.
TEST(CarelessUse, RunningOutOfMemoryEndsWithAMessage)
{
    if (QUADROVEX_SANITIZED) {
        GTEST_SKIP() << "the sanitizers reserve far more address space than the limit allows";
    }
    const TempDir dir;
    test::write_file(dir / "quick.txt", quick_game);
    std::string keys;
    while (keys.size() < 48 * 1024 * 1024) {
        keys += "0 tap a\n";
    }
    test::write_file(dir / "keys.txt", keys);
    const auto limited = [&](const char* script) {
        Launch launch = faults::launch_in(dir.path(), headless({"--keys", script}));
        launch.memory_limit_bytes = 100 * 1024 * 1024;
        return faults::run(launch);
    };
    EXPECT_EQ(limited("quick.txt").end.exit_status, 0) << "the limit leaves no room for a game at all";
    const Finished run = limited("keys.txt");
    EXPECT_EQ(run.end.signal, 0);
    EXPECT_EQ(run.end.exit_status, 1);
    EXPECT_EQ(run.standard_error, "quadrovex: out of memory\n");
}

}  // namespace
