#include "examples/palette/palette_demo.h"

#include "gfxlib/mode13h.h"
#include "palette/fade.h"
#include "platform/dos.h"

namespace palette_demo {

namespace {

constexpr int key_escape = 27;

// The entries init_palette gives a hue, from the darkest to the brightest.
const unsigned char ramp[11] = {5, 20, 7, 56, 57, 59, 60, 61, 62, 63, 4};

void draw(Mode13hLib& lib)
{
    lib.BltText("init_palette, inc_pal", 76, 6, 97);
    for (int i = 0; i < 11; ++i) {
        lib.Bar(20 + 8 * i, 24 + 6 * i, 279 - 16 * i, 140 - 12 * i, ramp[i]);
    }
    // The greys that every hue palette shares, then all of entries 0..63:
    // those without a hue go dark.
    for (int grey = 1; grey <= 3; ++grey) {
        lib.Bar(20 + 30 * (grey - 1), 168, 29, 6, static_cast<unsigned char>(grey));
    }
    for (int entry = 0; entry < 64; ++entry) {
        lib.Bar(32 + 4 * entry, 176, 3, 6, static_cast<unsigned char>(entry));
    }
    lib.BltText("Space fades, q quits", 80, 188, 80);
}

int read_key()
{
    const int key = dos::getch();
    return key != 0 ? key : 256 + dos::getch();
}

}  // namespace

int run_program(int argc, char** argv)
{
    reset_palette_globals();
    return palette_main(argc, argv);
}

int palette_main(int, char**)
{
    Mode13hLib lib;
    lib.SetMode13h();
    // The new mode's palette is what fade_in ends on.
    for (int z = 0; z < 256; z++) {
        get_palette(z, &original_pal[z]);
    }
    draw(lib);
    fade_in();

    init_palette();
    // The cycle heads first for whatever palette holds: the first hue
    // rather than black.
    for (int i = 0; i < 256; i++) {
        palette[i] = pals[c_pal][i];
    }
    int key = 0;
    while (key != 'q' && key != 'Q' && key != key_escape) {
        inc_pal();
        dos::delay(step_ms);
        if (dos::kbhit()) {
            key = read_key();
            if (key == ' ') {
                fade_out();
                fade_in();
            }
        }
    }
    fade_out();
    lib.CloseMode13h();
    return 0;
}

}  // namespace palette_demo
