/*
 * Checks how a key script's text becomes timed key events, and how key names become keyboard
 * bytes. Good scripts go through parse_key_script and are compared event by event, in time and in
 * bytes. Bad scripts must give the first bad line, the exact reason and no events. key_bytes is
 * then tried alone, over the whole alphabet and with names it must not know.
 */
#include "host/run/key_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct GoodScript {
    // Becomes the end of the test's name, so it must be unique in its table and made of letters,
    // digits and underscores.
    const char* label;
    const char* text;
    std::vector<host::KeyEvent> events;
    friend void PrintTo(const GoodScript& script, std::ostream* out) { *out << script.label; }
};

class GoodScripts : public testing::TestWithParam<GoodScript> {};

TEST_P(GoodScripts, ParseToTheirEvents)
{
    const host::KeyScript script = host::parse_key_script(GetParam().text);
    // The error is looked into only when the assertion fails, which is when it is there.
    ASSERT_FALSE(script.error) << script.error->line << ": " << script.error->reason;
    // This must stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(script.events.size(), GetParam().events.size());
    for (std::size_t i = 0; i < script.events.size(); ++i) {
        EXPECT_EQ(script.events[i].time_ms, GetParam().events[i].time_ms) << "event " << i;
        EXPECT_EQ(script.events[i].bytes, GetParam().events[i].bytes) << "event " << i;
    }
}

// A key's release is its press code with 0x80 added, so "tap Q" is 0x10, 0x90 in one event. With
// the 0xE0 prefix only the second byte changes: Up is E0 48 going down and E0 C8 going up. Several
// events may share one time, as the modifiers at 10 ms do.
INSTANTIATE_TEST_SUITE_P(
    KeyScript, GoodScripts,
    testing::Values(
        GoodScript{"tap", "100 tap Q\n", {{100, {0x10, 0x90}}}},
        GoodScript{"down_then_up", "0 down Space\n5 up Space\n", {{0, {0x39}}, {5, {0xB9}}}},
        // Grey arrows carry the prefix on make and break; the keypad's do not.
        GoodScript{"grey_and_keypad_arrows",
                   "1 down Up\n2 up Up\n3 tap KP8\n",
                   {{1, {0xE0, 0x48}}, {2, {0xE0, 0xC8}}, {3, {0x48, 0xC8}}}},
        GoodScript{"grey_arrow_taps",
                   "1 tap Left\n1 tap Right\n1 tap Down\n",
                   {{1, {0xE0, 0x4B, 0xE0, 0xCB}}, {1, {0xE0, 0x4D, 0xE0, 0xCD}}, {1, {0xE0, 0x50, 0xE0, 0xD0}}}},
        GoodScript{"any_case", "7 TAP kpplus\n7 Down KPMINUS\n", {{7, {0x4E, 0xCE}}, {7, {0x4A}}}},
        GoodScript{"modifiers",
                   "10 down lshift\n10 DOWN rshift\n10 down ctrl\n10 down ALT\n",
                   {{10, {0x2A}}, {10, {0x36}}, {10, {0x1D}}, {10, {0x38}}}},
        GoodScript{"digits_and_punctuation",
                   "1 tap 0\n2 tap 1\n3 tap 9\n4 tap minus\n5 tap equals\n",
                   {{1, {0x0B, 0x8B}}, {2, {0x02, 0x82}}, {3, {0x0A, 0x8A}}, {4, {0x0C, 0x8C}}, {5, {0x0D, 0x8D}}}},
        GoodScript{"named_keys",
                   "1 tap enter\n2 tap escape\n3 tap backspace\n4 tap tab\n5 tap f1\n6 tap F10\n",
                   {{1, {0x1C, 0x9C}},
                    {2, {0x01, 0x81}},
                    {3, {0x0E, 0x8E}},
                    {4, {0x0F, 0x8F}},
                    {5, {0x3B, 0xBB}},
                    {6, {0x44, 0xC4}}}},
        // Blanks are spaces or tabs, before, between and after the fields;
        // comments and blank lines are skipped; CR before LF is ignored; the
        // last line needs no line feed; leading zeros are plain digits.
        GoodScript{"blanks_comments_crlf",
                   "# a comment\n\n   \t\n  # indented comment\r\n\t0100\t tap \t t  \r\n200 tap T",
                   {{100, {0x14, 0x94}}, {200, {0x14, 0x94}}}},
        GoodScript{"empty", "", {}}),
    [](const testing::TestParamInfo<GoodScript>& info) { return std::string(info.param.label); });

struct BadScript {
    const char* label;
    std::string text;
    std::uint64_t line;
    // Compared whole, unlike the journal's reasons, so a change of wording in the parser has to be
    // made here too.
    std::string reason;
    friend void PrintTo(const BadScript& script, std::ostream* out) { *out << script.label; }
};

class BadScripts : public testing::TestWithParam<BadScript> {};

TEST_P(BadScripts, ReportTheFirstBadLine)
{
    const host::KeyScript script = host::parse_key_script(GetParam().text);
    ASSERT_TRUE(script.error);
    EXPECT_EQ(script.error->line, GetParam().line);
    EXPECT_EQ(script.error->reason, GetParam().reason);
    // One bad line discards the whole script, the good lines before it included, so half a script
    // cannot be played.
    EXPECT_TRUE(script.events.empty());
}

// A # opens a comment only at the start of a line; after a key it counts as a field, which makes
// "100 tap Q # fire" five. 100000000000 ms is still accepted and one more is not. Of two carriage
// returns before a line feed one is dropped, and the other stays in the key as Q\x0d. A line of
// 4097 blanks is refused for its length although it would otherwise be skipped. Keys are quoted
// escaped and cut to 64 bytes.
INSTANTIATE_TEST_SUITE_P(
    KeyScript, BadScripts,
    testing::Values(
        BadScript{"two_fields", "100 tap\n", 1, "expected three fields, <ms> <action> <key>, found 2"},
        BadScript{"trailing_comment", "# fine\n100 tap Q # fire\n", 2,
                  "expected three fields, <ms> <action> <key>, found 5"},
        BadScript{"fraction", "\n\n1.5 tap Q\n", 3, "time is not a whole number of milliseconds: '1.5'"},
        BadScript{"negative", "-1 tap Q\n", 1, "time is not a whole number of milliseconds: '-1'"},
        BadScript{"plus_sign", "+1 tap Q\n", 1, "time is not a whole number of milliseconds: '+1'"},
        BadScript{"hexadecimal", "0x10 tap Q\n", 1, "time is not a whole number of milliseconds: '0x10'"},
        BadScript{"too_large", "99999999999999999999 tap Q\n", 1,
                  "time is too large: '99999999999999999999' (at most 100000000000 ms)"},
        BadScript{"past_the_latest_time", "100000000000 tap A\n100000000001 tap Q\n", 2,
                  "time is too large: '100000000001' (at most 100000000000 ms)"},
        BadScript{"line_too_long", "0 tap A\n" + std::string(4097, ' ') + "\n", 2,
                  "the line is longer than 4096 bytes"},
        BadScript{"endless_line", std::string(100'000, '7'), 1, "the line is longer than 4096 bytes"},
        BadScript{"escape_sequence_as_key", "100 tap \x1b]0;owned\x07\n", 1, "unknown key '\\x1b]0;owned\\x07'"},
        BadScript{"long_key_is_cut", "100 tap " + std::string(100, 'K') + "\n", 1,
                  "unknown key '" + std::string(64, 'K') + "'..."},
        BadScript{"unknown_action", "100 press Q\n", 1, "unknown action 'press' (down, up or tap)"},
        BadScript{"unknown_key", "100 tap F11\n", 1, "unknown key 'F11'"},
        BadScript{"carriage_return_inside", "100 tap Q\r\r\n", 1, "unknown key 'Q\\x0d'"},
        BadScript{"back_in_time", "100 tap Q\n# later\n99 tap Q\n", 3, "time goes back: 99 ms after 100 ms"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.label); });

TEST(KeyBytes, LettersFollowTheirKeys)
{
    // Indexed by the letter's distance from A. The codes follow the rows of the keyboard rather
    // than the alphabet: A is 0x1E, while Q, at index 16, is 0x10.
    const std::uint8_t codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i) {
        const std::string upper(1, static_cast<char>('A' + i));
        const std::string lower(1, static_cast<char>('a' + i));
        EXPECT_EQ(host::key_bytes(upper, true), Bytes{codes[i]}) << upper;
        // For A this gives 0x1E | 0x80 = 0x9E. The cast is needed because | yields an int, which
        // braces do not narrow to a byte.
        EXPECT_EQ(host::key_bytes(lower, false), Bytes{static_cast<std::uint8_t>(codes[i] | 0x80)}) << lower;
    }
}

// A name has to match as a whole: "Upp" is not taken for Up, nor "AA" for A. "Shift" is unknown
// because the scripts name the left and right keys apart.
TEST(KeyBytes, UnknownNamesHaveNone)
{
    for (const char* name : {"", "F11", "Shift", "KP5", "Upp", "AA"}) {
        EXPECT_FALSE(host::key_bytes(name, true)) << name;
    }
}

}  // namespace
