// The level schedule: the score drives five levels, the swarm of the
// weapons-down stage, the bonus releases and the change of phase. Delayed
// steps wait on cycle_delay, whose counter all callers share, so two rules
// that call it in one frame make it rise twice as fast.
#include "enemies/bugs.h"
#include "game/quadrovex.h"
#include "palette/fade.h"
#include "platform/dos.h"
#include "vga/vga.h"

namespace game {

// Steers the game by comparing the global score with overlapping windows once per frame and
// raising or clearing the enemies' alive flags. The level flags in game_state record the stage
// reached, so they help decide which rule applies where windows overlap. Clearing them at the
// change of phase lets the same schedule run a second time. The swarm's members live on the heap
// from create_swarm until delete_swarm, and trig guards the use of their pointers.
int t = 0;

// The old value is tested, so counting from 0 the result is 1 on call d + 2: for d = 17 the 19th
// call sees 18. A rule that stops calling midway leaves its count to the next caller, whose wait
// is then shorter.
int cycle_delay(int d)
{
    const int v = t;
    t++;
    if (v > d) {
        t = 0;
        return 1;
    }
    return 0;
}

namespace {

void play_level_tones()
{
    for (int k = 0; k < 6; k++) {
        tone(380 + 20 * k, 80, 40);
    }
}

void play_weapons_tones()
{
    for (int k = 0; k < 7; k++) {
        tone(300 + 3 * k, 10, 50);
    }
}

void play_fanfare()
{
    // Since k is multiplied by r, the first pass repeats three flat notes and later ones sweep
    // wider, up to 3200 Hz at r = 7, k = 9. The game halts for about 3.2 seconds.
    for (int r = 0; r < 8; r++) {
        for (int k = 0; k < 10; k++) {
            tone(220 + 30 * k * r, 10, 5);
        }
        for (int k = 0; k < 10; k++) {
            tone(50 + 50 * k * r, 6, 10);
        }
        for (int k = 0; k < 4; k++) {
            tone(340 + 35 * k * r, 5, 16);
        }
    }
}

// Called repeatedly while a level's rule applies; shown limits the tones and the text to once per
// phase.
void announce_level(game_state& g, int& shown, const char* notice)
{
    if (shown == 0) {
        play_level_tones();
        g.mode13h.Bar(210, 55, 70, 10, 0);
        g.mode13h.BltText(notice, 210, 55, 97);
        shown = 1;
    }
}

// Overwrites the pointers without deleting, so the caller must first see trig at 0.
void create_swarm(game_state& g)
{
    for (int i = 0; i < swarm_size; i++) {
        // Drawn before the member is built: its constructor reseeds from the
        // clock, so members built within one second draw the same column.
        const int stop_x_pos = dos::random(150) + 40;
        g.bugs[i] = new Bug(i + 4, 2 * i + 2, stop_x_pos);
        g.bugs[i]->alive = 1;
    }
}

void change_phase(game_state& g)
{
    g.level3 = 0;
    g.level4 = 0;
    g.level5 = 0;
    g.level5b = 0;
    g.t2 = 0;
    g.t3 = 0;
    g.t4 = 0;
    g.t5 = 0;
    g.bonus_trig = 0;
    if (g.trig == 1) {
        delete_swarm(g);
    }
    g.trig = 0;
    g.del = 20;
    g.total = g.total + score;
    score = -10;  // the second phase's first hit brings it to 0

    fade_out();
    clear(0);
    g.mode13h.BltText("Phase ][", 75, 130, 43);
    fade_in();
    dos::delay(static_cast<unsigned>(g.del * 3 + 5000));

    fade_out();
    clear(0);
    draw_play_screen(g);
    g.mode13h.BltText("Phase ][", 210, 185, 43);
    fade_in();

    play_start_jingle();

    g.bigbug.die();
    g.bug1.alive = 1;
    g.phase = 2;
}

}  // namespace

// Nulling each pointer makes a second call harmless; trig is left to the caller.
void delete_swarm(game_state& g)
{
    for (Bug*& member : g.bugs) {
        delete member;
        member = nullptr;
    }
}

void move_swarm(game_state& g)
{
    if (g.level5 == 1 && g.level5b == 1 && score < 245 && g.trig == 1) {
        for (Bug* member : g.bugs) {
            test_shots(g, *member);
            member->move(g.x, g.y);
        }
    }
}

void release_bonus(game_state& g)
{
    g.bonus1 = 0;
    if (score % 100 == 0 && score > 0 && g.bonus_trig == 0) {
        g.bonus1 = cycle_delay(17);
    }
    if (g.bonus1 == 1) {
        g.bonus.alive = 1;
        g.bonus_trig = 1;
        g.old_score = score;
        g.bonus1 = 0;
    }
    // Rearmed once the score has moved on and the bonus is gone, so staying at 100 releases one
    // bonus, not a series.
    if (score != g.old_score && g.bonus_trig == 1 && g.bonus.alive == 0) {
        g.bonus_trig = 0;
    }
}

void apply_level_rules(game_state& g)
{
    if (score > 20 && score < 60 && g.level3 == 0 && g.level4 == 0 && g.level5 == 0) {
        g.bug1.die();
        g.bigbug.alive = 1;
        announce_level(g, g.t2, "Level 2");
    }
    if (score > 50 && score < 90 && g.level3 == 0) {
        g.level3 = cycle_delay(15);
        announce_level(g, g.t3, "Level 3");
    }
    // Raised again in each frame while level3 is 1, so bigbug2 keeps coming back until level 4's
    // rule clears the flag.
    if (g.level3 == 1) {
        g.bigbug2.alive = 1;
    }
    if (score > 85 && score < 145 && g.level4 == 0) {
        g.level3 = 0;
        g.level4 = cycle_delay(28);
        announce_level(g, g.t4, "Level 4");
    }
    if (g.level4 == 1) {
        g.bug2.alive = 1;
    }
    if (score > 140 && score < 185 && g.level5 == 0) {
        g.level5 = cycle_delay(30);
        g.level4 = 0;
        announce_level(g, g.t5, "Level 5");
    }
    // The limit stops the revival: from 185 on hugebug can stay dead, which the next rule waits
    // for.
    if (g.level5 == 1 && score < 185) {
        g.bug1.die();
        g.bug2.die();
        g.bigbug.die();
        g.bigbug2.die();
        g.hugebug.alive = 1;
    }
    if (score > 180 && score < 245 && g.level5 == 1 && g.level5b == 0 && g.hugebug.alive == 0) {
        g.hugebug.die();
        if (g.trig == 0) {
            create_swarm(g);
        }
        g.trig = 1;
        g.level5b = 1;
        g.mode13h.BltText("Weapons", 210, 75, 140);
        play_weapons_tones();
        g.mode13h.BltText(" Down!", 210, 85, 140);
        play_weapons_tones();
    }
    if (score > 240 && score < 300 && g.level5b == 1 && g.level5 == 1) {
        g.mode13h.Bar(210, 75, 65, 20, 0);
        g.mode13h.Bar(210, 85, 65, 20, 0);
        g.level5b = 0;
        g.level5 = 0;
        // die leaves the members allocated; trig stays 1 so that change_phase or end_of_game
        // deletes them.
        if (g.trig == 1) {
            for (Bug* member : g.bugs) {
                member->die();
            }
        }
        g.bigbug.alive = 1;
        g.bug1.alive = 1;
    }
}

void check_phase_end(game_state& g)
{
    if (score > 295 || dos::tolower(g.ch) == 't') {
        play_fanfare();
        if (g.phase == 2) {
            g.ch = 'q';  // the loop test ends the game after this frame
        } else {
            change_phase(g);
        }
    }
}

}  // namespace game
