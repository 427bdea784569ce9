// Game controllers as keys of the PC keyboard: the D-pad and the left stick
// are the grey arrow keys, the south button (A on most pads) is the space
// bar. Controllers may come and go while the game runs (SDL's device added
// and removed events); all of them act together, so an arrow is down while
// any pad holds it, by its D-pad or its stick.
//
// The stick has a dead zone with hysteresis: a direction goes down when the
// stick leans past half way and up only when it comes back inside three
// eighths, so that a stick held near the threshold does not chatter.
#pragma once

#include <SDL.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "host/run/key_script.h"

namespace host {

inline constexpr int stick_press_threshold = 16384;
inline constexpr int stick_release_threshold = 12288;

class Gamepads {
public:
    struct Key {
        ScanCode scan;
        bool make = false;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // The keys an event makes go down or up, in order; nothing for events
    // that are not about controllers. Opens a controller when it is added,
    // closes it when it is removed (releasing what it held).
    std::vector<Key> handle(const SDL_Event& event);

private:
    enum Direction { up, down, left, right, fire, directions };
    struct ControllerCloser {
        void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
    };
    struct Pad {
        std::unique_ptr<SDL_GameController, ControllerCloser> controller;
        std::array<bool, directions> button{};  // the D-pad and the south button
        std::array<bool, directions> stick{};   // the left stick's directions
    };

    std::array<bool, directions> held() const;

    std::map<SDL_JoystickID, Pad> pads_;
};

}  // namespace host
