// The four enemies. Their frame, shot test and switching off are the one
// pattern of enemies/pattern.h; what sets them apart is the rules struct of
// each, below: size and colour, the ground and where they are put back, the
// ship test and what meeting the ship does, what a strike does, their sounds.
#include "enemies/bugs.h"

#include "enemies/pattern.h"
#include "platform/dos.h"
#include "vga/vga.h"

int score = 0;
int hit = 0;
int ship_front = 0;
int ship_end = 30;

void reset_enemy_globals()
{
    score = 0;
    hit = 0;
    ship_front = 0;
    ship_end = 30;
}

namespace {

using enemies::top_left_column;

int random_colour()
{
    return dos::random(256) + 1;
}

// What the three boxes share: an outline from (x, y) to (x + right,
// y + bottom) drawn with square, 10 damage for a crash, a 220 Hz tone and
// points for a strike. Box is the rules struct that derives from it.
template <class Box>
struct outline_box {
    template <class Enemy>
    static void erase(Enemy& box)
    {
        square(box.x, box.y, box.x + Box::right, box.y + Box::bottom, 0);
    }
    template <class Enemy>
    static void draw(Enemy& box)
    {
        square(box.x, box.y, box.x + Box::right, box.y + Box::bottom, Box::colour(box));
    }
    static void ship_met(int, int, Mode13hLib& mode13h)
    {
        Box::crash_sound();
        hit += 10;
        enemies::show_damage(mode13h);
    }
    static void struck(Mode13hLib& mode13h)
    {
        enemies::tone(220, 150);
        score += Box::strike_points;
        enemies::show_score(mode13h);
    }
};

struct small_box : outline_box<small_box> {
    static constexpr int left = 0, right = 3, bottom = 3;
    static constexpr int strike_points = 10;

    static unsigned colour(const Bug& b) { return static_cast<unsigned>(b.c); }
    static bool on_ground(const Bug& b) { return b.y >= 144; }
    static void put_back_from_ground(Bug& b)
    {
        b.x = top_left_column;
        b.y = 4;
        b.alive = 1;
        b.stop_x_pos = dos::random(150) + 40;
        b.c = random_colour();
    }
    // The whole box over the ship, the ship's row below its top row.
    static bool meets_ship(const Bug& b, int shipx, int shipy)
    {
        return enemies::over_ship(b.x, b.x + right, shipx) && b.y < shipy && shipy <= b.y + bottom;
    }
    static void put_back_after_ship(Bug& b) { put_back_from_ground(b); }
    static void crash_sound() { enemies::tone(100, 150); }
    static void put_back_when_struck(Bug& b)
    {
        b.x = top_left_column;
        b.y = dos::random(10) + 2;
        b.alive = 1;
        b.c = random_colour();
        b.stop_x_pos = dos::random(150) + 40;
    }
};

struct big_box : outline_box<big_box> {
    static constexpr int left = 0, right = 7, bottom = 7;
    static constexpr int strike_points = 10;

    static unsigned colour(const Big_Bug&) { return 112; }
    static bool on_ground(const Big_Bug& b) { return b.y >= 139; }
    static void put_back_from_ground(Big_Bug& b)
    {
        b.x = top_left_column;
        b.y = dos::random(10) + 10;
        b.stop_x_pos = dos::random(150) + 40;
        b.alive = 1;
    }
    static bool meets_ship(const Big_Bug& b, int shipx, int shipy)
    {
        return enemies::over_ship(b.x, b.x + right, shipx) && b.y < shipy && shipy <= b.y + bottom;
    }
    // After a crash or a strike it falls again at the same column.
    static void put_back_after_ship(Big_Bug& b) { put_back_when_struck(b); }
    static void crash_sound() { enemies::tone(60, 150); }
    static void put_back_when_struck(Big_Bug& b)
    {
        b.x = top_left_column;
        b.y = 7;
        b.alive = 1;
    }
};

struct huge_box : outline_box<huge_box> {
    static constexpr int left = 0, right = 120, bottom = 40;
    static constexpr int strike_points = 20;

    static unsigned colour(const Huge_Bug&) { return 65; }
    static bool on_ground(const Huge_Bug& b) { return b.y + bottom >= 146; }
    static void put_back_from_ground(Huge_Bug& b)
    {
        b.x = top_left_column;
        b.y = dos::random(10) + 10;
        b.stop_x_pos = dos::random(45) + 10;
        b.alive = 1;
    }
    // Wider than the ship: only the ship's front point has to lie under it,
    // and its top row may be the ship's row.
    static bool meets_ship(const Huge_Bug& b, int shipx, int shipy)
    {
        const int front = shipx + ship_front;
        return b.y <= shipy && shipy <= b.y + bottom && b.x <= front && front <= b.x + right;
    }
    static void put_back_after_ship(Huge_Bug& b)
    {
        b.x = top_left_column;
        b.y = 7;
        b.alive = 1;
    }
    static void crash_sound() { enemies::tone_run(60, -2, 20, 100, 12); }
    // Destroyed: left erased at the top until the game switches it on.
    static void put_back_when_struck(Huge_Bug& b)
    {
        b.x = top_left_column;
        b.y = 7;
        b.alive = 0;
    }
};

// The letter is tested as the 7 columns x - 2 to x + 4, not the glyph's own
// columns x to x + 7.
struct bonus_letter {
    static constexpr int left = -2, right = 4, bottom = 3;

    // Covers the whole 8 x 8 glyph, and whatever else lies in the block.
    static void erase(Bonus_Item& b) { b.mode13h.Bar(b.x, b.y, 9, 9, 0); }
    static void draw(Bonus_Item& b) { b.mode13h.BltText("B", b.x, b.y, static_cast<unsigned char>(b.c)); }
    // Lost, silently.
    static bool on_ground(const Bonus_Item& b) { return b.y >= 138; }
    static void put_back_from_ground(Bonus_Item& b)
    {
        b.x = top_left_column;
        b.y = dos::random(10) + 10;
        b.stop_x_pos = dos::random(85) + 10;
        b.alive = 0;
    }
    static bool meets_ship(const Bonus_Item& b, int shipx, int shipy)
    {
        return b.y - 2 <= shipy && shipy <= b.y + bottom && enemies::over_ship(b.x + left, b.x + right, shipx);
    }
    static void put_back_after_ship(Bonus_Item& b) { wait_at_top(b); }
    // Caught: shorten the ship by 5 pixels at each end down to 10 pixels,
    // then take 10 off the damage.
    static void ship_met(int shipx, int shipy, Mode13hLib& mode13h)
    {
        enemies::tone_run(160, 2, 20, 100, 12);
        line(shipx + ship_front, shipy, shipx + ship_end, shipy, 0, -1);
        if (ship_front > 9 && ship_end < 21) {
            if (hit > 0) {
                hit -= 10;
                enemies::show_damage(mode13h);
            }
        } else {
            if (ship_front < 10) {
                ship_front += 5;
            }
            if (ship_end > 20) {
                ship_end -= 5;
            }
        }
        fadeline(shipx + ship_front, shipy, shipx + ship_end, shipy, 16);
    }
    // Struck: destroyed without reward.
    static void put_back_when_struck(Bonus_Item& b) { wait_at_top(b); }
    static void struck(Mode13hLib&) { enemies::tone_run(150, -3, 10, 150, 0); }

    // Waits for the next release at (4, 7), towards the same column.
    static void wait_at_top(Bonus_Item& b)
    {
        b.x = top_left_column;
        b.y = 7;
        b.alive = 0;
    }
};

}  // namespace

// Each constructor reseeds from the clock before any draw, so enemies made
// within the same second start the same sequence (and the same colour).
Bug::Bug(int a, int b, int s)
{
    x = a;
    y = b;
    alive = 0;
    stop_x_pos = s;
    dos::randomize();
    c = random_colour();
}

void Bug::move(int shipx, int shipy)
{
    Mode13hLib mode13h;
    enemies::take_frame<small_box>(*this, shipx, shipy, mode13h);
}

void Bug::check_hits(int& shotx, int& shoty, int& fire)
{
    Mode13hLib mode13h;
    enemies::test_shot<small_box>(*this, shotx, shoty, fire, mode13h);
}

void Bug::die()
{
    enemies::switch_off<small_box>(*this);
}

void* Bug::operator new(std::size_t bytes)
{
    return dos::heap_new(bytes);
}

void Bug::operator delete(void* object)
{
    dos::heap_delete(object);
}

Big_Bug::Big_Bug(int a, int b, int d)
{
    x = a;
    y = b;
    alive = 0;
    stop_x_pos = d;
    dos::randomize();
}

void Big_Bug::move(int shipx, int shipy)
{
    Mode13hLib mode13h;
    enemies::take_frame<big_box>(*this, shipx, shipy, mode13h);
}

void Big_Bug::check_hits(int& shotx, int& shoty, int& fire)
{
    Mode13hLib mode13h;
    enemies::test_shot<big_box>(*this, shotx, shoty, fire, mode13h);
}

void Big_Bug::die()
{
    enemies::switch_off<big_box>(*this);
}

Huge_Bug::Huge_Bug(int a, int b, int d)
{
    x = a;
    y = b;
    alive = 0;
    stop_x_pos = d;
    dos::randomize();
}

void Huge_Bug::move(int shipx, int shipy)
{
    Mode13hLib mode13h;
    enemies::take_frame<huge_box>(*this, shipx, shipy, mode13h);
}

void Huge_Bug::check_hits(int& shotx, int& shoty, int& fire)
{
    Mode13hLib mode13h;
    enemies::test_shot<huge_box>(*this, shotx, shoty, fire, mode13h);
}

void Huge_Bug::die()
{
    enemies::switch_off<huge_box>(*this);
}

Bonus_Item::Bonus_Item(int a, int b, int d)
{
    x = a;
    y = b;
    alive = 0;
    stop_x_pos = d;
    dos::randomize();
    c = random_colour();
}

void Bonus_Item::move(int shipx, int shipy)
{
    enemies::take_frame<bonus_letter>(*this, shipx, shipy, mode13h);
}

void Bonus_Item::check_hits(int& shotx, int& shoty, int& fire)
{
    enemies::test_shot<bonus_letter>(*this, shotx, shoty, fire, mode13h);
}
