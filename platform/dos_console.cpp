// The console: conio's direct writes to the text buffer at the cursor in
// the current colour, and the standard output stream, which goes to the
// host and, like DOS's teletype output, onto the screen at the cursor.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace dos {

using pc::machine;

namespace {

constexpr std::uint8_t blank_attribute = 0x07;

// Each cell is two bytes, the character and then its attribute, hence the factor 2: with 80
// columns, row 1, column 2 lies 2 * (80 + 2) = 164 bytes into the buffer. Callers must keep row
// and column on the screen.
std::uint8_t* cell(int row, int column)
{
    return &machine().memory.bytes[pc::text_buffer.linear() + 2 * (row * pc::text_columns + column)];
}

void scroll_up()
{
    // Going from the top down, each row is copied up before the next pass overwrites it.
    for (int row = 1; row < pc::text_rows; ++row) {
        std::copy_n(cell(row, 0), 2 * pc::text_columns, cell(row - 1, 0));
    }
    for (int column = 0; column < pc::text_columns; ++column) {
        // The new bottom row gets the fixed blank attribute, whatever colour textcolor has set.
        cell(pc::text_rows - 1, column)[0] = ' ';
        cell(pc::text_rows - 1, column)[1] = blank_attribute;
    }
}

void line_feed()
{
    pc::Adapter& a = machine().adapter;
    if (++a.cursor_row == pc::text_rows) {
        a.cursor_row = pc::text_rows - 1;
        scroll_up();
    }
}

// One character at the cursor. With keep_attribute the cell keeps its
// colour (teletype output); otherwise it takes `attribute` (conio).
void put_character(char character, std::uint8_t attribute, bool keep_attribute)
{
    pc::Adapter& a = machine().adapter;
    switch (character) {
        case '\n':
            line_feed();
            return;
        case '\r':
            a.cursor_column = 0;
            return;
        case '\b':
            // Backspace only moves the cursor: the character stays, and column 0 is the limit.
            if (a.cursor_column > 0) {
                --a.cursor_column;
            }
            return;
        case '\a':
            return;
        default:
            break;
    }
    std::uint8_t* target = cell(a.cursor_row, a.cursor_column);
    target[0] = static_cast<std::uint8_t>(character);
    if (!keep_attribute) {
        target[1] = attribute;
    }
    // The wrap comes right after the last column is written, so a character in the bottom right
    // cell scrolls the screen at once.
    if (++a.cursor_column == pc::text_columns) {
        a.cursor_column = 0;
        line_feed();
    }
}

// No put area is set up, so output arrives straight through overflow or xsputn and nothing waits
// for a flush.
class StandardOutput : public std::streambuf {
protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char character = traits_type::to_char_type(c);
            xsputn(&character, 1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i) {
            // Text mode: a line feed leaves the program as CR LF.
            if (text[i] == '\n') {
                // The added carriage return goes to the screen only; the host gets the text as it
                // was passed in.
                put_character('\r', 0, true);
            }
            put_character(text[i], 0, true);
        }
        machine().host().standard_output(std::string_view(text, static_cast<std::size_t>(count)));
        return count;
    }
};

StandardOutput standard_output_buffer;

}  // namespace

std::ostream cout(&standard_output_buffer);

void textcolor(int color)
{
    std::uint8_t& attribute = machine().dos.text_attribute;
    // 0x70 keeps the background, and 0x8F takes the foreground and bit 7 from color: 0x17 with
    // color 14 becomes 0x10 | 0x0E = 0x1E.
    attribute = static_cast<std::uint8_t>((attribute & 0x70) | (color & 0x8F));
}

int cprintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list measuring;
    // Measuring uses up an argument list, so it works on a copy and leaves args for the real
    // formatting.
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) {
        va_end(args);
        return length;
    }
    // The extra byte holds the terminating null, which the loop below does not print.
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    const std::uint8_t attribute = machine().dos.text_attribute;
    for (int i = 0; i < length; ++i) {
        put_character(text[static_cast<std::size_t>(i)], attribute, false);
    }
    return length;
}

// Blanks take the current text attribute, so a background set there fills the screen, unlike the
// row scroll_up adds.
void clrscr()
{
    const std::uint8_t attribute = machine().dos.text_attribute;
    for (int row = 0; row < pc::text_rows; ++row) {
        for (int column = 0; column < pc::text_columns; ++column) {
            cell(row, column)[0] = ' ';
            cell(row, column)[1] = attribute;
        }
    }
    machine().adapter.cursor_row = machine().adapter.cursor_column = 0;
}

}  // namespace dos
