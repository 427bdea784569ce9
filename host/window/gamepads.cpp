/*
 * Turns SDL controller events into presses and releases of PC keys. handle() takes the combined
 * state from held(), applies one event to the pad it names, then takes the state again and reports
 * the directions that differ. Buttons and stick are stored apart per pad, so letting go of one
 * does not cancel the other.
 */
#include "host/window/gamepads.h"

namespace host {

namespace {

// Indexed by Direction, so the order must stay up, down, left, right, fire. The arrows carry the
// flag of the grey keys; the space bar does not.
constexpr ScanCode direction_keys[] = {{0x48, true}, {0x50, true}, {0x4B, true}, {0x4D, true}, {0x39}};

// Whether a direction of one stick axis is down after the axis moved to value.
bool leaning(bool was_down, int value)
{
    // At 14000 a direction already down stays down, while one that is up stays up.
    return was_down ? value >= stick_release_threshold : value >= stick_press_threshold;
}

}  // namespace

std::array<bool, Gamepads::directions> Gamepads::held() const
{
    std::array<bool, directions> any{};
    for (const auto& [id, pad] : pads_) {
        for (int d = 0; d < directions; ++d) {
            any[d] = any[d] || pad.button[d] || pad.stick[d];
        }
    }
    return any;
}

std::vector<Gamepads::Key> Gamepads::handle(const SDL_Event& event)
{
    const std::array<bool, directions> before = held();
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
            if (controller != nullptr) {
                // The added event carries a device index, but later events name the pad by
                // instance id, so the map is keyed by the latter.
                const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
                pads_[id].controller.reset(controller);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            // Erasing the pad closes its controller through the deleter and drops its state, so
            // the comparison below yields the releases.
            pads_.erase(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool pressed = event.cbutton.state == SDL_PRESSED;
            Pad& pad = pads_[event.cbutton.which];
            switch (event.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_DPAD_UP:
                    pad.button[up] = pressed;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                    pad.button[down] = pressed;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                    pad.button[left] = pressed;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                    pad.button[right] = pressed;
                    break;
                case SDL_CONTROLLER_BUTTON_A:
                    pad.button[fire] = pressed;
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad& pad = pads_[event.caxis.which];
            const int value = event.caxis.value;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                pad.stick[left] = leaning(pad.stick[left], -value);
                pad.stick[right] = leaning(pad.stick[right], value);
            } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                // SDL's Y axis grows downwards, so up takes the negated value.
                pad.stick[up] = leaning(pad.stick[up], -value);
                pad.stick[down] = leaning(pad.stick[down], value);
            }
            break;
        }
        default:
            return {};
    }
    const std::array<bool, directions> after = held();
    std::vector<Key> keys;
    for (int d = 0; d < directions; ++d) {
        // If two pads hold left and one lets go, the combined state is unchanged and no key is
        // reported.
        if (before[d] != after[d]) {
            keys.push_back({direction_keys[d], after[d]});
        }
    }
    return keys;
}

}  // namespace host
