/*
 * Checks the journal in both directions: what JournalWriter puts in a file must come back the same
 * from parse_journal, and damaged text must be refused with a line number and a reason. The round
 * trips write into a temporary folder, let the writer go out of scope, and only then read the
 * file. Other texts are built by hand, with closed() adding the checksum line that a complete
 * journal ends with. The parser returns either a Journal or a JournalError, so each test asks
 * which one it holds before looking inside.
 */
#include "host/run/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using test::read_file;

// The lines, closed by their checksum line.
std::string closed(const std::string& lines)
{
    // Eight hex digits and the terminating null take 9 of the 16 bytes.
    char checksum[16];
    // The sum covers the lines with their line feeds, but not the checksum line itself. Zero
    // padding keeps it at eight digits for small values too.
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(host::crc32(lines)));
    return lines + "crc32 " + checksum + "\n";
}

TEST(Journal, Crc32IsTheOneOfZlib)
{
    // 0xCBF43926 is the usual check value of this CRC for these nine digits.
    EXPECT_EQ(host::crc32("123456789"), 0xCBF43926u);
    // Passing the sum of the first part as the start value continues it, so a text can be summed
    // in pieces with the same result.
    EXPECT_EQ(host::crc32("6789", host::crc32("12345")), 0xCBF43926u);
}

TEST(Journal, WhatTheWriterWritesTheReaderReads)
{
    const test::TempDir dir;
    {
        // The clock value is above 2147483647, so it comes back right only if it is kept unsigned
        // or wider than 32 bits.
        host::JournalWriter writer(dir.file("run.qvxj"), 4'000'000'000u);
        writer.keys(3, 0, Bytes{0x39});
        // Two records may carry the same call number, as here with call 3; only going back is
        // refused.
        writer.keys(3, 1500, Bytes{0xE0, 0x48});
        writer.keys(900, 2'000'000, Bytes{0xB9});
        writer.stopped(1200, 2'500'000, 3, "the run reached --until at 2500 ms");
    }
    const std::string text = read_file(dir.file("run.qvxj"));
    // The two header lines are 24 characters long, and the 25th is the k of the first key record:
    // without arguments nothing stands between them.
    EXPECT_EQ(text.substr(0, 25), "QVXJ 1\nclock 4000000000\nk");
    const auto parsed = host::parse_journal(text);
    // The streamed text is evaluated only when the check fails, so the error is not fetched from a
    // variant that holds a Journal.
    ASSERT_TRUE(std::holds_alternative<host::Journal>(parsed)) << std::get<host::JournalError>(parsed).reason;
    const host::Journal& journal = std::get<host::Journal>(parsed);
    EXPECT_EQ(journal.clock_s, 4'000'000'000u);
    ASSERT_EQ(journal.keys.size(), 3u);
    EXPECT_EQ(journal.keys[1].call, 3u);
    EXPECT_EQ(journal.keys[1].time_us, 1500u);
    const std::span<const std::uint8_t> bytes = journal.bytes_of(journal.keys[1]);
    // A span has no equality operator, so the bytes are copied into a vector to be compared.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{0xE0, 0x48}));
    // Lines count from 1 and include the header: version, clock, first key, then this one.
    EXPECT_EQ(journal.keys[1].line, 4);
    EXPECT_EQ(journal.keys[2].call, 900u);
    EXPECT_TRUE(journal.end.stopped);
    EXPECT_EQ(journal.end.call, 1200u);
    EXPECT_EQ(journal.end.time_us, 2'500'000u);
    EXPECT_EQ(journal.end.exit_status, 3);
    EXPECT_EQ(journal.end.message, "the run reached --until at 2500 ms");

    // A journal without any key record is complete as long as it has its end record and checksum.
    const auto exited = host::parse_journal(closed("QVXJ 1\nclock 0\nexit 7 100 0\n"));
    ASSERT_TRUE(std::holds_alternative<host::Journal>(exited));
    EXPECT_FALSE(std::get<host::Journal>(exited).end.stopped);
    EXPECT_EQ(std::get<host::Journal>(exited).end.call, 7u);
}

// Any bytes make an argument: blanks, line feeds, backslashes, bytes that
// are not UTF-8, and none at all.
TEST(Journal, ArgumentsComeBackByteForByte)
{
    const test::TempDir dir;
    // The fourth argument already looks like an escape. Its backslash is written as \x5c, so the
    // reader gives back \x41 and not the letter A. The last one needs its length given, since it
    // holds a null byte.
    const std::vector<std::string> arguments = {"sunset.pcx", "two words", "", "a\\x41\n", std::string("\xff\0z", 3)};
    {
        host::JournalWriter writer(dir.file("run.qvxj"), 0, arguments);
        writer.exited(1, 0, 0);
    }
    const std::string text = read_file(dir.file("run.qvxj"));
    // An empty argument is a bare "arg" with no blank after it. The reader refuses "arg" with a
    // trailing blank, so the writer must not leave one.
    EXPECT_EQ(text.substr(0, text.find("exit")),
              "QVXJ 1\nclock 0\narg sunset.pcx\narg two\\x20words\narg\narg a\\x5cx41\\x0a\narg \\xff\\x00z\n");
    const auto parsed = host::parse_journal(text);
    ASSERT_TRUE(std::holds_alternative<host::Journal>(parsed)) << std::get<host::JournalError>(parsed).reason;
    EXPECT_EQ(std::get<host::Journal>(parsed).arguments, arguments);
}

// Whatever the writer writes, the reader takes: it stops taking key
// records while the end record still has room within the largest text a
// reader reads, and cuts a stop message to the longest line.
TEST(Journal, TheWriterKeepsWithinTheReadersLimits)
{
    const test::TempDir dir;
    const std::string path = dir.file("full.qvxj");
    const Bytes bytes(1300, 0x1E);  // a line of 3900 bytes
    std::uint64_t records = 0;
    {
        host::JournalWriter writer(path, 0);
        // keys() returns false once it takes no more records. Calls start at 1 because the reader
        // refuses call 0, and neither calls nor times ever go back.
        while (writer.keys(records + 1, records, bytes)) {
            ++records;
            // At about 3900 bytes a record the limit is reached after some 17,000 records, so this
            // bound only keeps a writer that never refuses from filling the disk.
            ASSERT_LT(records, 100'000u) << "the writer took records past any limit";
        }
        // The end record is made as wide as it gets, with the largest call, the latest time, a
        // three-digit status and a message far over a line, to test the room kept for it.
        writer.stopped(UINT64_MAX, host::latest_us, 255, std::string(10'000, 'm'));
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // The file is read through TextLines, whose limits on line and text length are the ones the
    // writer has to respect.
    host::TextLines lines(descriptor);
    const auto parsed = host::parse_journal(lines);
    ::close(descriptor);
    ASSERT_TRUE(std::holds_alternative<host::Journal>(parsed)) << std::get<host::JournalError>(parsed).reason;
    const host::Journal& journal = std::get<host::Journal>(parsed);
    EXPECT_EQ(journal.keys.size(), records);
    // Stopping early would also satisfy the reader, so the file must come within 8192 bytes, two
    // of the longest lines, of the limit.
    EXPECT_GT(std::filesystem::file_size(path), host::largest_text_bytes - 2 * 4096) << "the writer stopped early";
    EXPECT_EQ(journal.end.message, std::string(journal.end.message.size(), 'm'));
    EXPECT_GT(journal.end.message.size(), 4000u);

    // An argument whose record cannot fit a line is refused at once.
    EXPECT_FALSE(host::argument_fits_journal(std::string(1100, '\xff')));
    // Each such byte is written as four characters: 1000 take 4000 and fit in 4096 beside the "arg
    // ", while 1100 take 4400 and do not.
    EXPECT_TRUE(host::argument_fits_journal(std::string(1000, '\xff')));
    EXPECT_THROW(host::JournalWriter(dir.file("long.qvxj"), 0, std::vector<std::string>{std::string(1100, ' ')}),
                 std::runtime_error);
    // The refused argument must not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("long.qvxj")));
}

TEST(Journal, AWriterThatCannotWriteNamesTheFile)
{
    // The folder does not exist, so the constructor itself has to throw, before any record is
    // written.
    try {
        host::JournalWriter writer("/nonexistent/folder/run.qvxj", 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/folder/run.qvxj"), std::string::npos);
    }
}

struct Damaged {
    const char* label;
    std::string text;
    int line;
    const char* reason;  // a part of it
    // GoogleTest finds this by argument lookup and names a failing case by its label.
    friend void PrintTo(const Damaged& damaged, std::ostream* out) { *out << damaged.label; }
};

class DamagedJournals : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedJournals, AreRefusedWithTheirPlace)
{
    const auto parsed = host::parse_journal(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<host::JournalError>(parsed));
    const host::JournalError& error = std::get<host::JournalError>(parsed);
    EXPECT_EQ(error.line, GetParam().line) << error.reason;
    // Only a part of the reason is compared, so wording around it may change without touching the
    // table.
    EXPECT_NE(error.reason.find(GetParam().reason), std::string::npos) << error.reason;
}

const std::string head = "QVXJ 1\nclock 10\n";

INSTANTIATE_TEST_SUITE_P(
    Journal, DamagedJournals,
    testing::Values(
        Damaged{"empty", "", 1, "not a quadrovex journal"},
        Damaged{"foreign", "\x89PNG\r\n\x1a\n", 1, "not a quadrovex journal"},
        Damaged{"newer version", "QVXJ 2\nclock 10\n", 1, "journal version 2; this quadrovex reads version 1"},
        Damaged{"no version", "QVXJ one\n", 1, "does not give a journal version"},
        Damaged{"no clock", "QVXJ 1\nkey 1 0 39\n", 2, "expected 'clock SECONDS'"},
        Damaged{"clock too large", "QVXJ 1\nclock 4294967296\n", 2, "'4294967296' is not a whole number"},
        Damaged{"cut inside a record", head + "key 3 100 39 b", 3, "cut short"},
        Damaged{"cut before the end", head + "key 3 100 39\n", 0, "without its exit or stop record"},
        Damaged{"cut before the checksum", head + "exit 3 100 0\n", 0, "without its checksum"},
        Damaged{"only the first line", "QVXJ 1\n", 0, "without the clock"},
        Damaged{"not a byte", head + "key 3 100 3g\n", 3, "'3g' is not a byte"},
        Damaged{"upper-case byte", head + "key 3 100 B9\n", 3, "'B9' is not a byte"},
        Damaged{"no bytes", head + "key 3 100\n", 3, "at least one byte"},
        Damaged{"time not a number", head + "key 3 1e5 39\n", 3, "time '1e5' is not a whole number"},
        Damaged{"two blanks", head + "key  3 100 39\n", 3, "call '' is not a whole number"},
        Damaged{"carriage return", head + "key 3 100 39\r\n", 3, "is not a byte"},
        Damaged{"call 0", head + "key 0 100 39\n", 3, "host calls count from 1"},
        Damaged{"time goes back", head + "key 3 100 39\nkey 4 99 b9\n", 4, "the time goes back: 99 us after 100 us"},
        Damaged{"calls go back", head + "key 5 100 39\nkey 4 100 b9\n", 4, "the calls go back: call 4 after call 5"},
        Damaged{"end before the last key", head + "key 5 100 39\nexit 4 100 0\n", 4, "the calls go back"},
        Damaged{"exit status too large", head + "exit 5 100 256\n", 3, "exit status '256'"},
        Damaged{"exit with a message", head + "exit 5 100 0 done\n", 3, "exit status '0 done'"},
        Damaged{"unknown record", head + "mouse 3 100 1 2\n", 3, "unknown record 'mouse'"},
        Damaged{"argument with a blank", head + "arg two words\n", 3, "an argument record is 'arg TEXT'"},
        Damaged{"argument with a trailing blank", head + "arg \n", 3, "an argument record is 'arg TEXT'"},
        Damaged{"argument with a raw byte", head + "arg caf\xc3\xa9\n", 3, "a byte that is not written as \\xNN"},
        Damaged{"argument with a bare backslash", head + "arg a\\b\n", 3, "a backslash that is not \\xNN"},
        Damaged{"argument with a short escape", head + "arg a\\x4\n", 3, "a backslash that is not \\xNN"},
        Damaged{"argument after a key", head + "key 3 100 39\narg late\n", 4, "after the first key record"},
        Damaged{"no checksum after the end", head + "exit 3 100 0\nkey 4 100 39\n", 4, "expected 'crc32 CHECKSUM'"},
        Damaged{"checksum not hex", head + "exit 3 100 0\ncrc32 xyz\n", 4, "'xyz' is not a checksum"},
        Damaged{"a changed value", closed(head + "key 3 100 39\nexit 3 100 0\n").replace(26, 2, "3a"), 5,
                "the journal was changed or damaged"},
        Damaged{"text after the end", closed(head + "exit 3 100 0\n") + "key 4 100 39\n", 5,
                "text after the end of the journal"}));

}  // namespace
