// cprint on any string, from any colour and cursor position: the text screen,
// the cursor, the colour and all other memory end exactly as the console
// calls that the colour codes stand for leave them, made one by one on a
// second machine from power-on. The string sits in a block of its own
// length, so that a read past its terminating zero is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "console/text.h"
#include "fuzz/check.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace {

using fuzz::check;

// Power-on, then the colour (background included) and the cursor the input
// starts with.
void start(std::uint8_t attribute, std::uint8_t where)
{
    static test::TestHost host;
    pc::machine().power_on(host, 0);
    pc::machine().dos.text_attribute = attribute;
    pc::machine().adapter.cursor_row = where % pc::text_rows;
    pc::machine().adapter.cursor_column = (where * 7) % pc::text_columns;
}

int code_colour(char letter)
{
    constexpr std::string_view letters = "ebgcrmwDdBGCRMWE";
    const std::size_t at = letters.find(letter);
    return letter == '\0' || at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// What the colour codes of text ask of the console.
void console_calls(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            dos::cprintf("\r\n");
        } else if (c != '#') {
            dos::cprintf("%c", c);
        } else if (i + 1 == text.size() || text[i + 1] == '#') {
            // "##" is one "#"; so is a "#" with nothing after it.
            dos::cprintf("#");
            ++i;
        } else if (const int colour = code_colour(text[++i]); colour >= 0) {
            dos::textcolor(colour);
        } else {
            dos::textcolor(12);
            dos::cprintf("\nColor code not implemented");
            dos::textcolor(7);
            dos::cprintf(" : ");
            dos::textcolor(15);
            dos::cprintf("%c\r\n", text[i]);
        }
    }
}

struct Console {
    std::vector<std::uint8_t> memory;
    int row = 0;
    int column = 0;
    std::uint8_t attribute = 0;
};

Console console_now()
{
    const pc::Machine& machine = pc::machine();
    return {std::vector<std::uint8_t>(machine.memory.bytes.begin(), machine.memory.bytes.end()),
            machine.adapter.cursor_row, machine.adapter.cursor_column, machine.dos.text_attribute};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::uint8_t attribute = data[0];
    const std::uint8_t where = data[1];
    const auto* characters = reinterpret_cast<const char*>(data + 2);
    const std::size_t length = strnlen(characters, size - 2);
    const auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), characters, length);
    text[length] = '\0';

    start(attribute, where);
    cprint(text.get());
    const Console printed = console_now();

    start(attribute, where);
    console_calls(std::string_view(text.get(), length));
    const Console expected = console_now();

    check(printed.row == expected.row && printed.column == expected.column, "the cursor ends where the calls leave it");
    check(printed.attribute == expected.attribute, "the colour is the last one set");
    check((printed.attribute & 0x70) == (attribute & 0x70), "the background stays");
    check(printed.memory == expected.memory, "the screen and all other memory are as the calls leave them");
    return 0;
}
