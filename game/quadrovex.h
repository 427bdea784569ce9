// The program: its entry function, the state main owns, and the routines the
// frame loop is made of (the ship and its shots, the level schedule, the
// change of phase and the end of the game).
#pragma once

#include "enemies/bugs.h"
#include "gfxlib/mode13h.h"

namespace game {

// What DOS does when it starts the program: the program's and its
// libraries' globals take their start values, then main runs. Returns the
// exit code.
int run_program();

// The program's entry function: one game, then the end.
int main();

// The frame counter behind every cycle_delay, one for all callers.
extern int t;

// 1 (and the counter back to 0) once the counter has passed d, else 0.
int cycle_delay(int d);

inline constexpr int swarm_size = 11;

// Everything main keeps for one game. Flags are 0 or 1.
struct game_state {
    int x = 50;     // the ship's origin; moves by 2
    int y = 134;    // the ship's row
    int old_x = 0;  // x + ship_front at the start of the frame
    int old_y = 0;
    char ch = 0;   // the last key read; stays until another key or a space
    int del = 20;  // the frame delay in milliseconds, 0..2560
    int phase = 1;

    // The five shot slots: fire flag, column, top row.
    int fire = 0, shotx = 0, shoty = 0;
    int fire2 = 0, shot2x = 0, shot2y = 0;
    int fire3 = 0, shot3x = 0, shot3y = 0;
    int fire4 = 0, shot4x = 0, shot4y = 0;
    int fire5 = 0, shot5x = 0, shot5y = 0;

    // The level schedule.
    int level3 = 0, level4 = 0, level5 = 0, level5b = 0;
    int t2 = 0, t3 = 0, t4 = 0, t5 = 0;  // "Level n" shown in this phase
    int trig = 0;                        // the swarm exists
    int bonus_trig = 0;
    int old_score = 0;  // the score at the last bonus release
    int bonus1 = 0;
    int total = 0;  // the first phase's score, banked at its end

    // Built in this order: each constructor reseeds the generator.
    Bug bug1{4, 4, 85};
    Bug bug2{4, 2, 90};
    Big_Bug bigbug{4, 7, 122};
    Big_Bug bigbug2{4, 15, 89};
    Huge_Bug hugebug{4, 5, 35};
    Bonus_Item bonus{4, 9, 98};
    Bug* bugs[swarm_size]{};  // the swarm, on the heap while trig is 1
    Mode13hLib mode13h;
};

// One tone: sound, delay(length_ms), nosound, then delay(pause_ms) if any.
void tone(int hz, unsigned length_ms, unsigned pause_ms = 0);
void play_start_jingle();

// The ship and its shots.
void draw_ship(int x, int y);
void redraw_ship(const game_state& g);
void init_shot(int& shotx, int& shoty, int& fire, int x, int y);
void fire_shot(int& shotx, int& shoty, int& fire, int x, int y);
void start_shot(game_state& g);

// An enemy's shot tests against the five slots, in slot order.
template <class Enemy>
void test_shots(game_state& g, Enemy& enemy)
{
    enemy.check_hits(g.shotx, g.shoty, g.fire);
    enemy.check_hits(g.shot2x, g.shot2y, g.fire2);
    enemy.check_hits(g.shot3x, g.shot3y, g.fire3);
    enemy.check_hits(g.shot4x, g.shot4y, g.fire4);
    enemy.check_hits(g.shot5x, g.shot5y, g.fire5);
}

// The play screen: HUD texts, the playfield outline, the ship.
void draw_play_screen(game_state& g);

// One frame of the loop, and the loop's test.
void run_frame(game_state& g);
bool game_goes_on(const game_state& g);

// The level schedule, steps 10 to 13 of a frame.
void move_swarm(game_state& g);
void release_bonus(game_state& g);
void apply_level_rules(game_state& g);
void check_phase_end(game_state& g);
void delete_swarm(game_state& g);

// After the last frame: the result screen, the closing tones, the keyboard
// handler removed.
void end_of_game(game_state& g);

}  // namespace game
