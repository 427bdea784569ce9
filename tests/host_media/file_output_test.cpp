// Output files: whole or not at all, each write under a temporary name of
// its own.
#include "host/media/file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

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

// While the run writes, the temporary beside a private file is as private.
TEST(OutputFile, TheTemporaryHasTheTargetsPermissionBitsFromTheStart)
{
    const test::TempDir dir;
    const std::string path = dir.file("private.txt");
    std::ofstream(path) << "older";
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    host::OutputFile file(path);
    file.write("newer");
    std::size_t temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".tmp") {
            ++temporaries;
            struct stat status {};
            ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0600u) << entry.path();
        }
    }
    EXPECT_EQ(temporaries, 1u);
}

// Links that go round in a loop are refused, and stay links.
TEST(OutputFile, ALoopOfLinksIsRefused)
{
    const test::TempDir dir;
    std::filesystem::create_symlink("b", dir.file("a"));
    std::filesystem::create_symlink("a", dir.file("b"));
    std::filesystem::create_symlink("self", dir.file("self"));
    for (const char* name : {"a", "self"}) {
        try {
            host::OutputFile file(dir.file(name));
            FAIL() << name << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot write " + dir.file(name) + ": its symbolic links go round in a loop");
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("a")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("b")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("self")));
    EXPECT_EQ(dir.entries(), 3u) << "a temporary was left";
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

// A writer that goes back over what it wrote reads back what it wrote,
// as the file will hold it.
TEST(OutputFile, GoesBackOverWhatItWrote)
{
    const test::TempDir dir;
    const std::string path = dir.file("out.bin");
    host::OutputFile file(path);
    ASSERT_TRUE(file.seekable());
    const std::string text = "abcdef";
    file.write_at(0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    file.write_at(2, std::vector<std::uint8_t>{'X', 'Y'});
    std::vector<std::uint8_t> back(8, 0);
    ASSERT_EQ(file.read_at(1, back), 5u);
    EXPECT_EQ(std::string(back.begin(), back.begin() + 5), "bXYef");
    EXPECT_EQ(file.read_at(6, back), 0u);
    file.commit();
    EXPECT_EQ(contents(path), "abXYef");
}

// A folder is refused before anything is written; a device is written as
// it is, and cannot be gone back over.
TEST(OutputFile, AFolderIsRefusedAndADeviceIsNotSeekable)
{
    const test::TempDir dir;
    try {
        host::OutputFile folder(dir.file(""));
        FAIL() << "a folder was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Is a directory"), std::string::npos) << error.what();
    }
    EXPECT_EQ(dir.entries(), 0u);
    host::OutputFile device("/dev/null");
    EXPECT_FALSE(device.seekable());
    EXPECT_THROW(device.write_at(0, std::vector<std::uint8_t>{1}), std::runtime_error);
    device.write("kept nowhere");
    device.commit();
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
