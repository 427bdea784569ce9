// The host keyboard as a PC keyboard: physical keys (SDL scancodes) to
// set-1 scan codes, so the layout of the host does not matter.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/run/key_script.h"

namespace host {

// nullopt for keys the PC keyboard of the program does not have.
std::optional<ScanCode> pc_scan_code(SDL_Scancode key);

}  // namespace host
