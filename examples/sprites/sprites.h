// The sprite demo: balls move over a background drawn on the off-screen
// page. Every refresh waits for the vertical retrace and then copies the
// page to the screen, so the picture changes 70 times a second and never
// tears. The ball is a sprite grabbed from the page, written to a sprite
// file and read back from it before it is drawn.
#pragma once

#include "gfxlib/mode13h.h"

namespace sprites {

// What DOS does when it starts the demo: the globals of the libraries it
// uses take their start values, then main runs. Returns the exit code.
int run_program(int argc, char** argv);

// sprites [FILE]: argv[0] is the program's name, then the sprite file to
// write and read back (BALL.SPR in the current folder without one). q or
// Escape quits; standard output then says how many frames were shown.
// Returns 0, or 1 when the page, the sprite or its file failed.
int sprites_main(int argc, char** argv);

inline constexpr int ball_size = 16;  // pixels across and down
inline constexpr int ball_count = 5;

// A ball's top-left corner and its move per frame. A ball bounces off the
// edges of the screen: a move that would carry it past one is reflected
// there.
struct Ball {
    int x, y, dx, dy;
};

// Where the balls are in the first frame, drawn in this order.
inline constexpr Ball first_balls[ball_count] = {
    {20, 30, 2, 1}, {150, 60, -3, 2}, {250, 140, 1, -3}, {60, 170, 4, -1}, {290, 10, -1, 2},
};

// The scene the balls move over, drawn on lib's surface.
void draw_background(Mode13hLib& lib);

}  // namespace sprites
