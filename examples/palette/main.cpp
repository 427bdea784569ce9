// The palette demo as a program of its own. It reads no arguments.
#include "examples/palette/palette_demo.h"
#include "host/entry/entry.h"

const host::ProgramInfo host::program = {
    .name = "palette",
    .main = palette_demo::run_program,
    .summary = "palette: the hue cycle and the fades of the palette module on the virtual PC.",
    .title = "Palette",
    .takes_arguments = false,
};
