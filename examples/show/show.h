// The picture viewer: show PICTURE.PCX... shows 320 x 200 PCX pictures one
// at a time, each faded in with its own palette, and pages through them
// with the arrow keys. A file it cannot show is named on the text screen
// with the reason, and the viewer goes on at the next key.
#pragma once

namespace show {

// What DOS does when it starts the viewer: the globals of the libraries it
// uses take their start values, then main runs. Returns the exit code.
int run_program(int argc, char** argv);

// argv[0] is the program's name, then the pictures. Right, Page Down or
// Space shows the next picture, Left, Page Up or Backspace the one before
// (both wrap round), Escape or q quits. Returns 0, or 1 when no picture
// was named.
int show_main(int argc, char** argv);

}  // namespace show
