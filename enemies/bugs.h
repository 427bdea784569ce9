// The enemies: the small, big and huge boxes and the falling bonus letter.
// Each one moves, draws and erases itself, tests itself against the ship and
// against one shot slot at a time, and keeps score and hit and their numbers
// on the play screen up to date. The game switches an enemy on by setting
// alive to 1.
#pragma once

#include <cstddef>

#include "gfxlib/mode13h.h"

// Shared with the game: the running phase's score, the damage, and the
// ship's extent as offsets from its x (it covers x + ship_front to
// x + ship_end - 1). Start values 0, 0, 0, 30.
extern int score, hit, ship_front, ship_end;

// score, hit, ship_front and ship_end back to their start values.
void reset_enemy_globals();

// A 4 x 4 outline in a random colour c (1..256; 256 draws as index 0).
class Bug {
public:
    int x;
    int y;
    int stop_x_pos;  // where drifting right ends and falling begins
    int c;
    int alive;

    Bug(int a, int b, int s);
    void move(int shipx, int shipy);
    void check_hits(int& shotx, int& shoty, int& fire);
    void die();

    // The swarm lives on the DOS heap, so that a run cut short leaves
    // nothing behind once the machine powers on again.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* object);
};

// An 8 x 8 outline in colour 112.
class Big_Bug {
public:
    int x;
    int y;
    int stop_x_pos;
    int alive;

    Big_Bug(int a, int b, int d);
    void move(int shipx, int shipy);
    void check_hits(int& shotx, int& shoty, int& fire);
    void die();
};

// A 121 x 41 outline in colour 65; the only enemy a shot destroys.
class Huge_Bug {
public:
    int x;
    int y;
    int stop_x_pos;
    int alive;

    Huge_Bug(int a, int b, int d);
    void move(int shipx, int shipy);
    void check_hits(int& shotx, int& shoty, int& fire);
    void die();
};

// The falling letter "B": caught, it shortens the ship and then repairs
// damage; it switches itself off when caught, struck or lost.
class Bonus_Item {
public:
    int x;
    int y;
    int stop_x_pos;
    int c;
    Mode13hLib mode13h;  // all of the letter's drawing goes through it
    int alive;

    Bonus_Item(int a, int b, int d);
    void move(int shipx, int shipy);
    void check_hits(int& shotx, int& shoty, int& fire);
};
