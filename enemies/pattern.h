// The life of every enemy, written once: the frame step, the ground and
// ship tests, the shot test, and the tones and readouts they share. What
// differs between the enemies comes from a Rules struct (see bugs.cpp):
//
//   left, right, bottom      shots are tested against the columns x + left to
//                            x + right, above the row y + bottom
//   erase(e), draw(e)
//   on_ground(e)             after the step
//   put_back_from_ground(e)
//   meets_ship(e, shipx, shipy)
//   put_back_after_ship(e), ship_met(shipx, shipy, mode13h)
//   put_back_when_struck(e), struck(mode13h)
#pragma once

#include "gfxlib/mode13h.h"

namespace enemies {

inline constexpr int top_left_column = 4;   // every enemy starts again here
inline constexpr int fall_limit_row = 147;  // no enemy steps further down

// sound, delay, nosound: the caller waits for the whole tone.
void tone(int hz, unsigned length_ms);
// count tones first_hz, first_hz + step_hz, ..., each followed by pause_ms
// of silence (a pause of 0 is none).
void tone_run(int first_hz, int step_hz, int count, unsigned length_ms, unsigned pause_ms);

// The numbers behind "Score = " and "Damage = ".
void show_score(Mode13hLib& mode13h);
void show_damage(Mode13hLib& mode13h);

// The same call with which a shot erases itself.
void erase_shot(int shotx, int shoty);

// True when the columns first_column to last_column all lie within the
// extent of the ship at shipx.
bool over_ship(int first_column, int last_column, int shipx);

// Drift right 2 pixels a frame until stop_x_pos, then fall 2 a frame.
template <class Enemy>
void step(Enemy& e)
{
    if (e.stop_x_pos > e.x) {
        e.x += 2;
    } else if (e.y < fall_limit_row) {
        e.y += 2;
    }
}

// One frame. The ship test sees the position after the ground test, so an
// enemy just put back at the top cannot meet the ship in the same frame;
// one that was put back is drawn again only by the next frame.
template <class Rules, class Enemy>
void take_frame(Enemy& e, int shipx, int shipy, Mode13hLib& mode13h)
{
    if (e.alive == 0) {
        return;
    }
    Rules::erase(e);
    step(e);
    Rules::draw(e);
    if (Rules::on_ground(e)) {
        Rules::erase(e);
        Rules::put_back_from_ground(e);
    }
    if (Rules::meets_ship(e, shipx, shipy)) {
        Rules::erase(e);
        Rules::put_back_after_ship(e);
        Rules::ship_met(shipx, shipy, mode13h);
    }
}

// One shot slot against the enemy as it was drawn last frame. Only the
// shot's top row is compared, with the enemy's bottom edge: a shot anywhere
// above that edge in the enemy's columns strikes it. The spent slot makes
// every later test of it in the frame do nothing.
template <class Rules, class Enemy>
void test_shot(Enemy& e, int& shotx, int& shoty, int& fire, Mode13hLib& mode13h)
{
    if (fire == 0 || e.alive == 0) {
        return;
    }
    if (!(shoty < e.y + Rules::bottom && e.x + Rules::left <= shotx && shotx <= e.x + Rules::right)) {
        return;
    }
    Rules::erase(e);
    Rules::put_back_when_struck(e);
    erase_shot(shotx, shoty);
    fire = 0;
    Rules::struck(mode13h);
}

template <class Rules, class Enemy>
void switch_off(Enemy& e)
{
    Rules::erase(e);
    e.alive = 0;
}

}  // namespace enemies
