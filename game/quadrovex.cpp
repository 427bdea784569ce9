// The program's entry: the story screen, the play screen, the frame loop.
#include "game/quadrovex.h"

#include "console/text.h"
#include "enemies/bugs.h"
#include "gfxlib/mode13h.h"
#include "keyboard/kb.h"
#include "palette/fade.h"
#include "platform/dos.h"
#include "vga/vga.h"

namespace game {

namespace {

// Takes the player from the story text through one whole game to the closing screen. run_program
// gives the shared globals their start values and calls main, which holds the game_state as a
// local and passes it by reference to the game's routines. run_frame then reads input, moves the
// ship and shots, tests hits, moves the enemies and applies the level schedule, until game_goes_on
// sees a quit key or too much damage.
const char* const story[] = {
    "\n#GQ#guadrovex#d!\n\n",
    "#EA#Dlien boxes are threatening to destroy the city below#d!\n",
    "#DCan you save us#d? #DWith your corny ability to fire several\n",
    "#Dshots at a time#d, #Dyou are our only hope oh corny one#d!\n",
    "#DLook for help that we send as falling #Gletter B's#d, #Dthey\n",
    "#Dare bonus items#d. #DCatch them with your ship to remove some\n",
    "#Ddamage from your ship#d! #DBe carefull#d, #Dyou can only take\n",
    "#W4 #Ddirect hits before #RPOOF#D!\n\n",
    "#DUse the #Marrow keys #Dto move side to side#d, #Mspace bar #Dto shoot#d.\n",
    "#DUse the keys #d: #M+#d, #M- #Dto increase or decrease the program speed#d.\n",
    "\n#Ehit a key to begin #d..",
};

// g.ch keeps its value between frames, so + or - goes on changing the delay in each frame until
// another key is read: from 20, + gives 15, 10, 5, 0 and stops there. Space is cleared at once, so
// one key read starts at most one shot.
void act_on_key(game_state& g)
{
    switch (dos::tolower(g.ch)) {
        case ' ':
            start_shot(g);
            g.ch = 0;
            break;
        case '+':
        case '=':
            if (g.del > 4) {
                g.del -= 5;
            }
            break;
        case '-':
        case '_':
            if (g.del < 2556) {
                g.del += 5;
            }
            break;
        default:
            break;  // "q" and "t" are seen by the loop test and the phase end
    }
}

}  // namespace

int run_program()
{
    reset_enemy_globals();
    reset_palette_globals();
    reset_keyboard_globals();
    vga = pc::video_window;
    t = 0;
    return main();
}

void tone(int hz, unsigned length_ms, unsigned pause_ms)
{
    dos::sound(hz);
    dos::delay(length_ms);
    dos::nosound();
    if (pause_ms > 0) {
        dos::delay(pause_ms);
    }
}

void play_start_jingle()
{
    // These 33 tones rise from 300 to 364 Hz; with the second loop the game stands still for about
    // 3.6 seconds.
    for (int k = 0; k < 33; k++) {
        tone(300 + 2 * k, 55);
    }
    for (int k = 0; k < 5; k++) {
        tone(550, 80, 270);
    }
}

void draw_play_screen(game_state& g)
{
    g.mode13h.BltText("Score = 0", 210, 5, 60);
    g.mode13h.BltText("Damage = 0", 210, 25, 60);
    g.mode13h.BltText("Level 1", 210, 55, 97);
    g.mode13h.BltText("+ = faster", 210, 136, 34);
    g.mode13h.BltText("- = slower", 210, 148, 34);
    g.mode13h.BltText("Quadrovex", 5, 185, 33);
    square(0, 0, 200, 150, 80);
    draw_ship(g.x, g.y);
}

bool game_goes_on(const game_state& g)
{
    return dos::tolower(g.ch) != 'q' && hit < 40;
}

void run_frame(game_state& g)
{
    g.old_x = g.x + ship_front;
    g.old_y = g.y;
    // getch would wait for a key and hold up the frame, so it is called only when one is ready.
    if (dos::kbhit()) {
        g.ch = static_cast<char>(dos::getch());
    }
    if (CursorRight && g.x + ship_end + 1 < 200) {
        g.x += 2;
    }
    if (CursorLeft && g.x > 2) {
        g.x -= 2;
    }
    act_on_key(g);
    redraw_ship(g);

    auto advance = [&g](int& shotx, int& shoty, int& fire) {
        if (fire) {
            fire_shot(shotx, shoty, fire, g.x, g.y);
        }
    };
    // A shot started in this frame already moves here: with the ship on row 134 it starts at 131
    // and is first drawn at 128.
    advance(g.shotx, g.shoty, g.fire);
    advance(g.shot2x, g.shot2y, g.fire2);
    advance(g.shot3x, g.shot3y, g.fire3);
    advance(g.shot4x, g.shot4y, g.fire4);
    advance(g.shot5x, g.shot5y, g.fire5);

    test_shots(g, g.bug1);
    test_shots(g, g.bug2);
    test_shots(g, g.bigbug);
    test_shots(g, g.bigbug2);
    test_shots(g, g.hugebug);
    test_shots(g, g.bonus);

    g.bug1.move(g.x, g.y);
    g.bug2.move(g.x, g.y);
    g.bigbug.move(g.x, g.y);
    g.bigbug2.move(g.x, g.y);
    g.hugebug.move(g.x, g.y);
    g.bonus.move(g.x, g.y);

    // A swarm that apply_level_rules builds first moves in the next frame.
    move_swarm(g);
    release_bonus(g);
    apply_level_rules(g);
    check_phase_end(g);

    dos::delay(static_cast<unsigned>(g.phase == 1 ? g.del + 30 : g.del));
}

int main()
{
    game_state g;

    for (const char* text : story) {
        cprint(text);
    }
    dos::getch();  // any key starts; it is thrown away
    XKey();
    fade_out();
    vga_mode();
    // The new mode's default palette is what every later fade-in ends on.
    for (int z = 0; z < 256; z++) {
        get_palette(z, &original_pal[z]);
    }
    // bug1 opens the game; the schedule raises the other enemies' flags later.
    g.bug1.alive = 1;
    draw_play_screen(g);
    fade_in();
    play_start_jingle();

    while (game_goes_on(g)) {
        run_frame(g);
    }
    end_of_game(g);
    return 0;
}

}  // namespace game
