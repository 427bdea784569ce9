// The sprite demo as a program of its own: the command line of the front
// ends, then the sprite file to write and read back.
#include "examples/sprites/sprites.h"
#include "host/entry/entry.h"

const host::ProgramInfo host::program = {
    .name = "sprites",
    .main = sprites::run_program,
    .summary = "sprites [FILE]: balls over a background on the off-screen page, 70 frames a second.",
    .title = "Sprites",
};
