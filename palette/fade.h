// The DAC palette: single entries through the ports, timed fades of entries
// 0..63 to black and back, and a slow hue cycle over the same entries.
// Entries 64..255 are never changed by a fade or by the cycle.
#pragma once

struct rgb_color_typ {
    unsigned char red, green, blue;  // 0..63 each
};
typedef rgb_color_typ rgb_color;
typedef rgb_color_typ* rgb_color_ptr;

// The palette fade_in ends on; fade_out fills it, and so does the game after
// each change of video mode.
extern rgb_color original_pal[256];
// The black target of the fades (entries 0..63).
extern rgb_color pal[256];

void set_palette(int index, rgb_color color);
void get_palette(int index, rgb_color_ptr color);

// Moves entries 0..63 towards palette[0..63] by speed per step, in 63 / speed
// steps of 20 ms.
void fade_screen(int speed, rgb_color_ptr palette);
void fade_out();
void fade_in();

// The cycle: the current target, the target palettes ([0] white, [1]..[6]
// the hue ramps), steps taken towards the target, the target's number, the
// move per step, and the directions of the entry being stepped (the fades
// use fade and the directions too).
extern rgb_color palette[256];
extern rgb_color pals[7][256];
extern int fade;
extern int c_pal;
extern int speed;
extern int r_dir, g_dir, b_dir;

void init_palette();
// One step of the cycle: 64 calls move entries 0..63 towards the target,
// the 65th moves on to the next target.
void inc_pal();

// Every global of this module back to its start value.
void reset_palette_globals();
