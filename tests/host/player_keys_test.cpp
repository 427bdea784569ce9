/*
 * Checks, by a table of event sequences, which key strokes a program gets from the player's
 * events. Each row is fed one event at a time through host::next_player_step, which takes the
 * current state and returns the next state with the strokes to deliver. The test carries that
 * state forward, joins the strokes into one list and compares it and two final flags with the row.
 * The small builders above the table keep the rows readable as a sequence of events.
 */
#include "host/run/player_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Kind = host::PlayerEvent::Kind;

constexpr host::ScanCode space{0x39};
constexpr host::ScanCode right{0x4D, true};
// Paired with Right to check that the prefix counts: in the twin row keypad_6 is held, Right is
// released during the pause, and no release may be delivered for either.
constexpr host::ScanCode keypad_6{0x4D};  // the same code as Right, without the prefix
constexpr host::ScanCode equals{0x0D};
constexpr host::ScanCode left_shift{0x2A};
// Used to check that a held right Shift also suppresses the left Shift strokes otherwise put
// around a shifted press.
constexpr host::ScanCode right_shift{0x36};

host::PlayerEvent press(host::ScanCode scan)
{
    return {Kind::key, scan, true};
}

host::PlayerEvent release(host::ScanCode scan)
{
    return {Kind::key, scan, false};
}

// A key whose symbol the US keyboard types with Shift ("+" on Equals).
host::PlayerEvent press_shifted(host::ScanCode scan)
{
    return {Kind::key, scan, true, true};
}

// The flag is set on the release too, yet the rows expect just the key's own release: Shift
// strokes go around presses, not releases.
host::PlayerEvent release_shifted(host::ScanCode scan)
{
    return {Kind::key, scan, false, true};
}

// The rows send this both to enter a pause and to leave it; on leaving, resumed() follows before
// keys are expected to reach the program again.
host::PlayerEvent pause()
{
    return {Kind::pause, {}, false};
}

host::PlayerEvent resumed()
{
    return {Kind::resumed, {}, false};
}

host::PlayerEvent program_ended()
{
    return {Kind::program_ended, {}, false};
}

struct Case {
    std::string name;
    // Copied into the state before the first event, so it holds for the whole row.
    bool replaying;
    std::vector<host::PlayerEvent> events;
    std::vector<host::KeyStroke> delivered;  // everything the program got, in order
    bool paused_at_end;
    // Expected true after a press that follows program_ended() outside a pause; a press during the
    // pause leaves it false, and neither press is delivered.
    bool pressed_after_end;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case; a
// failure then prints the row's name, not its raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class PlayerKeysRules : public testing::TestWithParam<Case> {};

TEST_P(PlayerKeysRules, DeliverWhatTheProgramMaySee)
{
    const Case& c = GetParam();
    host::PlayerKeys keys;
    keys.replaying = c.replaying;
    std::vector<host::KeyStroke> delivered;
    for (const host::PlayerEvent& event : c.events) {
        host::PlayerStep step = host::next_player_step(keys, event);
        // Without this, each event would be judged against the starting state, and no pause or
        // held key would be remembered.
        keys = step.keys;
        // Joining the strokes loses which event produced them: a release owed after a pause is
        // checked for its place in the order, not for the step that sent it.
        delivered.insert(delivered.end(), step.deliver.begin(), step.deliver.end());
    }
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(keys.paused, c.paused_at_end);
    EXPECT_EQ(keys.pressed_after_end, c.pressed_after_end);
}

// Rows fill Case by position, so the last two booleans are paused_at_end and then
// pressed_after_end. The names become test names and must be unique, with only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerKeysRules,
    testing::Values(
        Case{"keys_reach_the_program_as_they_come",
             false,
             {press(space), press(space), release(space), release(right)},
             {{space, true}, {space, true}, {space, false}, {right, false}},
             false,
             false},
        Case{"presses_while_paused_are_dropped",
             false,
             {pause(), press(space), release(space), pause(), resumed(), press(right)},
             {{right, true}},
             false,
             false},
        Case{"a_key_held_into_the_pause_is_released_when_the_game_goes_on",
             false,
             {press(right), pause(), release(right), release(right), pause(), resumed()},
             {{right, true}, {right, false}},
             false,
             false},
        Case{"a_grey_key_and_its_keypad_twin_are_held_apart",
             false,
             {press(keypad_6), pause(), release(right), pause(), resumed()},
             {{keypad_6, true}},
             false,
             false},
        Case{"a_key_pressed_again_while_paused_still_gets_its_release",
             false,
             {press(right), pause(), release(right), press(right), pause(), resumed()},
             {{right, true}, {right, false}},
             false,
             false},
        Case{"a_symbol_typed_with_shift_gets_one_around_each_make",
             false,
             {press_shifted(equals), press_shifted(equals), release_shifted(equals)},
             {{left_shift, true},
              {equals, true},
              {left_shift, false},
              {left_shift, true},
              {equals, true},
              {left_shift, false},
              {equals, false}},
             false,
             false},
        Case{"a_shift_held_already_is_not_doubled",
             false,
             {press(right_shift), press_shifted(equals), release_shifted(equals), release(right_shift)},
             {{right_shift, true}, {equals, true}, {equals, false}, {right_shift, false}},
             false,
             false},
        Case{"a_shifted_press_while_paused_sends_nothing",
             false,
             {pause(), press_shifted(equals), release_shifted(equals), pause(), resumed()},
             {},
             false,
             false},
        Case{"pause_holds_the_final_screen", false, {program_ended(), pause(), press(space)}, {}, true, false},
        Case{"the_final_screen_ends_on_a_key_after_the_pause",
             false,
             {program_ended(), pause(), press(space), pause(), resumed(), press(space)},
             {},
             false,
             true},
        Case{"a_press_after_main_returned_ends_the_final_screen",
             false,
             {program_ended(), release(space), press(space)},
             {},
             false,
             true},
        Case{"a_replay_takes_no_keys_of_the_player_but_pauses",
             true,
             {press(space), pause(), release(space)},
             {},
             true,
             false},
        Case{"a_replay_after_its_end_still_ends_on_a_key", true, {program_ended(), press(space)}, {}, false, true}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
