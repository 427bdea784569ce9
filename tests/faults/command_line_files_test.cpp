// The files the command line is given, as they come from outside: a folder
// where a script belongs, standard output on a full disk, a pipe or a link as
// an output, hostile bytes in a key script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/faults/process.h"

namespace {

using faults::Finished;
using faults::Launch;
using faults::quick_game;
using test::TempDir;

// A directory given as the key script is no script: refused like a file
// that cannot be read, not played as an empty one.
TEST(CommandLineFiles, KeyScriptThatIsADirectoryIsRefused)
{
    const TempDir dir;
    std::filesystem::create_directory(dir / "scripts");
    const Finished run = faults::run(
        faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "scripts", "--tones", "tones.txt"}));
    EXPECT_EQ(run.end.exit_status, 2) << run.standard_error;
    EXPECT_NE(run.standard_error.find("scripts"), std::string::npos) << run.standard_error;
    EXPECT_FALSE(std::filesystem::exists(dir / "tones.txt"));
}

// Standard output on a full disk: the report line is lost, so the run must
// say so and fail rather than end with status 0.
TEST(CommandLineFiles, StandardOutputOnAFullDiskFails)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    Launch launch = faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt"});
    launch.standard_output = "/dev/full";
    const Finished run = faults::run(launch);
    EXPECT_NE(run.end.exit_status, 0);
    EXPECT_NE(run.standard_error.find("standard output"), std::string::npos) << run.standard_error;
}

// An output path that is a named pipe: the log goes into the pipe, and the
// pipe stays a pipe. (The same holds for /dev/stdout, a link to the
// process's own output, and for devices such as /dev/null, which a run as
// root must never replace with a file.)
TEST(CommandLineFiles, OutputIntoANamedPipeKeepsThePipe)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // Held open for reading, so that the writer never blocks.
    const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    const Finished run = faults::run(
        faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--tones", "pipe"}));

    std::string received;
    char buffer[4096];
    for (ssize_t n = ::read(reader, buffer, sizeof buffer); n > 0; n = ::read(reader, buffer, sizeof buffer)) {
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(reader);
    EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
    struct stat status {};
    ASSERT_EQ(::lstat((dir / "pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced by a file";
    EXPECT_FALSE(received.empty()) << "the speaker log never reached the pipe";
}

// An output path that is a symbolic link: the file it points to is written
// and the link stays.
TEST(CommandLineFiles, OutputThroughALinkWritesItsTarget)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", quick_game);
    std::filesystem::create_symlink("target.txt", dir / "link.txt");
    const Finished run = faults::run(
        faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt", "--tones", "link.txt"}));
    EXPECT_EQ(run.end.exit_status, 0) << run.standard_error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt")) << "the link was replaced by a file";
    EXPECT_FALSE(test::read_file(dir / "target.txt").empty()) << "the link's target was not written";
}

// The reason for a refused script quotes the bad field; bytes that a
// terminal would act on are shown escaped, not sent to it.
TEST(CommandLineFiles, RefusedScriptQuotesControlBytesEscaped)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", "100 tap \x1b[2J\n");
    const Finished run =
        faults::run(faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt"}));
    EXPECT_EQ(run.end.exit_status, 2);
    EXPECT_EQ(run.standard_error.find('\x1b'), std::string::npos) << "an escape byte went to standard error";
}

}  // namespace
