// The player's ship, a grey ramp on row y, and its five shot slots.
#include "enemies/bugs.h"
#include "game/quadrovex.h"
#include "vga/vga.h"

namespace game {

void draw_ship(int x, int y)
{
    fadeline(x + ship_front, y, x + ship_end, y, 16);
}

void redraw_ship(const game_state& g)
{
    // old_x already holds ship_front, so a narrowed ship fails this test in
    // every frame and is erased and redrawn even when it stands still.
    if (g.x != g.old_x || g.y != g.old_y) {
        line(g.old_x - 1, g.old_y, g.old_x + ship_end + 1, g.old_y, 0, -1);
        draw_ship(g.x, g.y);
    }
}

void init_shot(int& shotx, int& shoty, int& fire, int x, int y)
{
    shotx = x + 15;
    shoty = y - 3;
    fire = 1;
    for (int k = 0; k < 5; k++) {
        tone(475 - 25 * k, 4);
    }
}

void fire_shot(int& shotx, int& shoty, int& fire, int x, int y)
{
    line(shotx, shoty - 1, shotx, shoty + 3, 0, -1);
    if (shoty > 3) {
        shoty -= 3;
        fadeline(shotx, shoty, shotx, shoty + 2, 14);
    } else {
        // At the top: the idle slot waits at the ship's centre.
        fire = 0;
        shotx = x + 15;
        shoty = y;
    }
}

void start_shot(game_state& g)
{
    // While the weapons are down only the first two slots can start.
    if (g.fire == 0) {
        init_shot(g.shotx, g.shoty, g.fire, g.x, g.y);
    } else if (g.fire2 == 0) {
        init_shot(g.shot2x, g.shot2y, g.fire2, g.x, g.y);
    } else if (g.fire3 == 0 && g.level5b == 0) {
        init_shot(g.shot3x, g.shot3y, g.fire3, g.x, g.y);
    } else if (g.fire4 == 0 && g.level5b == 0) {
        init_shot(g.shot4x, g.shot4y, g.fire4, g.x, g.y);
    } else if (g.fire5 == 0 && g.level5b == 0) {
        init_shot(g.shot5x, g.shot5y, g.fire5, g.x, g.y);
    }
}

}  // namespace game
