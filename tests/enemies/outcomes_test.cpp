// What the ground, a crash, a catch and a strike do to each enemy: where it
// is put back, the counters and their readouts, the tones, the ship; and
// colours, die and the swarm's heap.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/enemies/enemies_fixture.h"
#include "vga/vga.h"

namespace {

using enemytest::calendar_s;
using enemytest::EnemiesTest;
using enemytest::falling_to;
using enemytest::Generator;
using enemytest::screen;
using enemytest::ship_row;

// The position and state that all four enemy classes have in common, copied out so that one check
// serves them all.
struct Placement {
    int x, y, stop_x_pos, alive;
};

template <class Enemy>
Placement placement(const Enemy& e)
{
    return {e.x, e.y, e.stop_x_pos, e.alive};
}

void expect_at(const Placement& actual, const Placement& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.stop_x_pos, expected.stop_x_pos);
    EXPECT_EQ(actual.alive, expected.alive);
}

// A shot in the enemy's left column, far above it.
template <class Enemy>
void strike(Enemy& e)
{
    // check_hits takes the shot by reference and clears fire when it strikes, so it needs
    // variables rather than constants. The enemy must be switched on beforehand, or the shot
    // passes it by.
    int shotx = e.x;
    int shoty = 20;
    int fire = 1;
    e.check_hits(shotx, shoty, fire);
    // A failed ASSERT returns from this helper only; the test that called it carries on.
    ASSERT_EQ(fire, 0);
}

TEST_F(EnemiesTest, SmallBoxPutBackAfterGroundCrashAndStrike)
{
    // The constructor seeds the runtime's generator from the calendar, and draws repeats the same
    // sequence from the same seed. Expected values must therefore be drawn in the enemy's own
    // order, and one draw more or less would shift every later one.
    Generator draws(calendar_s);
    const int first_colour = draws.random(256) + 1;
    Bug b(4, 4, 85);
    EXPECT_EQ(b.c, first_colour);

    // Row 144 is the ground for the small box. Column 100 is clear of the ship, which spans 50 to
    // 79, so the ground alone decides the outcome.
    falling_to(b, 100, 144);
    b.move(50, ship_row);
    // The ground and the crash draw the stop column first, from 40 to 189, and then the colour,
    // from 1 to 256.
    const int ground_stop = draws.random(150) + 40;
    const int ground_colour = draws.random(256) + 1;
    expect_at(placement(b), {4, 4, ground_stop, 1});
    EXPECT_EQ(b.c, ground_colour);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(hit, 0);
    EXPECT_TRUE(enemytest::speaker_calls().empty());

    falling_to(b, 60, 132);
    b.move(50, ship_row);
    const int crash_stop = draws.random(150) + 40;
    const int crash_colour = draws.random(256) + 1;
    expect_at(placement(b), {4, 4, crash_stop, 1});
    EXPECT_EQ(b.c, crash_colour);
    EXPECT_EQ(hit, 10);

    // The crash left the box switched on, so moving it is enough to make it a target again.
    b.x = 60;
    b.y = 100;
    strike(b);
    // A strike draws in another order than a crash: the new row, from 2 to 11, then the colour,
    // then the stop column.
    const int strike_row = draws.random(10) + 2;
    const int strike_colour = draws.random(256) + 1;
    const int strike_stop = draws.random(150) + 40;
    expect_at(placement(b), {4, strike_row, strike_stop, 1});
    EXPECT_EQ(b.c, strike_colour);
    EXPECT_EQ(score, 10);
}

TEST_F(EnemiesTest, BigBoxKeepsItsColumnUntilItReachesTheGround)
{
    // The first number taken from this generator is the ground row further down, so the test also
    // shows that the constructor, the crash and the strike of a big box draw nothing.
    Generator draws(calendar_s);
    Big_Bug b(4, 7, 122);

    falling_to(b, 60, 130);
    b.move(50, ship_row);
    // Back at (4, 7) with stop column 60 unchanged: the box will drift to the same column and fall
    // there again.
    expect_at(placement(b), {4, 7, 60, 1});
    EXPECT_EQ(hit, 10);

    b.x = 60;
    b.y = 100;
    strike(b);
    expect_at(placement(b), {4, 7, 60, 1});
    EXPECT_EQ(score, 10);

    falling_to(b, 100, 139);
    b.move(50, ship_row);
    // Only the ground gives a new column. The row lies from 10 to 19 and the stop column from 40
    // to 189.
    const int ground_row = draws.random(10) + 10;
    const int ground_stop = draws.random(150) + 40;
    expect_at(placement(b), {4, ground_row, ground_stop, 1});
    EXPECT_EQ(hit, 10);
    EXPECT_EQ(score, 10);
}

TEST_F(EnemiesTest, HugeBoxSurvivesACrashAndIsDestroyedByAStrike)
{
    Generator draws(calendar_s);
    Huge_Bug h(4, 5, 35);

    falling_to(h, 30, 106);
    h.move(40, ship_row);
    const int ground_row = draws.random(10) + 10;
    const int ground_stop = draws.random(45) + 10;
    expect_at(placement(h), {4, ground_row, ground_stop, 1});
    // The ship's front point, at 40, is under the box, which spans 30 to 150, yet row 106 counts
    // as the ground and no damage is done.
    EXPECT_EQ(hit, 0);

    falling_to(h, 30, 100);
    h.move(40, ship_row);
    expect_at(placement(h), {4, 7, 30, 1});
    EXPECT_EQ(hit, 10);

    h.x = 30;
    h.y = 60;
    // A stop column other than the box's own x shows that the strike leaves it as it was.
    h.stop_x_pos = 35;
    strike(h);
    expect_at(placement(h), {4, 7, 35, 0});
    EXPECT_EQ(score, 20);

    // Left erased, and still until the game switches it on again.
    int shotx = 10;
    // Column 10 lies within the box at its put-back place, 4 to 124, so this shot would strike if
    // the box were still switched on.
    int shoty = 20;
    int fire = 1;
    h.move(40, ship_row);
    h.check_hits(shotx, shoty, fire);
    EXPECT_EQ(fire, 1);
    // The area takes in both the place of the strike, (30, 60) to (150, 100), and the put-back
    // place, (4, 7) to (124, 47). It stops short of the score readout, which starts at column 268.
    for (int y = 1; y < 150; ++y) {
        for (int x = 1; x < 200; ++x) {
            ASSERT_EQ(screen(x, y), 0) << "at (" << x << ", " << y << ")";
        }
    }
    // Switching it on is all it takes to resume: the next move goes from column 4 to 6, on the way
    // to 35.
    h.alive = 1;
    h.move(40, ship_row);
    expect_at(placement(h), {6, 7, 35, 1});
}

TEST_F(EnemiesTest, BonusLetterWaitsAfterGroundCatchAndStrike)
{
    Generator draws(calendar_s);
    // The letter's constructor takes the first draw for its colour. It has to be drawn here even
    // though it is checked last, or the ground values below would come out wrong.
    const int colour = draws.random(256) + 1;
    Bonus_Item bonus(4, 9, 98);

    falling_to(bonus, 100, 138);
    bonus.move(50, ship_row);
    const int ground_row = draws.random(10) + 10;
    const int ground_stop = draws.random(85) + 10;
    expect_at(placement(bonus), {4, ground_row, ground_stop, 0});
    EXPECT_TRUE(enemytest::speaker_calls().empty());

    falling_to(bonus, 60, 132);
    bonus.move(50, ship_row);
    // A catch puts the letter back at row 7 and keeps its column, while the ground draws a new row
    // and column. Both leave it switched off.
    expect_at(placement(bonus), {4, 7, 60, 0});

    bonus.x = 60;
    bonus.y = 100;
    bonus.alive = 1;
    strike(bonus);
    expect_at(placement(bonus), {4, 7, 60, 0});
    // One colour lasts through ground, catch and strike, whereas the small box draws a new one
    // each time.
    EXPECT_EQ(bonus.c, colour);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(hit, 0);
}

TEST_F(EnemiesTest, AStruckLetterGivesNoPointsAndSpendsTheShot)
{
    Bonus_Item bonus(4, 9, 98);
    Bug box(4, 4, 85);
    bonus.x = box.x = 60;
    bonus.y = box.y = 100;
    bonus.alive = box.alive = 1;
    int shotx = 61;
    int shoty = 50;
    int fire = 1;
    // Column 61 is inside both enemies, so the order of the two calls decides. The letter clears
    // fire, and the box then finds an idle slot and stays at column 60.
    bonus.check_hits(shotx, shoty, fire);
    box.check_hits(shotx, shoty, fire);
    EXPECT_EQ(fire, 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(box.x, 60);
}

// The Bar block holds the glyphs of text in colour 90 and nothing else; the
// pixels around the block keep their colour.
void expect_readout(const std::string& text, int bar_x, int text_x, int y, std::uint8_t around)
{
    // The scan goes one pixel past the bar on every side to catch a bar drawn too large. The bar
    // itself is 46 columns by 10 rows.
    for (int row = y - 1; row <= y + 10; ++row) {
        for (int column = bar_x - 1; column <= bar_x + 46; ++column) {
            const bool in_bar = row >= y && row < y + 10 && column >= bar_x && column <= bar_x + 45;
            std::uint8_t expected = around;
            if (in_bar) {
                expected = 0;
                const int cell = (column - text_x) / 8;
                // Integer division rounds toward zero, so a column just left of the text also
                // gives cell 0: with text_x 270, column 268 gives -2 / 8 = 0. The test against
                // text_x keeps those columns blank.
                if (column >= text_x && cell < static_cast<int>(text.size()) && row < y + 8) {
                    const auto code = static_cast<std::uint16_t>(text[static_cast<std::size_t>(cell)]);
                    // A glyph is 8 bytes, one per row from the top, with its leftmost pixel in bit
                    // 0x80.
                    const std::uint8_t bits = pc::rom_font[static_cast<std::uint16_t>(code * 8 + (row - y))];
                    if (bits & (0x80 >> ((column - text_x) % 8))) {
                        expected = 90;
                    }
                }
            }
            ASSERT_EQ(screen(column, row), expected) << text << " at (" << column << ", " << row << ")";
        }
    }
}

struct ReadoutCase {
    const char* name;
    int score_before;
    const char* text;
    // GoogleTest finds this function by argument lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const ReadoutCase& c, std::ostream* out) { *out << c.name; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one in EnemiesTest.
class ScoreReadout : public EnemiesTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ScoreReadout, AStrikeBlanksTheOldNumberAndDrawsTheNewOne)
{
    score = GetParam().score_before;
    // Exactly the area expect_readout scans for a bar at column 268 and row 5: columns 267 to 314,
    // rows 4 to 15. Colour 7 makes both the blanked bar and its untouched border visible.
    enemytest::fill(267, 4, 314, 15, 7);
    Bug b(4, 4, 85);
    b.x = 60;
    b.y = 100;
    b.alive = 1;
    strike(b);
    expect_readout(GetParam().text, 268, 270, 5, 7);
}

INSTANTIATE_TEST_SUITE_P(Numbers, ScoreReadout,
                         ::testing::Values(ReadoutCase{"FirstHitOfThePhase", -10, "0"},
                                           ReadoutCase{"TwoDigits", 0, "10"}, ReadoutCase{"ThreeDigits", 90, "100"}),
                         [](const ::testing::TestParamInfo<ReadoutCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EnemiesTest, HugeBoxScoresTwentyAndACrashRedrawsTheDamage)
{
    // Covers both readouts with their borders: the score's in rows 4 to 15 and the damage's in
    // rows 24 to 35, up to column 319.
    enemytest::fill(267, 4, 319, 35, 7);
    Huge_Bug h(4, 5, 35);
    h.x = 30;
    h.y = 60;
    h.alive = 1;
    strike(h);
    expect_readout("20", 268, 270, 5, 7);

    hit = 30;
    h.alive = 1;
    falling_to(h, 30, 100);
    h.move(40, ship_row);
    EXPECT_EQ(hit, 40);
    expect_readout("40", 273, 275, 25, 7);
}

// An event and the tones it must play: count tones that start at first_hz and change by step_hz. A
// count of 0 means silence and no time spent.
struct ToneCase {
    const char* name;
    std::function<void()> event;
    int first_hz, step_hz, count, length_ms, pause_ms;
    friend void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }
};

class Tones : public EnemiesTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(Tones, PlayToTheirEndBeforeTheCallReturns)
{
    const ToneCase& c = GetParam();
    // Taken before the event, which also constructs the enemy, so the equality below shows that
    // construction and drawing use no machine time and that the tones alone move the clock.
    const std::uint64_t start_us = pc::machine().now_us;
    c.event();
    EXPECT_EQ(enemytest::speaker_calls(),
              enemytest::tone_run(start_us, c.first_hz, c.step_hz, c.count, c.length_ms, c.pause_ms));
    EXPECT_EQ(pc::machine().now_us, start_us + static_cast<std::uint64_t>(c.count) *
                                                   static_cast<std::uint64_t>(c.length_ms + c.pause_ms) * 1000);
}

template <class Enemy>
void crash_into_ship(int x, int y)
{
    // The four classes share this constructor signature, which is what lets one template build any
    // of them.
    Enemy e(4, 4, 85);
    falling_to(e, x, y);
    e.move(50, ship_row);
}

template <class Enemy>
void shoot()
{
    Enemy e(4, 4, 85);
    e.x = 60;
    e.y = 100;
    e.alive = 1;
    strike(e);
}

template <class Enemy>
void reach_ground(int y)
{
    Enemy e(4, 4, 85);
    // Column 100 is right of the ship at 50 to 79, so only the ground is met. The row differs
    // between classes and comes from the caller.
    falling_to(e, 100, y);
    e.move(50, ship_row);
}

// HugeCrash, for example, runs from 60 Hz down to 60 - 2 * 19 = 22 Hz and takes 20 * (100 + 12) =
// 2240 ms. BonusStrike falls from 150 to 123 Hz in 1500 ms.
INSTANTIATE_TEST_SUITE_P(
    Events, Tones,
    ::testing::Values(ToneCase{"SmallCrash", [] { crash_into_ship<Bug>(60, 132); }, 100, 0, 1, 150, 0},
                      ToneCase{"SmallStrike", [] { shoot<Bug>(); }, 220, 0, 1, 150, 0},
                      ToneCase{"SmallGround", [] { reach_ground<Bug>(144); }, 0, 0, 0, 0, 0},
                      ToneCase{"BigCrash", [] { crash_into_ship<Big_Bug>(60, 130); }, 60, 0, 1, 150, 0},
                      ToneCase{"BigStrike", [] { shoot<Big_Bug>(); }, 220, 0, 1, 150, 0},
                      ToneCase{"HugeCrash", [] { crash_into_ship<Huge_Bug>(40, 100); }, 60, -2, 20, 100, 12},
                      ToneCase{"HugeStrike", [] { shoot<Huge_Bug>(); }, 220, 0, 1, 150, 0},
                      ToneCase{"HugeGround", [] { reach_ground<Huge_Bug>(106); }, 0, 0, 0, 0, 0},
                      ToneCase{"BonusCatch", [] { crash_into_ship<Bonus_Item>(60, 132); }, 160, 2, 20, 100, 12},
                      ToneCase{"BonusStrike", [] { shoot<Bonus_Item>(); }, 150, -3, 10, 150, 0},
                      ToneCase{"BonusGround", [] { reach_ground<Bonus_Item>(138); }, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

// Row 134 from shipx to shipx + 29: the ship from shipx + front to
// shipx + end - 1 on the grey ramp, black elsewhere.
void expect_ship(int shipx, int front, int end)
{
    for (int x = shipx; x < shipx + 30; ++x) {
        const int k = x - (shipx + front);
        // The ramp starts at 16, rises by one a pixel and stays at 31. With shipx 50, front 5 and
        // end 25, column 55 is 16, columns 70 to 74 are 31, and 75 to 79 are black.
        const int expected = x >= shipx + front && x < shipx + end ? std::min(16 + k, 31) : 0;
        ASSERT_EQ(screen(x, ship_row), expected) << "at x " << x;
    }
}

TEST_F(EnemiesTest, CatchesShortenTheShipThenRepairDamage)
{
    const int shipx = 50;
    hit = 20;
    fadeline(shipx + ship_front, ship_row, shipx + ship_end, ship_row, 16);
    Bonus_Item bonus(4, 9, 98);
    auto catch_letter = [&] {
        // The middle of the ship lies in the catch window at all three widths: columns 52 to 76 at
        // first, 57 to 71 after one catch and 62 to 66 after two.
        falling_to(bonus, shipx + 15, 132);
        bonus.move(shipx, ship_row);
        ASSERT_EQ(bonus.alive, 0);
    };

    catch_letter();
    EXPECT_EQ(ship_front, 5);
    EXPECT_EQ(ship_end, 25);
    // While the ship can still shrink, a catch takes 5 from each end and leaves the damage alone.
    EXPECT_EQ(hit, 20);
    expect_ship(shipx, 5, 25);

    catch_letter();
    EXPECT_EQ(ship_front, 10);
    EXPECT_EQ(ship_end, 20);
    EXPECT_EQ(hit, 20);
    expect_ship(shipx, 10, 20);

    enemytest::fill(272, 24, 319, 35, 7);
    catch_letter();
    EXPECT_EQ(ship_front, 10);
    EXPECT_EQ(ship_end, 20);
    // At 10 to 20 the ship is at its shortest, so the catch takes 10 off the damage instead and
    // redraws the number.
    EXPECT_EQ(hit, 10);
    expect_ship(shipx, 10, 20);
    expect_readout("10", 273, 275, 25, 7);
}

TEST_F(EnemiesTest, ACatchWithNoDamageOnTheShortestShipOnlyPlaysAndRedraws)
{
    const int shipx = 50;
    ship_front = 10;
    ship_end = 20;
    Bonus_Item bonus(4, 9, 98);
    enemytest::fill(272, 24, 319, 35, 7);
    falling_to(bonus, shipx + 15, 132);
    bonus.move(shipx, ship_row);

    EXPECT_EQ(hit, 0);
    EXPECT_EQ(ship_front, 10);
    EXPECT_EQ(ship_end, 20);
    // Twenty tones, each logged once when it starts and once when it stops.
    EXPECT_EQ(enemytest::speaker_calls().size(), 40u);
    // Nothing here has drawn the ship beforehand, so these pixels come from the catch itself.
    expect_ship(shipx, 10, 20);
    for (int y = 24; y <= 35; ++y) {
        for (int x = 272; x <= 319; ++x) {
            ASSERT_EQ(screen(x, y), 7) << "at (" << x << ", " << y << ")";
        }
    }
}

TEST_F(EnemiesTest, ColourTwoHundredFiftySixDrawsInIndexZero)
{
    Bug b(4, 4, 85);
    // The largest colour a box can draw, 255 + 1, does not fit in a pixel's byte and wraps to 0.
    b.c = 256;
    falling_to(b, 60, 50);
    enemytest::fill(55, 40, 70, 60, 7);
    b.move(50, ship_row);
    // Each side is three pixels long: the top and bottom cover columns 60 to 62, the right side
    // rows 50 to 52 and the left side rows 51 to 53.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screen(60 + i, 50), 0);
        EXPECT_EQ(screen(63, 50 + i), 0);
        EXPECT_EQ(screen(60 + i, 53), 0);
        EXPECT_EQ(screen(60, 50 + i + 1), 0);
    }
    // The old outline, at row 48, reached down to row 51, so row 52 is the one inside row that its
    // erasing does not touch.
    EXPECT_EQ(screen(61, 52), 7);  // inside the outline
    EXPECT_EQ(screen(63, 53), 7);  // the corner an outline never draws
}

// One step on from (20, 30), the outline from the new corner to
// (x + right, y + bottom) in the box's colour.
template <class Box>
void expect_outline_after_a_step(int right, int bottom, int colour)
{
    Box box(20, 30, 100);
    box.alive = 1;
    box.move(160, ship_row);
    EXPECT_EQ(screen(22, 30), colour);
    // The last pixel of the right side and, next, of the bottom side. The corner where they would
    // meet is not drawn, so it is not asked for here.
    EXPECT_EQ(screen(22 + right, 30 + bottom - 1), colour);
    EXPECT_EQ(screen(22 + right - 1, 30 + bottom), colour);
    EXPECT_EQ(screen(22 + right + 1, 30), 0);
    EXPECT_EQ(screen(22, 30 + bottom + 1), 0);
    EXPECT_EQ(screen(20, 30), 0);  // the old outline is gone
}

TEST_F(EnemiesTest, BoxesDrawTheirOutlineInTheirColour)
{
    expect_outline_after_a_step<Bug>(3, 3, Generator(calendar_s).random(256) + 1);
    expect_outline_after_a_step<Big_Bug>(7, 7, 112);
    expect_outline_after_a_step<Huge_Bug>(120, 40, 65);
}

TEST_F(EnemiesTest, AReleasedLetterIsDrawnOneStepOnInItsColour)
{
    Bonus_Item bonus(4, 9, 98);
    bonus.alive = 1;
    bonus.move(50, ship_row);
    const auto colour = static_cast<std::uint8_t>(bonus.c);
    // A colour of 256 would be stored as 0, and the glyph could not be told from the background.
    ASSERT_NE(colour, 0);
    int glyph_pixels = 0;
    for (int row = 0; row < 8; ++row) {
        const std::uint8_t bits = pc::rom_font[static_cast<std::uint16_t>('B' * 8 + row)];
        for (int column = 0; column < 8; ++column) {
            const std::uint8_t expected = (bits & (0x80 >> column)) ? colour : 0;
            glyph_pixels += expected != 0;
            ASSERT_EQ(screen(6 + column, 9 + row), expected) << "at (" << column << ", " << row << ")";
        }
    }
    // The count runs over the whole 64 KiB window, so it also finds a leftover at the old position
    // or a stray pixel anywhere else.
    EXPECT_EQ(enemytest::painted_bytes(), glyph_pixels) << "beyond the glyph";
}

TEST_F(EnemiesTest, EnemiesMadeInTheSameSecondShareTheirColour)
{
    Bug bug1(4, 4, 85);
    Bug bug2(4, 2, 90);
    Big_Bug bigbug(4, 7, 122);
    Huge_Bug hugebug(4, 5, 35);
    Bonus_Item bonus(4, 9, 98);
    // Every constructor seeds again from the same second, so each small box and the letter gets
    // the first draw of the same sequence, whatever was built in between.
    EXPECT_EQ(bug1.c, Generator(calendar_s).random(256) + 1);
    EXPECT_EQ(bug2.c, bug1.c);
    EXPECT_EQ(bonus.c, bug1.c);

    // A second of machine time raises the seed by one, and the next box gets its colour from
    // another sequence.
    dos::delay(1000);
    Bug later(4, 4, 85);
    EXPECT_EQ(later.c, Generator(calendar_s + 1).random(256) + 1);
}

template <class Box>
void expect_die_erases_everything(int x, int y)
{
    Box box(x, y, 200);
    box.alive = 1;
    box.move(160, ship_row);
    // Without this check a box that never drew would pass the test for an empty screen below.
    EXPECT_GT(enemytest::painted_bytes(), 0);
    box.die();
    EXPECT_EQ(box.alive, 0);
    EXPECT_EQ(enemytest::painted_bytes(), 0);
}

TEST_F(EnemiesTest, DieLeavesNoPartOfTheOutline)
{
    expect_die_erases_everything<Bug>(20, 30);
    expect_die_erases_everything<Big_Bug>(20, 30);
    expect_die_erases_everything<Huge_Bug>(20, 30);
}

TEST_F(EnemiesTest, TheSwarmLivesOnTheDosHeap)
{
    const auto& heap = pc::machine().heap;
    const std::size_t before = heap.blocks_in_use();
    Bug* swarm[11];
    for (int i = 0; i < 11; ++i) {
        swarm[i] = new Bug(i + 4, 2 * i + 2, 100);
    }
    // Each new takes one block of the machine's heap rather than the host's, which the address
    // range below confirms.
    EXPECT_EQ(heap.blocks_in_use(), before + 11);
    const auto* memory_start = pc::machine().memory.bytes.data();
    const auto* address = reinterpret_cast<const std::uint8_t*>(swarm[0]);
    EXPECT_GE(address, memory_start + 0x10000);
    // 0xA0000 is where the video window starts, so the boxes lie in conventional memory below it.
    EXPECT_LT(address, memory_start + 0xA0000);
    EXPECT_EQ(swarm[10]->x, 14);
    EXPECT_EQ(swarm[10]->y, 22);
    for (Bug* member : swarm) {
        delete member;
    }
    EXPECT_EQ(heap.blocks_in_use(), before);
}

}  // namespace
