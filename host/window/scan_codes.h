// The host keyboard as a PC keyboard with US keys. The keys that type a
// character (letters, digits, punctuation, the space bar) follow the symbol
// printed on them, SDL's key code: they send the scan code of the US key
// that types that symbol, with a Shift around it where the US keyboard needs
// one ("+" is Shift and "="). So the game's "+", "-", "q" and "t" work on a
// German or a French keyboard as they do on a US one, and the key labelled
// "a" never quits. Every other key (arrows, keypad, function keys, Shift,
// Ctrl, Alt, Enter, keys whose symbol a US keyboard lacks) goes by its
// place, SDL's scancode.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/run/key_script.h"

namespace host {

// nullopt for keys the PC keyboard of the program does not have.
std::optional<ScanCode> pc_scan_code(SDL_Scancode key);

struct PcKey {
    ScanCode scan;
    bool needs_shift = false;  // the US keyboard types the symbol with Shift
};

// The US key for a host key: by its symbol when it types one a US keyboard
// has, else by its place; nullopt when the PC keyboard has neither.
std::optional<PcKey> pc_key(SDL_Scancode place, SDL_Keycode symbol);

// The symbol a key types without Shift. SDL gives the keys of the number row
// their digits whatever they type (on a French keyboard "-" is the 6's key
// and the digits need Shift); on X the display's keyboard map tells what the
// key types, where that is printable ASCII. Other keys: SDL's key code.
SDL_Keycode typed_symbol(SDL_Window* window, const SDL_Keysym& key);

}  // namespace host
