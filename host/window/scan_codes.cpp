/*
 * Translates host keys to PC scan codes, by symbol where possible and by place otherwise. pc_key()
 * looks for the US key that types a printable symbol, along with the Shift it needs there, and
 * falls back on pc_scan_code() for the keypad and for keys without such a symbol. typed_symbol()
 * yields a symbol of the kind pc_key() takes, asking X11 what the number row types without Shift.
 * Both tables are constant, so the lookups share no state.
 */
#include "host/window/scan_codes.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <iterator>

namespace host {

namespace {

// One physical key and the code the PC sends for it. Keypad 7 and Home both have 0x47 and differ
// just in the prefix flag, so the two parts must be kept together.
struct PlacedKey {
    SDL_Scancode place;
    ScanCode scan;
};

// The grey keys added by the enhanced keyboard share their codes with the
// keypad and send the 0xE0 prefix first.
constexpr PlacedKey placed_keys[] = {
    {SDL_SCANCODE_ESCAPE, {0x01}},
    {SDL_SCANCODE_1, {0x02}},
    {SDL_SCANCODE_2, {0x03}},
    {SDL_SCANCODE_3, {0x04}},
    {SDL_SCANCODE_4, {0x05}},
    {SDL_SCANCODE_5, {0x06}},
    {SDL_SCANCODE_6, {0x07}},
    {SDL_SCANCODE_7, {0x08}},
    {SDL_SCANCODE_8, {0x09}},
    {SDL_SCANCODE_9, {0x0A}},
    {SDL_SCANCODE_0, {0x0B}},
    {SDL_SCANCODE_MINUS, {0x0C}},
    {SDL_SCANCODE_EQUALS, {0x0D}},
    {SDL_SCANCODE_BACKSPACE, {0x0E}},
    {SDL_SCANCODE_TAB, {0x0F}},
    {SDL_SCANCODE_Q, {0x10}},
    {SDL_SCANCODE_W, {0x11}},
    {SDL_SCANCODE_E, {0x12}},
    {SDL_SCANCODE_R, {0x13}},
    {SDL_SCANCODE_T, {0x14}},
    {SDL_SCANCODE_Y, {0x15}},
    {SDL_SCANCODE_U, {0x16}},
    {SDL_SCANCODE_I, {0x17}},
    {SDL_SCANCODE_O, {0x18}},
    {SDL_SCANCODE_P, {0x19}},
    {SDL_SCANCODE_LEFTBRACKET, {0x1A}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B}},
    {SDL_SCANCODE_RETURN, {0x1C}},
    {SDL_SCANCODE_LCTRL, {0x1D}},
    {SDL_SCANCODE_A, {0x1E}},
    {SDL_SCANCODE_S, {0x1F}},
    {SDL_SCANCODE_D, {0x20}},
    {SDL_SCANCODE_F, {0x21}},
    {SDL_SCANCODE_G, {0x22}},
    {SDL_SCANCODE_H, {0x23}},
    {SDL_SCANCODE_J, {0x24}},
    {SDL_SCANCODE_K, {0x25}},
    {SDL_SCANCODE_L, {0x26}},
    {SDL_SCANCODE_SEMICOLON, {0x27}},
    {SDL_SCANCODE_APOSTROPHE, {0x28}},
    {SDL_SCANCODE_GRAVE, {0x29}},
    {SDL_SCANCODE_LSHIFT, {0x2A}},
    {SDL_SCANCODE_BACKSLASH, {0x2B}},
    {SDL_SCANCODE_Z, {0x2C}},
    {SDL_SCANCODE_X, {0x2D}},
    {SDL_SCANCODE_C, {0x2E}},
    {SDL_SCANCODE_V, {0x2F}},
    {SDL_SCANCODE_B, {0x30}},
    {SDL_SCANCODE_N, {0x31}},
    {SDL_SCANCODE_M, {0x32}},
    {SDL_SCANCODE_COMMA, {0x33}},
    {SDL_SCANCODE_PERIOD, {0x34}},
    {SDL_SCANCODE_SLASH, {0x35}},
    {SDL_SCANCODE_RSHIFT, {0x36}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37}},
    {SDL_SCANCODE_LALT, {0x38}},
    {SDL_SCANCODE_SPACE, {0x39}},
    {SDL_SCANCODE_CAPSLOCK, {0x3A}},
    {SDL_SCANCODE_F1, {0x3B}},
    {SDL_SCANCODE_F2, {0x3C}},
    {SDL_SCANCODE_F3, {0x3D}},
    {SDL_SCANCODE_F4, {0x3E}},
    {SDL_SCANCODE_F5, {0x3F}},
    {SDL_SCANCODE_F6, {0x40}},
    {SDL_SCANCODE_F7, {0x41}},
    {SDL_SCANCODE_F8, {0x42}},
    {SDL_SCANCODE_F9, {0x43}},
    {SDL_SCANCODE_F10, {0x44}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}},
    {SDL_SCANCODE_SCROLLLOCK, {0x46}},
    {SDL_SCANCODE_KP_7, {0x47}},
    {SDL_SCANCODE_KP_8, {0x48}},
    {SDL_SCANCODE_KP_9, {0x49}},
    {SDL_SCANCODE_KP_MINUS, {0x4A}},
    {SDL_SCANCODE_KP_4, {0x4B}},
    {SDL_SCANCODE_KP_5, {0x4C}},
    {SDL_SCANCODE_KP_6, {0x4D}},
    {SDL_SCANCODE_KP_PLUS, {0x4E}},
    {SDL_SCANCODE_KP_1, {0x4F}},
    {SDL_SCANCODE_KP_2, {0x50}},
    {SDL_SCANCODE_KP_3, {0x51}},
    {SDL_SCANCODE_KP_0, {0x52}},
    {SDL_SCANCODE_KP_PERIOD, {0x53}},
    {SDL_SCANCODE_KP_ENTER, {0x1C, true}},
    {SDL_SCANCODE_RCTRL, {0x1D, true}},
    {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},
    {SDL_SCANCODE_RALT, {0x38, true}},
    {SDL_SCANCODE_HOME, {0x47, true}},
    {SDL_SCANCODE_UP, {0x48, true}},
    {SDL_SCANCODE_PAGEUP, {0x49, true}},
    {SDL_SCANCODE_LEFT, {0x4B, true}},
    {SDL_SCANCODE_RIGHT, {0x4D, true}},
    {SDL_SCANCODE_END, {0x4F, true}},
    {SDL_SCANCODE_DOWN, {0x50, true}},
    {SDL_SCANCODE_PAGEDOWN, {0x51, true}},
    {SDL_SCANCODE_INSERT, {0x52, true}},
    {SDL_SCANCODE_DELETE, {0x53, true}},
};

// The printable ASCII symbols, from ' ' (0x20) to '~' (0x7E): the US key
// that types each, and whether it needs Shift there.
struct UsSymbol {
    // The code without a prefix; the keys in this table are on the main block.
    std::uint8_t code;
    // Shift as the US layout needs it, whatever the host's user pressed to get the symbol.
    bool shift;
};
// Indexed by the symbol less 0x20, so the order is that of ASCII. 'A' (0x41) is entry 33, {0x1E,
// true}, and 'a' (0x61) is entry 65, the same key without Shift.
constexpr UsSymbol us_symbols[] = {
    {0x39, false}, {0x02, true},  {0x28, true},  {0x04, true},  {0x05, true},  {0x06, true},  {0x08, true},
    {0x28, false}, {0x0A, true},  {0x0B, true},  {0x09, true},  {0x0D, true},  {0x33, false}, {0x0C, false},
    {0x34, false}, {0x35, false}, {0x0B, false}, {0x02, false}, {0x03, false}, {0x04, false}, {0x05, false},
    {0x06, false}, {0x07, false}, {0x08, false}, {0x09, false}, {0x0A, false}, {0x27, true},  {0x27, false},
    {0x33, true},  {0x0D, false}, {0x34, true},  {0x35, true},  {0x03, true},  {0x1E, true},  {0x30, true},
    {0x2E, true},  {0x20, true},  {0x12, true},  {0x21, true},  {0x22, true},  {0x23, true},  {0x17, true},
    {0x24, true},  {0x25, true},  {0x26, true},  {0x32, true},  {0x31, true},  {0x18, true},  {0x19, true},
    {0x10, true},  {0x13, true},  {0x1F, true},  {0x14, true},  {0x16, true},  {0x2F, true},  {0x11, true},
    {0x2D, true},  {0x15, true},  {0x2C, true},  {0x1A, false}, {0x2B, false}, {0x1B, false}, {0x07, true},
    {0x0C, true},  {0x29, false}, {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false}, {0x12, false},
    {0x21, false}, {0x22, false}, {0x23, false}, {0x17, false}, {0x24, false}, {0x25, false}, {0x26, false},
    {0x32, false}, {0x31, false}, {0x18, false}, {0x19, false}, {0x10, false}, {0x13, false}, {0x1F, false},
    {0x14, false}, {0x16, false}, {0x2F, false}, {0x11, false}, {0x2D, false}, {0x15, false}, {0x2C, false},
    {0x1A, true},  {0x2B, true},  {0x1B, true},  {0x29, true},
};
// There must be 95 entries, or pc_key() could index past the end. This checks the count, not the
// order.
static_assert(std::size(us_symbols) == 0x7F - 0x20);

}  // namespace

std::optional<ScanCode> pc_scan_code(SDL_Scancode key)
{
    // A linear search by place; a key without an entry gives no code, and pc_key() passes that on.
    for (const PlacedKey& placed : placed_keys) {
        if (placed.place == key) {
            return placed.scan;
        }
    }
    return std::nullopt;
}

std::optional<PcKey> pc_key(SDL_Scancode place, SDL_Keycode symbol)
{
    // The keypad's keys type symbols too, but by their place: the PC has them.
    const bool keypad = place >= SDL_SCANCODE_KP_DIVIDE && place <= SDL_SCANCODE_KP_PERIOD;
    // The bounds also protect the table index. '?' (0x3F) gives entry 31, the slash key with
    // Shift. Return (0x0D) and Delete (0x7F) lie outside and go by place, which gives Delete its
    // prefixed code.
    if (!keypad && symbol >= 0x20 && symbol < 0x7F) {
        const UsSymbol us = us_symbols[symbol - 0x20];
        return PcKey{{us.code}, us.shift};
    }
    const std::optional<ScanCode> scan = pc_scan_code(place);
    if (!scan) {
        return std::nullopt;
    }
    // Found by place, the key names no Shift of its own, so that member keeps its default.
    return PcKey{*scan};
}

// Finds the symbol a number row key types without Shift in the active layout. Wherever X11 cannot
// tell, the answer is the symbol SDL gave.
SDL_Keycode typed_symbol(SDL_Window* window, const SDL_Keysym& key)
{
    // SDL numbers the row's keys consecutively from 1 to 9 and then 0, so this range covers
    // exactly those ten.
    if (key.scancode < SDL_SCANCODE_1 || key.scancode > SDL_SCANCODE_0) {
        return key.sym;
    }
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo() reads the version from the structure and fails if it is not filled in.
    SDL_VERSION(&info.version);
    // The order matters: the subsystem is meaningful only after the call succeeds, and info.x11
    // only when the subsystem is X11.
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return key.sym;
    }
    ::Display* display = info.info.x11.display;
    XkbStateRec state{};
    // The state supplies the current layout group, so the lookups below follow a switch of layout.
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        return key.sym;
    }
    // X numbers the row's keys as the PC does, "1" at 10 up to "0" at 19; the
    // digit on one of the key's first two levels shows that this display does.
    const int index = key.scancode - SDL_SCANCODE_1;
    const auto code = static_cast<KeyCode>(10 + index);
    // The row ends in 0, but XK_0 comes just before XK_1; XK_1 + 9 would be the colon.
    const KeySym digit = index == 9 ? XK_0 : XK_1 + index;
    const KeySym unshifted = XkbKeycodeToKeysym(display, code, state.group, 0);
    // Both levels are tried because some layouts, such as the French one, put the digits on Shift.
    // If neither holds the digit, the assumed key numbering does not fit this display.
    if (unshifted != digit && XkbKeycodeToKeysym(display, code, state.group, 1) != digit) {
        return key.sym;
    }
    // The keysyms of printable ASCII are its characters.
    if (unshifted >= 0x20 && unshifted < 0x7F) {
        // On a French layout the "1" key gives '&' here, which pc_key() turns into the US 7 key
        // (0x08) with Shift.
        return static_cast<SDL_Keycode>(unshifted);
    }
    // Symbols beyond ASCII, such as an accented e (0xE9), have no entry in the US table, so SDL's
    // own symbol stands.
    return key.sym;
}

}  // namespace host
