// The picture viewer as a program of its own: the command line of the
// front ends, then the pictures.
#include "examples/show/show.h"
#include "host/entry/entry.h"

const host::ProgramInfo host::program = {
    .name = "show",
    .main = show::run_program,
    .summary = "show PICTURE.PCX...: a viewer of 320 x 200 PCX pictures on the virtual PC.",
    .title = "Show",
};
