// The level schedule, the change of phase and the end of the game, one step
// at a time over a game state the test owns: the score is set by hand and a
// step runs as a frame would run it.
#include <gtest/gtest.h>

#include <memory>

#include "enemies/bugs.h"
#include "game/quadrovex.h"
#include "keyboard/kb.h"
#include "palette/fade.h"
#include "platform/machine.h"
#include "tests/game/game_support.h"
#include "tests/support/test_host.h"
#include "vga/vga.h"

namespace {

using game::game_state;

class Schedule : public testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host_, 1'000'000'000);
        reset_enemy_globals();
        reset_palette_globals();
        reset_keyboard_globals();
        game::t = 0;
        vga_mode();
        g_ = std::make_unique<game_state>();
        heap_blocks_ = pc::machine().heap.blocks_in_use();
    }

    std::size_t calls_logged() const { return pc::machine().speaker.calls.size(); }
    std::vector<test::ToneCall> calls_since(std::size_t first) const
    {
        const auto all = test::tone_calls(pc::machine().speaker.calls);
        return {all.begin() + static_cast<long>(first), all.end()};
    }
    std::vector<int> hz_since(std::size_t first) const
    {
        std::vector<int> out;
        for (const test::ToneCall& call : calls_since(first)) {
            out.push_back(call.second);
        }
        return out;
    }

    // Rule W at 200 points with the level-5 delay run out and the huge box
    // just shot.
    void open_weapons_down()
    {
        game_state& g = *g_;
        g.t2 = g.t3 = g.t4 = g.t5 = 1;
        g.level5 = 1;
        score = 200;
        game::apply_level_rules(g);
    }

    test::TestHost host_;
    std::unique_ptr<game_state> g_;
    std::size_t heap_blocks_ = 0;
};

TEST_F(Schedule, CycleDelayPassesItsThresholdOnTheCallAfterIt)
{
    for (int call = 1; call <= 16; call++) {
        EXPECT_EQ(game::cycle_delay(15), 0) << "call " << call;
    }
    EXPECT_EQ(game::t, 16);
    EXPECT_EQ(game::cycle_delay(15), 1);
    EXPECT_EQ(game::t, 0);

    // One counter for all thresholds: where another caller left it counts.
    game::t = 20;
    EXPECT_EQ(game::cycle_delay(17), 1);
    EXPECT_EQ(game::t, 0);
}

// At 100 points the bonus release and rule L4 both draw on the counter in
// every frame, the bonus first, so it rises by two a frame until the bonus
// takes it; L4 then counts alone from there.
TEST_F(Schedule, TwoCallersShareTheCounterAtOneHundredPoints)
{
    game_state& g = *g_;
    g.t4 = 1;  // "Level 4" already shown
    score = 100;
    int bonus_frame = 0;
    int level4_frame = 0;
    for (int frame = 1; frame <= 60 && level4_frame == 0; frame++) {
        game::release_bonus(g);
        game::apply_level_rules(g);
        if (bonus_frame == 0 && g.bonus.alive == 1) {
            bonus_frame = frame;
        }
        if (g.level4 == 1) {
            level4_frame = frame;
        }
    }
    EXPECT_EQ(bonus_frame, 10);   // its call saw 18 > 17
    EXPECT_EQ(level4_frame, 39);  // 29 calls after the reset
    EXPECT_EQ(g.bug2.alive, 1);
    EXPECT_EQ(g.bonus_trig, 1);
    EXPECT_EQ(g.old_score, 100);
}

TEST_F(Schedule, NoBonusAtZeroOrMinusTenPoints)
{
    game_state& g = *g_;
    for (int points : {0, -10}) {
        score = points;
        game::t = 40;
        game::release_bonus(g);
        EXPECT_EQ(game::t, 40) << points;  // the counter is not even asked
        EXPECT_EQ(g.bonus.alive, 0) << points;
    }
}

TEST_F(Schedule, TheNextReleaseWaitsForTheItemToGoAndTheScoreToMove)
{
    game_state& g = *g_;
    score = 200;
    game::t = 18;
    game::release_bonus(g);
    ASSERT_EQ(g.bonus.alive, 1);

    g.bonus.alive = 0;  // caught, shot or lost
    game::t = 18;
    game::release_bonus(g);
    EXPECT_EQ(g.bonus_trig, 1);  // the score has not moved
    EXPECT_EQ(g.bonus.alive, 0);

    score = 210;
    game::release_bonus(g);
    EXPECT_EQ(g.bonus_trig, 0);
}

TEST_F(Schedule, RulesActInEveryFrameOfTheirRangeButNoticesComeOnce)
{
    game_state& g = *g_;
    g.bug1.alive = 1;
    score = 30;
    std::size_t first = calls_logged();
    game::apply_level_rules(g);
    EXPECT_EQ(g.bug1.alive, 0);
    EXPECT_EQ(g.bigbug.alive, 1);
    EXPECT_EQ(g.t2, 1);
    test::ExpectedTones level(0);
    level.level_tones();
    EXPECT_EQ(hz_since(first), test::tone_pattern(level));
    EXPECT_TRUE(test::shows_exactly("Level 2", 210, 55, 97, 210, 55, 70, 10));

    g.bug1.alive = 1;
    score = 50;
    first = calls_logged();
    game::apply_level_rules(g);
    EXPECT_EQ(g.bug1.alive, 0);  // removed again
    EXPECT_TRUE(hz_since(first).empty());

    // The bounds are strict: 60 is past L2 and inside L3, whose notice comes
    // in the first frame while level3 still waits for the counter.
    g.bug1.alive = 1;
    score = 60;
    first = calls_logged();
    game::apply_level_rules(g);
    EXPECT_EQ(g.bug1.alive, 1);
    EXPECT_EQ(g.level3, 0);
    EXPECT_EQ(hz_since(first), test::tone_pattern(level));
    EXPECT_TRUE(test::shows_exactly("Level 3", 210, 55, 97, 210, 55, 70, 10));
    first = calls_logged();
    game::apply_level_rules(g);
    EXPECT_TRUE(hz_since(first).empty());
}

// Every rule at both edges of its score range, each from a fresh state in
// which only the score decides: the score moves in tens, so each bound
// lies between two neighbours, and one rule acting at the wrong one of
// them (say "Level 5" at 140) shows here.
TEST_F(Schedule, EveryRuleActsInsideItsRangeAndNotAtItsNeighbours)
{
    enum class Rule { l2, l3, l4, l5, weapons_down, weapons_up, phase_end };
    const struct {
        Rule rule;
        int score;
        bool acts;
    } edges[] = {
        {Rule::l2, 20, false},
        {Rule::l2, 30, true},
        {Rule::l2, 50, true},
        {Rule::l2, 60, false},
        {Rule::l3, 50, false},
        {Rule::l3, 60, true},
        {Rule::l3, 80, true},
        {Rule::l3, 90, false},
        {Rule::l4, 80, false},
        {Rule::l4, 90, true},
        {Rule::l4, 140, true},
        {Rule::l4, 150, false},
        {Rule::l5, 140, false},
        {Rule::l5, 150, true},
        {Rule::l5, 180, true},
        {Rule::l5, 190, false},
        {Rule::weapons_down, 180, false},
        {Rule::weapons_down, 190, true},
        {Rule::weapons_down, 240, true},
        {Rule::weapons_down, 250, false},
        {Rule::weapons_up, 240, false},
        {Rule::weapons_up, 250, true},
        {Rule::weapons_up, 290, true},
        {Rule::weapons_up, 300, false},
        {Rule::phase_end, 290, false},
        {Rule::phase_end, 300, true},
    };
    for (const auto& edge : edges) {
        g_ = std::make_unique<game_state>();
        game_state& g = *g_;
        game::t = 0;
        score = edge.score;
        bool acted = false;
        switch (edge.rule) {
            case Rule::l2:
                game::apply_level_rules(g);
                acted = g.t2 == 1;
                break;
            case Rule::l3:
                game::apply_level_rules(g);
                acted = g.t3 == 1;
                break;
            case Rule::l4:
                game::apply_level_rules(g);
                acted = g.t4 == 1;
                break;
            case Rule::l5:
                game::apply_level_rules(g);
                acted = g.t5 == 1;
                break;
            case Rule::weapons_down:
                g.level5 = 1;
                game::apply_level_rules(g);
                acted = g.level5b == 1;
                break;
            case Rule::weapons_up:
                g.level5 = 1;
                g.level5b = 1;
                game::apply_level_rules(g);
                acted = g.level5b == 0;
                break;
            case Rule::phase_end:
                g.phase = 2;
                game::check_phase_end(g);
                acted = g.ch == 'q';
                break;
        }
        static constexpr const char* names[] = {"L2", "L3", "L4", "L5", "W", "WE", "the end of the phase"};
        EXPECT_EQ(acted, edge.acts) << names[static_cast<int>(edge.rule)] << " at " << edge.score;
        if (g.trig == 1) {
            game::delete_swarm(g);
        }
    }
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), heap_blocks_);
}

// Killing the huge box at 160 gives 180: below 185 it comes back. The next
// kill gives 200 and opens the weapons-down stage in the same frame.
TEST_F(Schedule, TheHugeBoxComesBackAtOneEightyAndTheSwarmComesAtTwoHundred)
{
    game_state& g = *g_;
    g.t2 = g.t3 = g.t4 = g.t5 = 1;
    g.level5 = 1;
    score = 180;
    g.hugebug.alive = 0;
    game::apply_level_rules(g);
    EXPECT_EQ(g.hugebug.alive, 1);
    EXPECT_EQ(g.trig, 0);

    g.hugebug.alive = 0;
    score = 200;
    const std::size_t first = calls_logged();
    const std::uint64_t start_ms = pc::machine().now_us / 1000;
    game::apply_level_rules(g);
    EXPECT_EQ(g.hugebug.alive, 0);
    EXPECT_EQ(g.trig, 1);
    EXPECT_EQ(g.level5b, 1);
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), heap_blocks_ + game::swarm_size);

    // A diagonal in the top left; one clock second, so one colour for all
    // and one turn column for members 1 to 10.
    for (int i = 0; i < game::swarm_size; i++) {
        const Bug& member = *g.bugs[i];
        EXPECT_EQ(member.x, i + 4);
        EXPECT_EQ(member.y, 2 * i + 2);
        EXPECT_EQ(member.alive, 1);
        EXPECT_EQ(member.c, g.bugs[0]->c);
        EXPECT_GE(member.stop_x_pos, 40);
        EXPECT_LE(member.stop_x_pos, 189);
        if (i > 0) {
            EXPECT_EQ(member.stop_x_pos, g.bugs[1]->stop_x_pos);
        }
    }

    test::ExpectedTones notice(start_ms);
    notice.weapons_tones();
    notice.weapons_tones();
    EXPECT_EQ(calls_since(first), notice.calls());
    EXPECT_TRUE(test::shows_exactly("Weapons", 210, 75, 140, 210, 75, 56, 8));
    EXPECT_TRUE(test::shows_exactly(" Down!", 210, 85, 140, 210, 85, 48, 8));

    // Only two slots can start while the weapons are down.
    g.fire = g.fire2 = 1;
    game::start_shot(g);
    EXPECT_EQ(g.fire3, 0);
}

// The swarm's condition is tested once, before its members: when a kill
// lifts the score from 240 to 250 the later members still move, and rule WE
// ends the stage in the same frame.
TEST_F(Schedule, TheSwarmsLastFrameAtTwoHundredFifty)
{
    open_weapons_down();
    game_state& g = *g_;
    ASSERT_EQ(g.trig, 1);
    score = 240;
    g.fire = 1;
    g.shotx = 5;  // inside member 0 at 4..7, above its bottom row
    g.shoty = 3;
    int old_x[game::swarm_size];
    for (int i = 0; i < game::swarm_size; i++) {
        old_x[i] = g.bugs[i]->x;
    }

    game::move_swarm(g);
    EXPECT_EQ(score, 250);
    EXPECT_EQ(g.fire, 0);
    for (int i = 0; i < game::swarm_size; i++) {
        EXPECT_EQ(g.bugs[i]->x, old_x[i] + 2) << "member " << i;
    }

    game::apply_level_rules(g);
    EXPECT_EQ(g.level5b, 0);
    EXPECT_EQ(g.level5, 0);
    EXPECT_EQ(g.trig, 1);  // stopped and erased, deleted only at the change of phase
    for (Bug* member : g.bugs) {
        EXPECT_EQ(member->alive, 0);
    }
    EXPECT_EQ(g.bigbug.alive, 1);
    EXPECT_EQ(g.bug1.alive, 1);
    EXPECT_TRUE(test::shows_exactly("", 210, 75, 0, 210, 75, 65, 30));

    game::delete_swarm(g);
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), heap_blocks_);
}

TEST_F(Schedule, ATAtFortyPointsBanksThemAndStartsTheSecondPhase)
{
    open_weapons_down();  // a swarm to delete as well
    game_state& g = *g_;
    score = 40;
    g.ch = 'T';
    g.del = 0;
    hit = 30;
    g.fire4 = 1;
    const std::uint64_t start_us = pc::machine().now_us;
    const std::size_t first = calls_logged();

    game::check_phase_end(g);

    EXPECT_EQ(g.total, 40);
    EXPECT_EQ(score, -10);
    EXPECT_EQ(g.phase, 2);
    EXPECT_EQ(g.del, 20);
    EXPECT_EQ(g.trig, 0);
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), heap_blocks_);
    EXPECT_EQ(g.level5 + g.level5b + g.t2 + g.t3 + g.t4 + g.t5 + g.bonus_trig, 0);
    EXPECT_EQ(g.bug1.alive, 1);
    EXPECT_EQ(g.bigbug.alive, 0);
    EXPECT_EQ(hit, 30);  // kept, like the flying shot
    EXPECT_EQ(g.fire4, 1);
    EXPECT_EQ(g.ch, 'T');  // still there for the second phase's first frame

    // Fanfare, fade out, interlude, fade in, 5.06 s, fade out, play screen,
    // fade in, jingle.
    test::ExpectedTones expected(start_us / 1000);
    expected.fanfare();
    expected.fade();
    expected.fade();
    expected.wait_ms(5060);
    expected.fade();
    expected.fade();
    expected.start_jingle();
    EXPECT_EQ(calls_since(first), expected.calls());
    EXPECT_EQ(pc::machine().now_us, expected.now_ms() * 1000);

    EXPECT_TRUE(test::shows_exactly("Phase ][", 210, 185, 43, 210, 185, 63, 8));
    EXPECT_TRUE(test::shows_exactly("Score = 0", 210, 5, 60, 210, 5, 71, 8));
    EXPECT_TRUE(test::shows_exactly("Damage = 0", 210, 25, 60, 210, 25, 79, 8));
    EXPECT_EQ(test::pixel(75, 130), 0);  // the interlude text is gone
    EXPECT_EQ(test::pixel(0, 0), 80);
}

// Reaching 300 in the second phase ends the game after that frame, with the
// yellow win line and the first phase's score in the report.
TEST_F(Schedule, TheSecondPhaseWonEndsTheGameWithTheWinLine)
{
    open_weapons_down();
    game_state& g = *g_;
    XKey();
    g.phase = 2;
    g.total = 300;
    score = 300;
    hit = 20;

    game::run_frame(g);
    EXPECT_EQ(g.ch, 'q');
    ASSERT_FALSE(game::game_goes_on(g));
    game::end_of_game(g);

    EXPECT_EQ(host_.output, "Score = [ 300 ], Your Damage = [ 20 ]\n");
    EXPECT_EQ(test::text_row(0).substr(0, 34), "You win!! You beat the boxes. heh.");
    EXPECT_EQ(test::text_attribute(0, 0) & 0x0F, 14);
    EXPECT_EQ(test::text_row(1).substr(0, 37), "Score = [ 300 ], Your Damage = [ 20 ]");
    // Standard output goes through the teletype, which keeps the colour the
    // cells already have: the report is grey, not yellow.
    EXPECT_EQ(test::text_attribute(1, 0) & 0x0F, 7);
    EXPECT_EQ(pc::machine().heap.blocks_in_use(), heap_blocks_);  // the swarm went at the end
    EXPECT_TRUE(pc::machine().vectors[9] == &pc::bios_keyboard_interrupt);
}

// The report gives the score banked at the change of phase: a game quit in
// the first phase reports 0, whatever it had scored.
TEST_F(Schedule, AQuitInTheFirstPhaseReportsAScoreOf0)
{
    game_state& g = *g_;
    XKey();
    score = 150;
    hit = 10;
    g.ch = 'q';
    ASSERT_FALSE(game::game_goes_on(g));
    game::end_of_game(g);

    EXPECT_EQ(host_.output, "Score = [ 0 ], Your Damage = [ 10 ]\n");
    EXPECT_EQ(test::text_row(0).substr(0, 35), "Score = [ 0 ], Your Damage = [ 10 ]");  // no win line
}

TEST_F(Schedule, DamageReachedInThePhasesLastFrameStillPlaysTheChangeOfPhase)
{
    game_state& g = *g_;
    g.ch = 't';
    hit = 40;
    score = 40;
    game::run_frame(g);
    EXPECT_EQ(g.phase, 2);
    EXPECT_EQ(g.total, 40);
    EXPECT_FALSE(game::game_goes_on(g));
}

// The bonus letter turns at column 98; a ship at 84 catches it at every
// length. Three catches narrow the ship twice and then take 10 off the
// damage. Only the bonus is in play, and 200 points bring no level rule.
TEST_F(Schedule, ThreeCatchesShortenTheShipThenRepairIt)
{
    game_state& g = *g_;
    g.x = 84;
    game::draw_ship(g.x, g.y);
    hit = 20;
    const int fronts[] = {5, 10, 10};
    const int ends[] = {25, 20, 20};
    const int damage[] = {20, 20, 10};
    for (int catch_no = 0; catch_no < 3; catch_no++) {
        score = 200;
        int frames = 0;
        while (g.bonus.alive == 0 && frames < 40) {
            game::run_frame(g);
            frames++;
        }
        ASSERT_EQ(g.bonus.alive, 1) << "catch " << catch_no;
        while (g.bonus.alive == 1 && frames < 400) {
            game::run_frame(g);
            frames++;
        }
        EXPECT_EQ(ship_front, fronts[catch_no]) << "catch " << catch_no;
        EXPECT_EQ(ship_end, ends[catch_no]) << "catch " << catch_no;
        EXPECT_EQ(hit, damage[catch_no]) << "catch " << catch_no;
        score = 210;  // re-arms the release
        game::run_frame(g);
    }
    EXPECT_TRUE(test::shows_exactly("10", 275, 25, 90, 273, 25, 45, 10));

    // The shortest ship: 10 pixels from x + 10, ramp 16..25.
    for (int column = 1; column < 200; column++) {
        const int k = column - (g.x + 10);
        EXPECT_EQ(test::pixel(column, 134), k >= 0 && k < 10 ? 16 + k : 0) << "column " << column;
    }

    // Standing still it is still erased and redrawn, over a run that reaches
    // ship_front + 1 columns past its last pixel.
    plot(g.x + 30, 134, 5);
    plot(g.x + 31, 134, 5);
    game::run_frame(g);
    EXPECT_EQ(test::pixel(g.x + 30, 134), 0);
    EXPECT_EQ(test::pixel(g.x + 31, 134), 5);
    EXPECT_EQ(test::pixel(g.x + 10, 134), 16);
}

// A narrowed ship is erased in every frame over a run that reaches
// ship_front + 1 columns past its last pixel: at the right bound that is
// column 200, the playfield outline's right edge, and nothing draws the
// outline again.
TEST_F(Schedule, ANarrowedShipAtTheRightBoundWipesOnePixelOfTheOutline)
{
    game_state& g = *g_;
    ship_front = 10;
    ship_end = 20;
    g.x = 180;  // 180 + ship_end + 1 is not below 200: no step further right
    square(0, 0, 200, 150, 80);
    game::draw_ship(g.x, g.y);
    game::run_frame(g);
    EXPECT_EQ(g.x, 180);
    EXPECT_EQ(test::pixel(199, 134), 25);  // the ship's last pixel
    EXPECT_EQ(test::pixel(200, 133), 80);
    EXPECT_EQ(test::pixel(200, 134), 0);
    EXPECT_EQ(test::pixel(200, 135), 80);
}

TEST_F(Schedule, AShipAtFullLengthStandingStillIsLeftAlone)
{
    game_state& g = *g_;
    game::draw_ship(g.x, g.y);
    plot(g.x + 30, 134, 5);
    game::run_frame(g);
    EXPECT_EQ(test::pixel(g.x + 30, 134), 5);
}

TEST_F(Schedule, ASpaceUsesTheFirstIdleSlot)
{
    game_state& g = *g_;
    g.fire = 0;
    g.fire2 = 1;
    g.fire3 = 0;
    game::start_shot(g);
    EXPECT_EQ(g.fire, 1);
    EXPECT_EQ(g.fire3, 0);
    EXPECT_EQ(g.shotx, g.x + 15);
    EXPECT_EQ(g.shoty, 131);
}

TEST_F(Schedule, AShotThatMeetsNothingIsFreedInItsFortyFourthFrame)
{
    game_state& g = *g_;
    game::init_shot(g.shotx, g.shoty, g.fire, g.x, g.y);
    for (int advance = 1; advance <= 43; advance++) {
        game::fire_shot(g.shotx, g.shoty, g.fire, g.x, g.y);
        ASSERT_EQ(g.fire, 1) << advance;
    }
    EXPECT_EQ(g.shoty, 2);
    EXPECT_EQ(test::pixel(65, 2), 14);
    g.x = 60;  // the ship has moved on meanwhile
    game::fire_shot(g.shotx, g.shoty, g.fire, g.x, g.y);
    EXPECT_EQ(g.fire, 0);
    EXPECT_EQ(g.shotx, 75);
    EXPECT_EQ(g.shoty, 134);
    for (int row = 1; row <= 4; row++) {
        EXPECT_EQ(test::pixel(65, row), 0) << row;
    }
}

}  // namespace
