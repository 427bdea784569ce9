/*
 * Plays the enemies' tones, redraws the score and damage numbers and tests columns against the
 * ship. The readouts show score and hit as they stand, so callers change the value first. The ship
 * test reads ship_front and ship_end, so it narrows as the ship is shortened.
 */
#include "enemies/pattern.h"

#include "enemies/bugs.h"
#include "platform/dos.h"
#include "vga/vga.h"

namespace enemies {

void tone(int hz, unsigned length_ms)
{
    dos::sound(hz);
    dos::delay(length_ms);
    dos::nosound();
}

// With (60, -2, 20, 100, 12) the pitch falls from 60 to 22 Hz and the caller waits 20 * 112 = 2240
// ms.
void tone_run(int first_hz, int step_hz, int count, unsigned length_ms, unsigned pause_ms)
{
    for (int z = 0; z < count; ++z) {
        tone(first_hz + step_hz * z, length_ms);
        if (pause_ms > 0) {
            dos::delay(pause_ms);
        }
    }
}

namespace {

constexpr int readout_width = 45;
constexpr int readout_height = 10;
constexpr unsigned char readout_colour = 90;

// Blank first: BltText sets only the pixels of each glyph, and a shorter
// number would leave the tail of the old one.
void show_number(Mode13hLib& mode13h, int value, int bar_x, int text_x, int y)
{
    // Room for nine characters and the terminator, a minus sign included.
    char text[10];
    dos::itoa(value, text, 10);
    mode13h.Bar(bar_x, y, readout_width, readout_height, 0);
    mode13h.BltText(text, text_x, y, readout_colour);
}

}  // namespace

void show_score(Mode13hLib& mode13h)
{
    show_number(mode13h, score, 268, 270, 5);
}

void show_damage(Mode13hLib& mode13h)
{
    show_number(mode13h, hit, 273, 275, 25);
}

void erase_shot(int shotx, int shoty)
{
    line(shotx, shoty - 1, shotx, shoty + 3, 0, -1);
}

bool over_ship(int first_column, int last_column, int shipx)
{
    // Overlapping one edge is not enough: with shipx 100 and ship_front 0, columns 98 to 101 give
    // false.
    return first_column >= shipx + ship_front && last_column <= shipx + ship_end;
}

}  // namespace enemies
