// Output files that cannot be written: a place that cannot hold a file, and
// a disk that fills while the file is written. The run says which file and
// why, ends with status 1, and leaves nothing that looks like a finished
// file: neither the file nor its temporary, and an older file of that name
// as it was. Nothing else is lost: the run goes on to its end, and every
// other output is written.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/faults/process.h"

namespace {

using faults::file_names;
using faults::Finished;
using faults::Launch;
using faults::quick_game;
using test::TempDir;

struct Output {
    const char* label;
    const char* option;
    const char* when;  // prefix of the path for the dumps
    friend void PrintTo(const Output& c, std::ostream* out) { *out << c.label; }
};

const Output outputs[] = {
    {"tones", "--tones", ""},
    {"wav", "--wav", ""},
    {"snapshot_at_end", "--snapshot", "end:"},
    {"snapshot_while_playing", "--snapshot", "1000:"},
    {"vram_at_end", "--vram", "end:"},
    {"textscreen_while_playing", "--textscreen", "500:"},
    {"journal", "--record", ""},
};

struct Place {
    const char* label;
    const char* path;       // inside the test's directory
    const char* file;       // a plain file made there first, or ""
    const char* directory;  // a directory made there first, or ""
    friend void PrintTo(const Place& c, std::ostream* out) { *out << c.label; }
};

const Place places[] = {
    {"missing_directory", "no/such/dir/out", "", ""},
    {"below_a_file", "plain/out", "plain", ""},
    {"an_existing_directory", "taken", "", "taken"},
};

void expect_names_the_file(const Finished& run, const std::string& path)
{
    EXPECT_EQ(run.end.exit_status, 1) << run.standard_error;
    EXPECT_EQ(run.end.signal, 0);
    EXPECT_NE(run.standard_error.find("cannot write "), std::string::npos) << run.standard_error;
    EXPECT_NE(run.standard_error.find(" " + path + ": "), std::string::npos)
        << "the message does not name " << path << ": " << run.standard_error;
    EXPECT_EQ(std::count(run.standard_error.begin(), run.standard_error.end(), '\n'), 1) << run.standard_error;
}

class UnwritableOutput : public ::testing::TestWithParam<std::tuple<Output, Place>> {};

TEST_P(UnwritableOutput, IsNamedAndLeavesNothing)
{
    const auto& [output, place] = GetParam();
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    const std::string file = place.file;
    const std::string directory = place.directory;
    if (!file.empty()) {
        test::write_file(dir / file, "a file, not a directory\n");
    }
    if (!directory.empty()) {
        std::filesystem::create_directory(dir / directory);
    }
    const std::vector<std::string> before = file_names(dir.path());
    const std::string path = place.path;

    // Beside it, an output that can be written.
    const Finished run =
        faults::run(faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", output.option,
                                                   output.when + path, "--vram", "end:written.bin"}));

    expect_names_the_file(run, path);
    EXPECT_EQ(run.standard_output, "Score = [ 0 ], Your Damage = [ 0 ]\n") << "the game did not run to its end";
    EXPECT_EQ(std::filesystem::file_size(dir / "written.bin"), 64000u + 768u) << "the other output was not written";
    std::vector<std::string> after = file_names(dir.path());
    std::erase(after, "stdout.txt");
    std::erase(after, "stderr.txt");
    std::erase(after, "written.bin");
    EXPECT_EQ(after, before) << "files were left beside the one that could not be written";
    if (!directory.empty()) {
        EXPECT_TRUE(std::filesystem::is_directory(dir / directory));
        EXPECT_TRUE(std::filesystem::is_empty(dir / directory));
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutput,
                         ::testing::Combine(::testing::ValuesIn(outputs), ::testing::ValuesIn(places)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
                         });

// Every output that cannot be written is tried and named, each on its own
// line after the run's own message; the status is 1, also for a run that
// was cut (3 otherwise): a lost file is the stronger news.
TEST(OutputFaults, EachFailedOutputIsNamedOnItsOwnLine)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", "100 tap Space\n");
    const Finished run = faults::run(faults::launch_in(
        dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--until", "1500", "--snapshot",
                     "1000:gone/early.png", "--tones", "gone/tones.txt", "--wav", "sound.wav"}));
    EXPECT_EQ(run.end.exit_status, 1);
    EXPECT_EQ(run.standard_error,
              "quadrovex: the run reached --until at 1500 ms\n"
              "quadrovex: cannot write gone/early.png: No such file or directory\n"
              "quadrovex: cannot write gone/tones.txt: No such file or directory\n");
    EXPECT_EQ(std::filesystem::file_size(dir / "sound.wav"), 44u + 2u * 48u * 1500u);
}

// A dump that fails in the middle of a recorded run: the run goes on to its
// end, and the journal is whole, its end record there, and replays.
TEST(OutputFaults, AFailureInTheMiddleLeavesTheJournalWhole)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    const Finished run = faults::run(
        faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--snapshot",
                                       "100:missing/x.png", "--record", "game.qvxj", "--tones", "tones.txt"}));
    EXPECT_EQ(run.end.exit_status, 1);
    EXPECT_EQ(run.standard_error, "quadrovex: cannot write missing/x.png: No such file or directory\n");
    EXPECT_EQ(run.standard_output, "Score = [ 0 ], Your Damage = [ 0 ]\n");
    const std::string journal = test::read_file(dir / "game.qvxj");
    EXPECT_NE(journal.find("\nexit "), std::string::npos) << journal;

    const Finished replay = faults::run(
        faults::launch_in(dir.path(), {"--headless", "--replay", "game.qvxj", "--tones", "replayed_tones.txt"}));
    EXPECT_EQ(replay.end.exit_status, 0) << replay.standard_error;
    EXPECT_EQ(replay.standard_output, run.standard_output);
    EXPECT_EQ(test::read_file(dir / "replayed_tones.txt"), test::read_file(dir / "tones.txt"));
}

// A disk that fills: a 64 KiB file system of its own where one can be
// mounted, and otherwise, or as well, a limit on the size of any file the
// process writes; a WAV of a few seconds is far larger than either.
enum class Filling { small_file_system, file_size_limit };

const char* name_of(Filling filling)
{
    return filling == Filling::small_file_system ? "small_file_system" : "file_size_limit";
}

void PrintTo(Filling filling, std::ostream* out)
{
    *out << name_of(filling);
}

class FullDisk : public ::testing::TestWithParam<Filling> {
protected:
    void SetUp() override
    {
        disk = dir / "disk";
        std::filesystem::create_directory(disk);
        if (GetParam() == Filling::small_file_system) {
            if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
                GTEST_SKIP() << "cannot mount a small file system here (it needs root); the file size limit "
                                "stands in for it";
            }
            mounted = true;
        }
    }

    void TearDown() override
    {
        if (mounted) {
            ::umount2(disk.c_str(), MNT_DETACH);
        }
    }

    TempDir dir;
    std::filesystem::path disk;
    bool mounted = false;
};

TEST_P(FullDisk, FailsNamingTheFileAndKeepsTheOlderOne)
{
    test::write_file(dir / "keys.txt", quick_game);
    const std::string older = "an older, complete file\n";
    test::write_file(disk / "game.wav", older);
    struct statvfs space_before {};
    statvfs(disk.c_str(), &space_before);

    Launch launch =
        faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--wav", "disk/game.wav"});
    if (GetParam() == Filling::file_size_limit) {
        launch.file_size_limit_bytes = 64 * 1024;
    }
    const Finished run = faults::run(launch);

    expect_names_the_file(run, "disk/game.wav");
    EXPECT_EQ(file_names(disk), std::vector<std::string>{"game.wav"}) << "a temporary file was left";
    EXPECT_EQ(test::read_file(disk / "game.wav"), older) << "the older file was changed";
    if (mounted) {  // a file system of the test's own: nothing else changes its free space
        struct statvfs space_after {};
        statvfs(disk.c_str(), &space_after);
        EXPECT_EQ(space_after.f_bfree, space_before.f_bfree) << "the failed write still takes space";
    }
}

// The journal is written as the run goes, each record as it is made, so
// that a run stopped early leaves it whole up to there; when the disk fills
// under it, what is left lacks its end and checksum, and a replay refuses it
// as cut short rather than play it as a whole run.
TEST_P(FullDisk, LeavesAJournalThatIsRefusedAsCutShort)
{
    std::string keys = "100 tap Space\n";
    for (int ms = 200; ms < 5200; ++ms) {
        keys += std::to_string(ms) + " tap Space\n";  // 5000 records: far more than 64 KiB
    }
    test::write_file(dir / "keys.txt", keys + "6000 tap Q\n");
    Launch launch = faults::launch_in(
        dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--record", "disk/game.qvxj"});
    if (GetParam() == Filling::file_size_limit) {
        launch.file_size_limit_bytes = 64 * 1024;
    }
    const Finished run = faults::run(launch);

    expect_names_the_file(run, "disk/game.qvxj");
    if (!std::filesystem::exists(disk / "game.qvxj")) {
        return;  // nothing left: nothing to mistake for a journal
    }
    const Finished replay = faults::run(faults::launch_in(dir.path(), {"--headless", "--replay", "disk/game.qvxj"}));
    EXPECT_EQ(replay.end.exit_status, 2) << "a journal cut by a full disk was replayed: " << replay.standard_error;
    EXPECT_NE(replay.standard_error.find("disk/game.qvxj:"), std::string::npos) << replay.standard_error;
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk, ::testing::Values(Filling::small_file_system, Filling::file_size_limit),
                         [](const auto& info) { return std::string(name_of(info.param)); });

}  // namespace
