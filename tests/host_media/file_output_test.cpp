// Output files: whole or not at all, each write under a temporary name of
// its own.
#include "host/media/file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/files.h"

namespace {

std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(OutputFile, ATargetThatExistedKeepsItsPermissionBits)
{
    const test::TempDir dir;
    const std::string path = dir.file("out.txt");
    for (const mode_t mode : {0600, 0640, 0444}) {
        std::ofstream(path) << "older";
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        host::OutputFile file(path);
        file.write("newer");
        file.commit();
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(contents(path), "newer");
        ::chmod(path.c_str(), 0600);
    }
}

TEST(OutputFile, WithoutCommitNothingChanges)
{
    const test::TempDir dir;
    const std::string path = dir.file("out.txt");
    std::ofstream(path) << "older";
    {
        host::OutputFile file(path);
        file.write("half of it");
    }
    EXPECT_EQ(contents(path), "older");
    EXPECT_EQ(dir.entries(), 1u) << "the temporary was left";
}

// Two writers of one path at once: each has its temporary, both succeed,
// and the file is the whole of the last one renamed into place.
TEST(OutputFile, TwoWritersOfOnePathBothSucceed)
{
    const test::TempDir dir;
    const std::string path = dir.file("out.txt");
    host::OutputFile first(path);
    host::OutputFile second(path);
    first.write("first, ");
    second.write("second, ");
    first.write("whole");
    second.write("whole");
    first.commit();
    EXPECT_EQ(contents(path), "first, whole");
    second.commit();
    EXPECT_EQ(contents(path), "second, whole");
    EXPECT_EQ(dir.entries(), 1u);
}

}  // namespace
