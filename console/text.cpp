/*
 * Prints strings one character at a time, turning inline codes into dos::textcolor calls, and
 * waits for a key out of a given set. cprint looks code letters up in color_codes and reports one
 * it cannot find. The colour last set stays in force after cprint returns, so later text inherits
 * it; choice returns with colour 7.
 */
#include "console/text.h"

#include "platform/dos.h"

namespace {

struct ColorCode {
    char letter;
    int color;
};

// Case counts: "#b" sets 1, "#B" sets 9.
constexpr ColorCode color_codes[] = {
    {'e', 0}, {'b', 1}, {'g', 2},  {'c', 3},  {'r', 4},  {'m', 5},  {'w', 6},  {'D', 7},
    {'d', 8}, {'B', 9}, {'G', 10}, {'C', 11}, {'R', 12}, {'M', 13}, {'W', 14}, {'E', 15},
};

// Sets the colour for a code letter; false if code is none.
bool set_color_code(char code)
{
    for (const ColorCode& entry : color_codes) {
        if (entry.letter == code) {
            dos::textcolor(entry.color);
            return true;
        }
    }
    return false;
}

void report_unknown_code(char code)
{
    dos::textcolor(12);
    dos::cprintf("\nColor code not implemented");
    dos::textcolor(7);
    dos::cprintf(" : ");
    dos::textcolor(15);
    dos::cprintf("%c\r\n", code);
}

}  // namespace

void cprint(const char* s)
{
    for (; *s != '\0'; ++s) {
        if (*s == '#') {
            const char code = s[1];
            if (code == '\0') {
                // Nothing follows to make a code of: the "#" is plain text.
                dos::cprintf("#");
                return;
            }
            // Moves onto the code character; the loop's own ++s then passes it.
            ++s;
            if (code == '#') {
                dos::cprintf("#");
            } else if (!set_color_code(code)) {
                report_unknown_code(code);
            }
        } else if (*s == '\n') {
            dos::cprintf("\r\n");
        } else {
            // As an argument, not the format, a "%" in s prints as itself.
            dos::cprintf("%c", *s);
        }
    }
}

char choice(char a[], int a_size, const char* prompt)
{
    cprint(prompt);
    for (;;) {
        // Only the key is upper-cased: pressing y gives 'Y', which never matches a 'y' in a.
        const auto key = static_cast<char>(dos::toupper(dos::getch()));
        for (int i = 0; i < a_size; ++i) {
            if (key == a[i]) {
                dos::textcolor(7);
                dos::cprintf("%c\r\n", key);
                return a[i];
            }
        }
    }
}
