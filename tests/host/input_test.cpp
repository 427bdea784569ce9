// Reading outside input within limits, and quoting it safely.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/input/printable.h"
#include "host/input/text_lines.h"
#include "tests/support/files.h"

namespace {

// Each pair gives raw bytes and the text expected from them. Control characters, direction marks
// and malformed UTF-8 come out as \xNN byte by byte, so C1 U+009B shows as \xc2\x9b, while
// well-formed printable characters keep their bytes.
TEST(Printable, EscapesWhatATerminalWouldActOn)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain ASCII, ~ and \\ too", "plain ASCII, ~ and \\ too"},
        {"\x1b[2J\x07\t\r\n", "\\x1b[2J\\x07\\x09\\x0d\\x0a"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7f"},
        {"\xc2\x9b"
         "31m \xc2\x80 \xc2\x9f",
         "\\xc2\\x9b31m \\xc2\\x80 \\xc2\\x9f"},  // C1 as UTF-8
        {"\x9b\x85", "\\x9b\\x85"},               // C1 as bare bytes
        {"\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "\xc2\xa0 caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong forms
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},             // past U+10FFFF
        {"\xe2\x82", "\\xe2\\x82"},                               // cut short
        {"\xff\xfe", "\\xff\\xfe"},
        // Bidirectional controls: RLO, LRE, PDF, RLI, PDI, LRM, RLM, ALM;
        // U+202F, U+2065 and U+206A, just beside them, are left.
        {"gnp.\xe2\x80\xae"
         "exe \xe2\x80\xaa\xe2\x80\xac \xe2\x81\xa7\xe2\x81\xa9 \xe2\x80\x8e\xe2\x80\x8f \xd8\x9c",
         "gnp.\\xe2\\x80\\xaeexe \\xe2\\x80\\xaa\\xe2\\x80\\xac \\xe2\\x81\\xa7\\xe2\\x81\\xa9 "
         "\\xe2\\x80\\x8e\\xe2\\x80\\x8f "
         "\\xd8\\x9c"},
        {"\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::printable(c.text), c.shown) << c.shown;
        // This holds because a backslash passes through as it is: the escape \x1b is four
        // printable ASCII characters, and a second pass leaves them alone. Escaping backslashes as
        // well would break it.
        EXPECT_EQ(host::printable(host::printable(c.text)), c.shown) << "escaping twice changes " << c.shown;
    }
}

// Built piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a
// literal + std::string.
std::string in_quotes(const std::string& inside, const char* after = "'")
{
    std::string quoted = "'";
    quoted += inside;
    quoted += after;
    return quoted;
}

TEST(Printable, QuotesAFieldCutToASaneLength)
{
    EXPECT_EQ(host::quoted_field("Foo"), "'Foo'");
    // Exactly 64 bytes still count as uncut, so no dots follow the closing quote.
    EXPECT_EQ(host::quoted_field(std::string(64, 'x')), in_quotes(std::string(64, 'x')));
    EXPECT_EQ(host::quoted_field(std::string(10'000'000, 'x')), in_quotes(std::string(64, 'x'), "'..."));
    // Cut at a character's boundary: 63 bytes and a two-byte character do
    // not fit in 64.
    EXPECT_EQ(host::quoted_field(std::string(63, 'x') + "\xc3\xa9tc"), in_quotes(std::string(63, 'x'), "'..."));
    std::string escaped;
    for (int i = 0; i < 64; ++i) {
        escaped += "\\x1b";
    }
    // The limit counts the bytes before escaping: 64 of the 70 are kept, and they show as 256
    // characters between the quotes.
    EXPECT_EQ(host::quoted_field(std::string(70, '\x1b')), in_quotes(escaped, "'..."));
}

// Reads until next() has no line left and copies each text. A last line without its line feed gets
// a marker, so that a test can tell "last" at the end of the text from "last\n". What next()
// throws passes through to the caller, and the lines gathered so far are lost.
std::vector<std::string> all_lines(host::TextLines& lines)
{
    std::vector<std::string> read;
    while (const std::optional<host::TextLine> line = lines.next()) {
        read.emplace_back(line->text);
        if (!line->ended) {
            read.back() += "<no line feed>";
        }
    }
    return read;
}

TEST(TextLines, SplitsAtLineFeedsAndCountsTheLines)
{
    // Only the line feed ends a line: the carriage return stays in the text, and two feeds in a
    // row give an empty line. The call that finds the end does not count, so the number stays at
    // 4.
    host::TextLines lines("one\r\n\ntwo\nlast");
    EXPECT_EQ(all_lines(lines), (std::vector<std::string>{"one\r", "", "two", "last<no line feed>"}));
    EXPECT_EQ(lines.line_number(), 4u);
    // An empty text has no lines at all, not one empty line.
    host::TextLines empty("");
    EXPECT_EQ(all_lines(empty), std::vector<std::string>{});
}

// The limits at their edges, from memory and from a file (which is read in
// pieces, so that lines fall across the pieces' ends).
TEST(TextLines, HoldsToTheLimitsAtTheirEdges)
{
    // The line feed is not counted in this limit: 4096 bytes and a feed are read, 4097 bytes are
    // refused with or without one.
    const std::string longest(host::longest_line_bytes, 'x');
    const struct {
        const char* label;
        std::string text;
        std::uint64_t refused_at;  // 0: read whole
        const char* reason;
    } cases[] = {
        {"longest line", "a\n" + longest + "\nb\n", 0, ""},
        {"longest line, last, without a feed", "a\n" + longest, 0, ""},
        {"one byte longer", "a\n" + longest + "x\nb\n", 2, "the line is longer than 4096 bytes"},
        {"one byte longer, without a feed", "a\n" + longest + "x", 2, "the line is longer than 4096 bytes"},
        {"endless", std::string(1'000'000, 'x'), 1, "the line is longer than 4096 bytes"},
    };
    const test::TempDir dir;
    for (const auto& c : cases) {
        // Opening with "wb" empties the file, so one path serves each case and both passes.
        for (const bool from_file : {false, true}) {
            const std::string path = dir.file("text");
            std::FILE* file = std::fopen(path.c_str(), "wb");
            std::fwrite(c.text.data(), 1, c.text.size(), file);
            std::fclose(file);
            const int descriptor = ::open(path.c_str(), O_RDONLY);
            host::TextLines lines = from_file ? host::TextLines(descriptor) : host::TextLines(c.text);
            try {
                std::string joined;
                for (const std::string& line : all_lines(lines)) {
                    joined += line + "\n";
                }
                // Getting here means nothing was thrown, which is right only for the cases marked
                // 0. The catch below checks the others, so either outcome is tested.
                EXPECT_EQ(c.refused_at, 0u) << c.label;
                EXPECT_EQ(joined.substr(0, 2), "a\n") << c.label;
            } catch (const host::TextTooLong& too_long) {
                EXPECT_EQ(too_long.line, c.refused_at) << c.label << (from_file ? " (file)" : "");
                EXPECT_EQ(too_long.reason, c.reason) << c.label;
            }
            ::close(descriptor);
        }
    }
}

TEST(TextLines, RefusesTheLineThatCarriesTheTextPastItsLimit)
{
    const std::string line(1023, 'x');  // 1 KiB with its line feed
    std::string text;
    // 65536 lines of 1 KiB make exactly 67108864 bytes, the most that is still read.
    for (std::uint64_t i = 0; i < host::largest_text_bytes / 1024; ++i) {
        text += line + "\n";
    }
    host::TextLines whole(text);
    EXPECT_EQ(all_lines(whole).size(), host::largest_text_bytes / 1024);
    text += "x";
    host::TextLines past(text);
    try {
        all_lines(past);
        FAIL() << "a text of one byte more was read";
    } catch (const host::TextTooLong& too_long) {
        EXPECT_EQ(too_long.line, host::largest_text_bytes / 1024 + 1);
        EXPECT_EQ(too_long.reason, "the text goes on past 67108864 bytes");
    }
}

TEST(TextLines, AReadThatFailsSaysWhy)
{
    const test::TempDir dir;
    // Opening a directory for reading succeeds; it is the read that fails, with EISDIR, so the
    // error shows up in next().
    const int folder = ::open(dir.file("").c_str(), O_RDONLY);
    host::TextLines lines(folder);
    try {
        lines.next();
        FAIL() << "a directory was read";
    } catch (const host::TextUnreadable& unreadable) {
        EXPECT_EQ(unreadable.error, EISDIR);
    }
    ::close(folder);
}

}  // namespace
