// The tutorial's program (docs/TUTORIAL.md): a ship moved by the arrow keys
// over a sky, both pictures made by quadrovex-assets. The sky is loaded
// once onto a page of its own; each frame copies it onto a second page,
// draws the ship there, waits for the retrace and shows the page.
#include "gfxlib/mode13h.h"
#include "host/entry/entry.h"
#include "keyboard/kb.h"
#include "platform/dos.h"

namespace {

// As quadrovex-assets printed them: "ship.spr: 24 x 16".
constexpr int ship_width = 24;
constexpr int ship_height = 16;
constexpr int step = 2;  // pixels a frame while an arrow is held
constexpr int key_escape = 27;

int fail(Mode13hLib& screen, const char* message)
{
    screen.CloseMode13h();
    dos::cout << "ship: " << message << '\n';
    return 1;
}

int ship_main(int, char**)
{
    Mode13hLib sky;
    Mode13hLib frame;
    frame.SetMode13h();
    if (!sky.SetUpPage() || !frame.SetUpPage()) {
        return fail(frame, "no room for two pages");
    }
    if (!sky.LoadPCXFile("sky.pcx")) {
        return fail(frame, "sky.pcx cannot be loaded (quadrovex-assets pcx makes it)");
    }
    const Sprite ship = frame.ReadSpriteFromDisk("ship.spr");
    if (ship.is_null()) {
        return fail(frame, "ship.spr cannot be loaded (quadrovex-assets sprite makes it)");
    }
    int x = (320 - ship_width) / 2;
    int y = 200 - ship_height - 8;
    XKey();  // the arrows become held flags
    for (;;) {
        x += step * ((CursorRight && x < 320 - ship_width) - (CursorLeft && x > 0));
        y += step * ((CursorDown && y < 200 - ship_height) - (CursorUp && y > 0));
        dos::_fmemcpy(frame.vram, sky.vram, 64000);
        frame.DrawSprite(x, y, ship_width, ship_height, ship);
        frame.WaitVerticalRetrace();
        frame.CopyPageToScreen();
        if (dos::kbhit() && dos::getch() == key_escape) {
            break;
        }
    }
    NKey();
    dos::farfree(ship);
    frame.ClosePage();
    sky.ClosePage();
    frame.CloseMode13h();
    dos::cout << "ship: stopped at " << x << ", " << y << '\n';
    return 0;
}

// The loader: the keyboard module's globals as at the start.
int run_program(int argc, char** argv)
{
    reset_keyboard_globals();
    return ship_main(argc, argv);
}

}  // namespace

const host::ProgramInfo host::program = {
    .name = "ship",
    .main = run_program,
    .summary = "ship: a ship over a sky, moved by the arrow keys; Escape quits.",
    .title = "Ship",
    .takes_arguments = false,
};
