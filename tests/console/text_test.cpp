/*
 * Runs the colour-code printer cprint and the key prompt choice on an emulated text-mode machine,
 * then reads the outcome back from its screen memory, cursor and current attribute. The fixture
 * powers the machine on before each test, which gives the blank screen, home cursor and attribute
 * 7 that the expectations start from. Cells are read straight from the text buffer, so character
 * and colour are checked separately. The choice tests queue their key bytes on the host before the
 * call, because choice takes its keys while it runs.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { test::power_on(host); }

    static std::uint8_t character(int row, int column)
    {
        // A cell takes two bytes, the character at the even offset and its attribute right after
        // it. With 80 columns, row 1 column 2 is cell 82, so its character is at offset 164 and
        // its attribute at 165.
        return pc::text_buffer[static_cast<std::uint16_t>(2 * (row * pc::text_columns + column))];
    }
    static std::uint8_t attribute(int row, int column)
    {
        return pc::text_buffer[static_cast<std::uint16_t>(2 * (row * pc::text_columns + column) + 1)];
    }

    // The text of a row from a column on, and that every cell of it has
    // the given attribute.
    static void expect_text(int row, int column, const std::string& text, std::uint8_t attr)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int at = column + static_cast<int>(i);
            EXPECT_EQ(character(row, at), static_cast<std::uint8_t>(text[i])) << "row " << row << " column " << at;
            EXPECT_EQ(attribute(row, at), attr) << "row " << row << " column " << at;
        }
    }

    static void expect_cursor(int row, int column)
    {
        EXPECT_EQ(pc::machine().adapter.cursor_row, row);
        EXPECT_EQ(pc::machine().adapter.cursor_column, column);
    }

    static std::uint8_t current_attribute() { return pc::machine().dos.text_attribute; }

    test::TestHost host;
};

TEST_F(TextTest, EveryCodeLetterSetsItsColour)
{
    // A letter's index in this string is the attribute it must set: 'e' gives 0, 'R' gives 12, 'E'
    // gives 15. Each pass prints one x, so the index is also the column to look at.
    const std::string letters = "ebgcrmwDdBGCRMWE";
    for (int color = 0; color < 16; ++color) {
        const std::string text = std::string("#") + letters[static_cast<std::size_t>(color)] + "x";
        cprint(text.c_str());
        EXPECT_EQ(attribute(0, color), color) << letters[static_cast<std::size_t>(color)];
        EXPECT_EQ(character(0, color), 'x');
    }
    expect_cursor(0, 16);
    EXPECT_EQ(current_attribute(), 15);
}

TEST_F(TextTest, CodesColourTheTextThatFollows)
{
    cprint("#RWarning #Dtext");
    expect_text(0, 0, "Warning ", 12);
    expect_text(0, 8, "text", 7);
    expect_cursor(0, 12);
    EXPECT_EQ(current_attribute(), 7);
}

TEST_F(TextTest, TextWithoutCodesKeepsThePresetColour)
{
    dos::textcolor(10);
    cprint("100%d plain, 50%s");  // a % is text, not a format
    expect_text(0, 0, "100%d plain, 50%s", 10);
    EXPECT_EQ(current_attribute(), 10);
}

TEST_F(TextTest, DoubleHashPrintsOneHashAndEndsTheCode)
{
    // The second # ends the code, so the R after it is plain text and the attribute stays 7.
    cprint("a##Rb");
    expect_text(0, 0, "a#Rb", 7);
    expect_cursor(0, 4);
}

TEST_F(TextTest, LineFeedPrintsAsCarriageReturnAndLineFeed)
{
    cprint("ab\ncd\n");
    expect_text(0, 0, "ab", 7);
    expect_text(1, 0, "cd", 7);
    expect_cursor(2, 0);
}

TEST_F(TextTest, AnUnknownCodeIsReportedAndPrintingGoesOnInWhite)
{
    const char* report = "Color code not implemented";
    const int report_length = static_cast<int>(std::strlen(report));
    struct Case {
        const char* text;
        char code;
    };
    // An octal escape ends after three digits, whereas a hex escape would take the following c and
    // d as more digits. '\311' is 201, which is negative where char is signed.
    for (const Case c : {Case{"ab#xcd", 'x'}, Case{"ab#\311cd", '\311'}, Case{"ab#\177cd", '\177'}}) {
        SCOPED_TRACE(c.text);
        // Each case needs a fresh machine: the one before it leaves attribute 15 and a moved
        // cursor.
        test::power_on(host);
        cprint(c.text);
        expect_text(0, 0, "ab", 7);
        // The report's own line feed moves down without returning to the left edge.
        expect_text(1, 2, report, 12);
        expect_text(1, 2 + report_length, " : ", 7);
        expect_text(1, 2 + report_length + 3, std::string(1, c.code), 15);
        expect_text(2, 0, "cd", 15);
        expect_cursor(2, 2);
        EXPECT_EQ(current_attribute(), 15);
    }
}

TEST_F(TextTest, ALoneHashAtTheEndIsPrintedAndTheScanStops)
{
    // Exactly the string's own bytes, so that reading past the terminator
    // is caught under AddressSanitizer.
    const char source[] = "ab#";
    auto text = std::make_unique<char[]>(sizeof source);
    std::memcpy(text.get(), source, sizeof source);
    cprint(text.get());
    expect_text(0, 0, "ab#", 7);
    expect_cursor(0, 3);
    EXPECT_EQ(character(0, 3), ' ');
}

struct ChoiceCase {
    const char* name;
    // Each key appears as a code and later the same code plus 0x80, as in 0x15 and 0x95. The
    // upper-case rows nest that pair inside 0x2A and 0xAA.
    std::vector<std::uint8_t> bytes;
    char chosen;
};

TEST_F(TextTest, ChoiceAcceptsEitherCaseAndIgnoresOtherKeys)
{
    const std::vector<ChoiceCase> cases = {
        {"y", {0x15, 0x95}, 'Y'},
        {"Y", {0x2A, 0x15, 0x95, 0xAA}, 'Y'},
        {"n", {0x31, 0xB1}, 'N'},
        {"N", {0x2A, 0x31, 0xB1, 0xAA}, 'N'},
        {"x, q, space, then n", {0x2D, 0xAD, 0x10, 0x90, 0x39, 0xB9, 0x31, 0xB1}, 'N'},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::power_on(host);
        host.schedule(1000, c.bytes);
        char answers[] = {'Y', 'N'};
        EXPECT_EQ(choice(answers, 2, "#EGo on? "), c.chosen);
        expect_text(0, 0, "Go on? ", 15);
        expect_text(0, 7, std::string(1, c.chosen), 7);  // ignored keys echo nothing
        expect_cursor(1, 0);
    }
}

TEST_F(TextTest, ChoiceLooksOnlyAtTheFirstASizeCharacters)
{
    host.schedule(1000, {0x31, 0xB1, 0x15, 0x95});  // n, then y
    // With a size of 1 the 'N' at index 1 is out of reach, so the n key is passed over and y is
    // the first match.
    char answers[] = {'Y', 'N'};
    EXPECT_EQ(choice(answers, 1, ""), 'Y');
    expect_text(0, 0, "Y", 7);
}

TEST_F(TextTest, ChoiceNeverMatchesALowerCaseAnswer)
{
    host.schedule(1000, {0x15, 0x95});
    // The key is folded to upper case but the stored answer is not, so 'Y' is compared with 'y'.
    char answers[] = {'y'};
    EXPECT_THROW(choice(answers, 1, ""), pc::ProgramStopped);  // the key was ignored; input ran out
}

}  // namespace
