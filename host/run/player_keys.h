// The player's keys on their way to the program, and Pause: what reaches the
// program when, as a function of what the program has seen and what the
// player did. A real-time front end hands each key and each Pause here and
// delivers what comes back.
//
// Pause stops the program where it is, so its course is the same as without
// the pause: keys pressed while paused are dropped, and a key the program
// saw go down that is released while paused has its release delivered when
// the game goes on, so that no key stays held in the game. After main has
// returned a key press ends the final screen, and Pause holds it as it
// holds the game: a key pressed while paused ends nothing. In a
// replay the journal plays the keys: the player's reach nothing, Pause
// still works. A key that types a symbol the US keyboard types with Shift
// ("+" on a German keyboard) gets a left Shift made before its make and
// broken after it, unless the program has a Shift down already.
#pragma once

#include <bitset>
#include <span>
#include <vector>

#include "host/run/key_script.h"

namespace host {

struct PlayerKeys {
    bool replaying = false;
    bool program_running = true;
    bool paused = false;
    bool pressed_after_end = false;       // a key went down after main returned
    std::bitset<256> down;                // keys the program saw go down and not yet up: code + 128 if grey
    std::vector<ScanCode> held_releases;  // released while paused, delivered when the game goes on
};

struct PlayerEvent {
    enum class Kind {
        key,           // the player pressed (make) or released a key of the PC keyboard
        pause,         // the player pressed Pause
        resumed,       // the game goes on after a pause
        program_ended  // main has returned
    };
    Kind kind = Kind::key;
    ScanCode scan;
    bool make = false;
    bool needs_shift = false;  // a key: the US keyboard types its symbol with Shift
};

// A key stroke for the program: the make or the break of one key.
struct KeyStroke {
    ScanCode scan;
    bool make = false;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

struct PlayerStep {
    PlayerKeys keys;
    std::vector<KeyStroke> deliver;  // to the program now, in this order
};

PlayerStep next_player_step(PlayerKeys keys, const PlayerEvent& event);

// The keys that delivered bytes leave down in the program, each byte a make
// or a break and 0xE0 before a grey key's: after going back to a point, the
// keys the program holds there, which the player may not be holding.
std::vector<ScanCode> keys_left_down(std::span<const std::uint8_t> delivered);

}  // namespace host
