// The sprite demo. Each frame saves the background under every ball with
// GetSprite before drawing the ball, and puts it back in the reverse order
// once the frame is on the screen, so balls that overlap leave no trace.
#include "examples/sprites/sprites.h"

#include "platform/dos.h"

namespace sprites {

namespace {

constexpr int key_escape = 27;
constexpr int max_x = 320 - ball_size;
constexpr int max_y = 200 - ball_size;

// A grey ball lit from the top left, on colour 0, the transparent one.
void draw_ball(Mode13hLib& lib)
{
    for (int y = 0; y < ball_size; ++y) {
        for (int x = 0; x < ball_size; ++x) {
            // In half pixels from the centre, and from the highlight.
            const int cx = 2 * x - (ball_size - 1), cy = 2 * y - (ball_size - 1);
            const int hx = 2 * x - 9, hy = 2 * y - 9;
            if (cx * cx + cy * cy < ball_size * ball_size) {
                lib.PlotPixel(x, y, static_cast<unsigned char>(31 - (hx * hx + hy * hy) / 64));
            } else {
                lib.PlotPixel(x, y, 0);
            }
        }
    }
}

void bounce(int& position, int& step, int largest)
{
    position += step;
    if (position < 0) {
        position = -position;
        step = -step;
    } else if (position > largest) {
        position = 2 * largest - position;
        step = -step;
    }
}

int give_up(Mode13hLib& lib, const char* what, const char* filename)
{
    lib.ClosePage();
    lib.CloseMode13h();
    dos::textcolor(12);
    dos::cprintf("sprites: ");
    dos::textcolor(7);
    dos::cprintf("%s%s\r\n", what, filename);
    return 1;
}

int read_key()
{
    const int key = dos::getch();
    return key != 0 ? key : 256 + dos::getch();
}

}  // namespace

void draw_background(Mode13hLib& lib)
{
    // Blues of the default palette, from the darkest down to the palest.
    static const unsigned char sky[5] = {176, 104, 32, 56, 80};
    for (int band = 0; band < 5; ++band) {
        lib.Bar(0, band * 30, 319, 30, sky[band]);
    }
    for (int x = 0; x < 320; ++x) {
        const int height = 40 - (x % 80 > 40 ? x % 80 - 40 : 40 - x % 80);
        lib.VerticalLine(x, 150 - height, height - 1, 8);
    }
    for (int y = 150; y < 200; y += 10) {
        for (int x = 0; x < 320; x += 20) {
            lib.Bar(x, y, 19, 10, (x / 20 + y / 10) % 2 ? 120 : 192);
        }
    }
    lib.Rectangle(0, 0, 319, 199, 31);
    lib.BltText("SPRITES", 8, 8, 15);
    lib.BltText("q quits", 256, 188, 15);
}

int run_program(int argc, char** argv)
{
    return sprites_main(argc, argv);
}

int sprites_main(int argc, char** argv)
{
    const char* filename = argc > 1 ? argv[1] : "BALL.SPR";
    Mode13hLib lib;
    lib.SetMode13h();
    if (!lib.SetUpPage()) {
        return give_up(lib, "not enough memory for the page", "");
    }
    lib.ClearScreen(0);
    draw_ball(lib);
    const Sprite grabbed = lib.GetSprite(0, 0, ball_size, ball_size);
    if (grabbed.is_null()) {
        return give_up(lib, "not enough memory for the ball", "");
    }
    const int written = lib.WriteSpriteToDisk(filename, ball_size, ball_size, grabbed);
    dos::farfree(grabbed);
    if (!written) {
        return give_up(lib, "cannot write the sprite file ", filename);
    }
    const Sprite ball = lib.ReadSpriteFromDisk(filename);
    if (ball.is_null()) {
        return give_up(lib, "cannot read back the sprite file ", filename);
    }

    draw_background(lib);
    Ball balls[ball_count];
    for (int i = 0; i < ball_count; ++i) {
        balls[i] = first_balls[i];
    }
    Sprite under[ball_count];
    long frames = 0;
    int key = 0;
    while (key != 'q' && key != 'Q' && key != key_escape) {
        for (int i = 0; i < ball_count; ++i) {
            // A ball whose background cannot be saved is left out of the frame.
            under[i] = lib.GetSprite(balls[i].x, balls[i].y, ball_size, ball_size);
            if (!under[i].is_null()) {
                lib.DrawSprite(balls[i].x, balls[i].y, ball_size, ball_size, ball);
            }
        }
        lib.WaitVerticalRetrace();
        lib.CopyPageToScreen();
        ++frames;
        for (int i = ball_count - 1; i >= 0; --i) {
            if (!under[i].is_null()) {
                lib.DrawSpriteNoTrans(balls[i].x, balls[i].y, ball_size, ball_size, under[i]);
                dos::farfree(under[i]);
            }
        }
        for (Ball& b : balls) {
            bounce(b.x, b.dx, max_x);
            bounce(b.y, b.dy, max_y);
        }
        if (dos::kbhit()) {
            key = read_key();
        }
    }
    dos::farfree(ball);
    lib.ClosePage();
    lib.CloseMode13h();
    dos::cout << frames << " frames\n";
    return 0;
}

}  // namespace sprites
