// The ship and shot tests of the four enemies at the exact edges of their
// windows, and the behaviour every enemy shares: the frame step and doing
// nothing while switched off or against an idle slot.
#include <ostream>
#include <string>
#include <type_traits>

#include "tests/enemies/enemies_fixture.h"

namespace {

using enemytest::EnemiesTest;
using enemytest::falling_to;
using enemytest::ship_row;

// Names an enemy class by value, because a test parameter can carry a value but not a type. The
// switches below turn it back into the class.
enum class Kind { small, big, huge, bonus };

struct ShipCase {
    const char* name;
    Kind kind;
    int x, y;  // the enemy after its step
    // front and end are offsets from shipx, so with shipx 50, front 10 and end 20 the ship is
    // drawn in columns 60 to 69.
    int shipx, front, end, shipy;
    bool meets;
    friend void PrintTo(const ShipCase& c, std::ostream* out) { *out << c.name; }
};

class ShipWindow : public EnemiesTest, public ::testing::WithParamInterface<ShipCase> {};

// Moves the enemy onto (x, y) and reports whether it met the ship there: a
// box by the damage it did, the letter by being sent back to (4, 7).
template <class Enemy>
bool meets_after_move(Enemy e, const ShipCase& c)
{
    // The stop column equals x, so the move is purely downward and ends on the row under test.
    falling_to(e, c.x, c.y);
    e.move(c.shipx, c.shipy);
    if constexpr (std::is_same_v<Enemy, Bonus_Item>) {
        // The ground switches the letter off at column 4 as well, but on a row from 10 to 19. Row
        // 7 is what marks a catch.
        return e.alive == 0 && e.x == 4 && e.y == 7;
    } else {
        // SetUp resets the damage to 0, so 10 means exactly one crash. A box that reaches the
        // ground leaves it at 0.
        return hit == 10;
    }
}

TEST_P(ShipWindow, MeetsTheShipOnlyInsideItsWindow)
{
    const ShipCase& c = GetParam();
    // move reads the ship's extent from these globals, so they must be set before the enemy steps.
    ship_front = c.front;
    ship_end = c.end;
    bool met = false;
    switch (c.kind) {
        case Kind::small:
            met = meets_after_move(Bug(4, 4, 85), c);
            break;
        case Kind::big:
            met = meets_after_move(Big_Bug(4, 7, 122), c);
            break;
        case Kind::huge:
            met = meets_after_move(Huge_Bug(4, 5, 35), c);
            break;
        case Kind::bonus:
            met = meets_after_move(Bonus_Item(4, 9, 98), c);
            break;
    }
    EXPECT_EQ(met, c.meets);
}

// The cases come in pairs on either side of an edge. For ship columns 50 to 80, the small box fits
// up to x = 77, since 77 + 3 = 80, and the big box up to 73, since 73 + 7 = 80. A box meets ship
// row 134 from the row where its bottom reaches it: 131 + 3, 127 + 7 or 94 + 40. The small and big
// boxes no longer meet it once their top row is on 134, while the huge box still does when its top
// row equals the ship's.
INSTANTIATE_TEST_SUITE_P(Edges, ShipWindow,
                         ::testing::Values(
                             // The whole small box over the ship, the ship's row below its top row.
                             ShipCase{"SmallAt77", Kind::small, 77, 132, 50, 0, 30, ship_row, true},
                             ShipCase{"SmallAt78", Kind::small, 78, 132, 50, 0, 30, ship_row, false},
                             ShipCase{"SmallAt49", Kind::small, 49, 132, 50, 0, 30, ship_row, false},
                             ShipCase{"SmallAt50", Kind::small, 50, 132, 50, 0, 30, ship_row, true},
                             ShipCase{"SmallRow131", Kind::small, 60, 131, 50, 0, 30, ship_row, true},
                             ShipCase{"SmallRow130", Kind::small, 60, 130, 50, 0, 30, ship_row, false},
                             ShipCase{"SmallRow133", Kind::small, 60, 133, 50, 0, 30, ship_row, true},
                             ShipCase{"SmallRow134", Kind::small, 60, 134, 50, 0, 30, ship_row, false},
                             // A big box needs all 8 of its columns over the ship.
                             ShipCase{"BigAtShipX", Kind::big, 50, 130, 50, 0, 30, ship_row, true},
                             ShipCase{"BigAtShipXPlus23", Kind::big, 73, 130, 50, 0, 30, ship_row, true},
                             ShipCase{"BigAtShipXMinus1", Kind::big, 49, 130, 50, 0, 30, ship_row, false},
                             ShipCase{"BigAtShipXPlus24", Kind::big, 74, 130, 50, 0, 30, ship_row, false},
                             ShipCase{"BigShortestShipPlus10", Kind::big, 60, 130, 50, 10, 20, ship_row, true},
                             ShipCase{"BigShortestShipPlus13", Kind::big, 63, 130, 50, 10, 20, ship_row, true},
                             ShipCase{"BigShortestShipPlus9", Kind::big, 59, 130, 50, 10, 20, ship_row, false},
                             ShipCase{"BigShortestShipPlus14", Kind::big, 64, 130, 50, 10, 20, ship_row, false},
                             ShipCase{"BigRow127", Kind::big, 60, 127, 50, 0, 30, ship_row, true},
                             ShipCase{"BigRow126", Kind::big, 60, 126, 50, 0, 30, ship_row, false},
                             ShipCase{"BigRow134", Kind::big, 60, 134, 50, 0, 30, ship_row, false},
                             // The huge box asks only for the ship's front point under it.
                             ShipCase{"HugeFrontOneLeftOfItsEdge", Kind::huge, 60, 100, 59, 0, 30, ship_row, false},
                             ShipCase{"HugeFrontOnItsLeftEdge", Kind::huge, 60, 100, 60, 0, 30, ship_row, true},
                             ShipCase{"HugeNarrowedFrontOnItsLeftEdge", Kind::huge, 60, 100, 50, 10, 20, ship_row,
                                      true},
                             ShipCase{"HugeFrontOnItsRightEdge", Kind::huge, 60, 100, 180, 0, 30, ship_row, true},
                             ShipCase{"HugeFrontOneRightOfItsEdge", Kind::huge, 60, 100, 181, 0, 30, ship_row, false},
                             ShipCase{"HugeRow94", Kind::huge, 60, 94, 60, 0, 30, ship_row, true},
                             ShipCase{"HugeRow93", Kind::huge, 60, 93, 60, 0, 30, ship_row, false},
                             ShipCase{"HugeRow105", Kind::huge, 60, 105, 60, 0, 30, ship_row, true},
                             ShipCase{"HugeRow106IsTheGround", Kind::huge, 60, 106, 60, 0, 30, ship_row, false},
                             ShipCase{"HugeTopRowOnTheShipRow", Kind::huge, 60, 100, 60, 0, 30, 100, true},
                             ShipCase{"HugeTopRowBelowTheShipRow", Kind::huge, 60, 101, 60, 0, 30, 100, false},
                             // The letter is caught from x = shipx + front + 2 to shipx + end - 4.
                             ShipCase{"BonusAtShipXPlus2", Kind::bonus, 52, 132, 50, 0, 30, ship_row, true},
                             ShipCase{"BonusAtShipXPlus1", Kind::bonus, 51, 132, 50, 0, 30, ship_row, false},
                             ShipCase{"BonusAtShipXPlus26", Kind::bonus, 76, 132, 50, 0, 30, ship_row, true},
                             ShipCase{"BonusAtShipXPlus27", Kind::bonus, 77, 132, 50, 0, 30, ship_row, false},
                             ShipCase{"BonusShortestShipPlus12", Kind::bonus, 62, 132, 50, 10, 20, ship_row, true},
                             ShipCase{"BonusShortestShipPlus11", Kind::bonus, 61, 132, 50, 10, 20, ship_row, false},
                             ShipCase{"BonusShortestShipPlus16", Kind::bonus, 66, 132, 50, 10, 20, ship_row, true},
                             ShipCase{"BonusShortestShipPlus17", Kind::bonus, 67, 132, 50, 10, 20, ship_row, false},
                             ShipCase{"BonusRow131", Kind::bonus, 60, 131, 50, 0, 30, ship_row, true},
                             ShipCase{"BonusRow130", Kind::bonus, 60, 130, 50, 0, 30, ship_row, false},
                             ShipCase{"BonusRow136", Kind::bonus, 60, 136, 50, 0, 30, ship_row, true},
                             ShipCase{"BonusRow137", Kind::bonus, 60, 137, 50, 0, 30, ship_row, false}),
                         [](const ::testing::TestParamInfo<ShipCase>& info) { return std::string(info.param.name); });

// A standing enemy and the top of a shot. No move is made, so the position given is the one
// tested.
struct ShotCase {
    const char* name;
    Kind kind;
    int x, y;  // the enemy
    int shotx, shoty;
    bool strikes;
    friend void PrintTo(const ShotCase& c, std::ostream* out) { *out << c.name; }
};

class ShotWindow : public EnemiesTest, public ::testing::WithParamInterface<ShotCase> {};

template <class Enemy>
bool struck(Enemy e, const ShotCase& c)
{
    // The constructor's position is replaced and the enemy switched on, because check_hits ignores
    // one that is off.
    e.x = c.x;
    e.y = c.y;
    e.alive = 1;
    int shotx = c.shotx;
    int shoty = c.shoty;
    int fire = 1;
    e.check_hits(shotx, shoty, fire);
    // A strike ends the shot through fire alone. Its coordinates must come back unchanged whether
    // it struck or not.
    EXPECT_EQ(shotx, c.shotx);
    EXPECT_EQ(shoty, c.shoty);
    return fire == 0;
}

TEST_P(ShotWindow, StrikesOnlyInsideItsColumnsAboveItsBottomEdge)
{
    // Each case runs on one freshly built enemy of its kind, so no earlier strike can have used up
    // the shot or moved the target.
    const ShotCase& c = GetParam();
    bool hit_it = false;
    switch (c.kind) {
        case Kind::small:
            hit_it = struck(Bug(4, 4, 85), c);
            break;
        case Kind::big:
            hit_it = struck(Big_Bug(4, 7, 122), c);
            break;
        case Kind::huge:
            hit_it = struck(Huge_Bug(4, 5, 35), c);
            break;
        case Kind::bonus:
            hit_it = struck(Bonus_Item(4, 9, 98), c);
            break;
    }
    EXPECT_EQ(hit_it, c.strikes);
}

// The columns struck are x to x + 3 for the small box, x to x + 7 for the big one and x to x + 120
// for the huge one. The shot's top must be above the bottom row: for a small box at row 100 that
// row is 103, so 102 strikes and 103 misses. The big box at 100 ends at 107 and the huge one at 60
// ends at 100. The letter uses 103, as the small box does.
INSTANTIATE_TEST_SUITE_P(Edges, ShotWindow,
                         ::testing::Values(
                             // No test against the top row: a shot far above the box strikes it.
                             ShotCase{"SmallFarBelowTheShot", Kind::small, 60, 100, 60, 20, true},
                             ShotCase{"SmallBelowTheShipRowAtAFreshShot", Kind::small, 65, 136, 65, 128, true},
                             ShotCase{"SmallRightColumn", Kind::small, 60, 100, 63, 50, true},
                             ShotCase{"SmallLeftOfIt", Kind::small, 60, 100, 59, 50, false},
                             ShotCase{"SmallRightOfIt", Kind::small, 60, 100, 64, 50, false},
                             ShotCase{"SmallShotTopTwoBelowItsTop", Kind::small, 60, 100, 61, 102, true},
                             ShotCase{"SmallShotTopOnItsBottomRow", Kind::small, 60, 100, 61, 103, false},
                             ShotCase{"BigLeftColumn", Kind::big, 60, 100, 60, 50, true},
                             ShotCase{"BigRightColumn", Kind::big, 60, 100, 67, 50, true},
                             ShotCase{"BigLeftOfIt", Kind::big, 60, 100, 59, 50, false},
                             ShotCase{"BigRightOfIt", Kind::big, 60, 100, 68, 50, false},
                             ShotCase{"BigShotTopAboveItsBottomRow", Kind::big, 60, 100, 62, 106, true},
                             ShotCase{"BigShotTopOnItsBottomRow", Kind::big, 60, 100, 62, 107, false},
                             ShotCase{"HugeLeftColumn", Kind::huge, 30, 60, 30, 20, true},
                             ShotCase{"HugeRightColumn", Kind::huge, 30, 60, 150, 20, true},
                             ShotCase{"HugeLeftOfIt", Kind::huge, 30, 60, 29, 20, false},
                             ShotCase{"HugeRightOfIt", Kind::huge, 30, 60, 151, 20, false},
                             ShotCase{"HugeShotTopAboveItsBottomRow", Kind::huge, 30, 60, 90, 99, true},
                             ShotCase{"HugeShotTopOnItsBottomRow", Kind::huge, 30, 60, 90, 100, false},
                             // The letter is struck in the columns x - 2 to x + 4.
                             ShotCase{"BonusTwoLeftOfX", Kind::bonus, 60, 100, 58, 50, true},
                             ShotCase{"BonusThreeLeftOfX", Kind::bonus, 60, 100, 57, 50, false},
                             ShotCase{"BonusFourRightOfX", Kind::bonus, 60, 100, 64, 50, true},
                             ShotCase{"BonusFiveRightOfX", Kind::bonus, 60, 100, 65, 50, false},
                             ShotCase{"BonusShotTopTwoBelowItsTop", Kind::bonus, 60, 100, 60, 102, true},
                             ShotCase{"BonusShotTopThreeBelowItsTop", Kind::bonus, 60, 100, 60, 103, false}),
                         [](const ::testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

TEST_F(EnemiesTest, AShotStrikesOnlyTheFirstObjectTestedAndIsErased)
{
    Bug first(4, 4, 85);
    Bug second(4, 4, 85);
    Big_Bug third(4, 7, 122);
    // Both small boxes stand on the same spot, so nothing but the order of the calls can decide
    // which one is struck.
    for (auto* box : {&first, &second}) {
        box->x = 60;
        box->y = 100;
        box->alive = 1;
    }
    // From column 58 the big box reaches to 65, so column 60 would strike it too if the shot were
    // still live.
    third.x = 58;
    third.y = 100;
    third.alive = 1;
    // The streak lies well above the boxes at row 100, so any gap in it comes from erasing the
    // shot and not from erasing a box.
    enemytest::fill(60, 40, 60, 60, 14);  // a streak around the shot
    int shotx = 60;
    int shoty = 50;
    int fire = 1;
    // The three calls share one fire variable. The first strike clears it, and that is what stops
    // the other two.
    first.check_hits(shotx, shoty, fire);
    second.check_hits(shotx, shoty, fire);
    third.check_hits(shotx, shoty, fire);

    EXPECT_EQ(fire, 0);
    // Each of the three boxes is worth 10, so a shot that struck them all would give 30.
    EXPECT_EQ(score, 10);
    // Only the struck box is sent back to column 4; the others keep their places.
    EXPECT_EQ(first.x, 4);
    EXPECT_EQ(second.x, 60);
    EXPECT_EQ(third.x, 58);
    // The shot's erase covers rows shoty - 1 to shoty + 2.
    EXPECT_EQ(enemytest::screen(60, 48), 14);
    for (int row = 49; row <= 52; ++row) {
        EXPECT_EQ(enemytest::screen(60, row), 0) << "row " << row;
    }
    // Rows 48 and 53 frame the erased rows, so the streak must survive directly above and below
    // them.
    EXPECT_EQ(enemytest::screen(60, 53), 14);
}

// What every enemy does alike.
template <class Enemy>
class EveryEnemy : public EnemiesTest {
};

using Enemies = ::testing::Types<Bug, Big_Bug, Huge_Bug, Bonus_Item>;
// Runs every TYPED_TEST of this suite once for each listed class. A class added to the list needs
// the same three-argument constructor, move and check_hits, and the same public fields.
TYPED_TEST_SUITE(EveryEnemy, Enemies);

TYPED_TEST(EveryEnemy, DriftsRightTwoAFrameToItsColumnThenFalls)
{
    // Traced: x goes 4, 6, 8 in the first two moves while y stays 10. The third finds x at its
    // stop column and takes y to 12.
    TypeParam e(4, 10, 8);
    // The constructor leaves an enemy switched off, and without this line the moves would do
    // nothing.
    e.alive = 1;
    e.move(160, ship_row);
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.y, 10);
    // Checked after the first move, when the enemy has only drifted, to show that it is drawn
    // while drifting and not just while falling.
    EXPECT_GT(enemytest::painted_bytes(), 0);
    e.move(160, ship_row);
    e.move(160, ship_row);
    EXPECT_EQ(e.x, 8);
    EXPECT_EQ(e.y, 12);
}

TYPED_TEST(EveryEnemy, ASwitchedOffEnemyOrAnIdleSlotDoesNothing)
{
    TypeParam e(60, 100, 40);
    // Column 61 and row 50 would strike any of the four classes at (60, 100), so fire staying 1 is
    // due to the enemy being off.
    int shotx = 61;
    int shoty = 50;
    int fire = 1;
    e.move(50, ship_row);
    e.check_hits(shotx, shoty, fire);
    EXPECT_EQ(fire, 1);

    // Now the other half: the enemy is on and under the shot's column, but the slot is idle.
    e.alive = 1;
    fire = 0;
    e.check_hits(shotx, shoty, fire);
    EXPECT_EQ(fire, 0);
    // These checks cover both halves at once. Neither the calls on the switched-off enemy nor the
    // idle shot may move it, score, draw a pixel or sound a tone.
    EXPECT_EQ(e.x, 60);
    EXPECT_EQ(e.y, 100);
    EXPECT_EQ(e.stop_x_pos, 40);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(enemytest::painted_bytes(), 0);
    EXPECT_TRUE(enemytest::speaker_calls().empty());
}

}  // namespace
