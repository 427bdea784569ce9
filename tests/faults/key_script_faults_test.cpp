// Key scripts damaged on the way: cut short, with stray bytes, in another
// encoding, absurdly long. Each is refused before anything runs: status 2,
// one line "FILE:LINE: reason" on standard error, nothing on standard
// output, no output file written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "tests/faults/process.h"

namespace {

using faults::Finished;
using test::TempDir;

using namespace std::string_literals;

// The seed is fixed and the standard defines what mt19937 yields, so a failing run can be repeated
// with the same bytes. The low eight bits of each draw make one byte.
std::string random_bytes(std::size_t count)
{
    std::mt19937 engine(1234);
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>(engine() & 0xFF);
    }
    return bytes;
}

std::string many_good_lines_then(int count, const std::string& last)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(i) + " tap Space\n";
    }
    return text + last;
}

// bytes is a std::string because some cases hold zero bytes; their literals need the s suffix,
// since conversion from a plain literal stops at the first zero.
struct Damaged {
    const char* label;
    std::string bytes;
    int line;  // the line the report must name; 0: any
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes, which run past a million characters in some cases.
void PrintTo(const Damaged& damaged, std::ostream* out)
{
    *out << damaged.label;
}

class DamagedKeyScript : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedKeyScript, IsRefusedBeforeTheRun)
{
    const TempDir dir;
    test::write_file(dir / "keys.txt", GetParam().bytes);

    const Finished run = faults::run(faults::launch_in(dir.path(), {"--headless", "--clock", "0", "--keys", "keys.txt",
                                                                    "--tones", "tones.txt", "--wav", "sound.wav"}));

    EXPECT_EQ(run.end.exit_status, 2) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
    const std::string& message = run.standard_error;
    const std::string place = "keys.txt:" + (GetParam().line > 0 ? std::to_string(GetParam().line) + ": " : "");
    EXPECT_EQ(message.rfind(place, 0), 0u) << message;
    if (GetParam().line == 0) {
        // For "keys.txt:7: ..." place is 9 characters long and digits_end is 10: at least one
        // digit, then the colon and space.
        const std::size_t digits_end = message.find_first_not_of("0123456789", place.size());
        EXPECT_GT(digits_end, place.size()) << message;
        EXPECT_EQ(message.substr(digits_end, 2), ": ") << message;
    }
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << "one line: " << message;
    EXPECT_FALSE(std::filesystem::exists(dir / "tones.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "sound.wav"));
}

// The byte order mark literals are split so that an escape does not swallow the digit after it: \0
// followed by 0 would be one octal escape, and \xbf followed by 100 one overlong hex escape. The
// labels become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, DamagedKeyScript,
                         ::testing::Values(Damaged{"cut_inside_a_word", "100 tap Space\n200 ta", 2},
                                           Damaged{"cut_after_the_time", "100 tap Space\n2", 2},
                                           Damaged{"zero_byte_in_a_key", "100 tap Space\n200 tap Q\0\n"s, 2},
                                           Damaged{"zero_bytes_for_a_line", "100 tap Space\n\0\0\0\0\n"s, 2},
                                           Damaged{"random_bytes", random_bytes(4096), 0},
                                           Damaged{"utf16_with_byte_order_mark",
                                                   "\xff\xfe"
                                                   "1\0"
                                                   "0\0"
                                                   "0\0"
                                                   " \0"
                                                   "t\0"
                                                   "a\0"
                                                   "p\0"s,
                                                   1},
                                           Damaged{"utf8_byte_order_mark",
                                                   "\xef\xbb\xbf"
                                                   "100 tap Space\n",
                                                   1},
                                           Damaged{"carriage_returns_only", "100 tap Space\r200 tap Q\r", 1},
                                           Damaged{"a_million_digits", std::string(1'000'000, '9') + " tap Space\n", 1},
                                           Damaged{"bad_line_after_a_hundred_thousand",
                                                   many_good_lines_then(100'000, "100 tap Q\n"), 100'001},
                                           Damaged{"escape_sequence_as_a_key", "100 tap \x1b[2J\n", 1}),
                         [](const ::testing::TestParamInfo<Damaged>& info) { return std::string(info.param.label); });

}  // namespace
