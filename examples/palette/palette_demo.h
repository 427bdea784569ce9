// The palette demo: nested frames in the colours that the hue cycle steps,
// faded in, then cycled through the six hues of init_palette with inc_pal,
// one step every 20 ms. Space fades the screen out and in again; the cycle
// goes on where it was.
#pragma once

namespace palette_demo {

// What DOS does when it starts the demo: the globals of the libraries it
// uses take their start values, then main runs. Returns the exit code.
int run_program(int argc, char** argv);

// palette: takes no arguments. q or Escape fades out and quits. Returns 0.
int palette_main(int argc, char** argv);

inline constexpr unsigned step_ms = 20;  // between two calls of inc_pal

}  // namespace palette_demo
