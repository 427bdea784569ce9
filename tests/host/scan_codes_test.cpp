/*
 * Checks how SDL key codes become the bytes a PC keyboard sends. Two lookups are tested:
 * pc_scan_code goes by the key's place alone, while pc_key also takes the symbol on the key and
 * reports whether Shift is needed to type it. Either result passes through scan_code_bytes, whose
 * flag picks press or release, and the bytes are compared with literal values or with what
 * key_bytes gives for a key script name. The tests share no state and can run in any order.
 */
#include "host/window/scan_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the press bytes only. A key without a scan code yields an empty vector, so a table row can
// expect {} for it instead of handling an empty optional.
Bytes make_bytes(SDL_Scancode key)
{
    const std::optional<host::ScanCode> scan = host::pc_scan_code(key);
    return scan ? host::scan_code_bytes(*scan, true) : Bytes{};
}

TEST(ScanCodes, LettersAndDigitsMatchTheKeyScript)
{
    // Relies on SDL numbering A to Z without gaps: i = 2 pairs SDL_SCANCODE_C with the name "C".
    for (int i = 0; i < 26; ++i) {
        const std::string name(1, static_cast<char>('A' + i));
        EXPECT_EQ(make_bytes(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)), host::key_bytes(name, true)) << name;
    }
    for (int i = 0; i < 10; ++i) {
        // For i = 9, (9 + 1) % 10 is 0, so the name "0" meets SDL_SCANCODE_1 + 9, which is
        // SDL_SCANCODE_0.
        const std::string name(1, static_cast<char>('0' + (i + 1) % 10));  // SDL counts 1 to 9, then 0
        EXPECT_EQ(make_bytes(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i)), host::key_bytes(name, true)) << name;
    }
}

TEST(ScanCodes, GreyKeysSendThePrefixAndKeypadKeysDoNot)
{
    // Many rows come in pairs that differ only in the 0xE0 prefix, such as Up and keypad 8, both
    // ending in 0x48. Comparing whole vectors makes a lost or added prefix fail.
    const struct {
        SDL_Scancode key;
        Bytes bytes;
    } cases[] = {
        {SDL_SCANCODE_UP, {0xE0, 0x48}},
        {SDL_SCANCODE_KP_8, {0x48}},
        {SDL_SCANCODE_LEFT, {0xE0, 0x4B}},
        {SDL_SCANCODE_KP_4, {0x4B}},
        {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}},
        {SDL_SCANCODE_KP_6, {0x4D}},
        {SDL_SCANCODE_DOWN, {0xE0, 0x50}},
        {SDL_SCANCODE_KP_2, {0x50}},
        {SDL_SCANCODE_HOME, {0xE0, 0x47}},
        {SDL_SCANCODE_KP_7, {0x47}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}},
        {SDL_SCANCODE_KP_PERIOD, {0x53}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}},
        {SDL_SCANCODE_RETURN, {0x1C}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}},
        {SDL_SCANCODE_LCTRL, {0x1D}},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}},
        {SDL_SCANCODE_LALT, {0x38}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}},
        {SDL_SCANCODE_SLASH, {0x35}},
        {SDL_SCANCODE_KP_PLUS, {0x4E}},
        {SDL_SCANCODE_KP_MINUS, {0x4A}},
        {SDL_SCANCODE_F1, {0x3B}},
        {SDL_SCANCODE_F10, {0x44}},
        {SDL_SCANCODE_SPACE, {0x39}},
        {SDL_SCANCODE_CAPSLOCK, {0x3A}},
        {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}},
        {SDL_SCANCODE_SCROLLLOCK, {0x46}},
        // F11 and F12 belong to the window; keys the PC lacks send nothing.
        {SDL_SCANCODE_F11, {}},
        {SDL_SCANCODE_F12, {}},
        {SDL_SCANCODE_APPLICATION, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_bytes(c.key), c.bytes) << SDL_GetScancodeName(c.key);
    }
    // A release sets the top bit of the code, 0x48 + 0x80 = 0xC8, and leaves the prefix as it is.
    EXPECT_EQ(host::scan_code_bytes(*host::pc_scan_code(SDL_SCANCODE_UP), false), (Bytes{0xE0, 0xC8}));
}

// What SDL reports for keys of German and French keyboards (the place of
// the key on a US keyboard, and the symbol printed on it), and what the PC
// must get: the US key that types that symbol.
TEST(ScanCodes, CharacterKeysFollowTheirSymbolAndTheRestTheirPlace)
{
    // The symbol outranks the place: SDL_SCANCODE_SLASH gives 0x35 by place in the test above, but
    // with SDLK_MINUS on it must give 0x0C. The shift column is true where the US key types the
    // symbol only with Shift, so + and = share 0x0D and differ there.
    const struct {
        const char* what;
        SDL_Scancode place;
        SDL_Keycode symbol;
        Bytes make;
        bool shift;
    } cases[] = {
        {"de: + beside the U umlaut", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, {0x0D}, true},
        {"de: - where US has /", SDL_SCANCODE_SLASH, SDLK_MINUS, {0x0C}, false},
        {"de: z where US has y", SDL_SCANCODE_Y, SDLK_z, {0x2C}, false},
        {"de: the U umlaut, no US symbol: by place", SDL_SCANCODE_LEFTBRACKET, 0xFC, {0x1A}, false},
        {"de: 0, Shift gives =", SDL_SCANCODE_0, SDLK_0, {0x0B}, false},
        {"fr: q where US has a", SDL_SCANCODE_A, SDLK_q, {0x10}, false},
        {"fr: a where US has q", SDL_SCANCODE_Q, SDLK_a, {0x1E}, false},
        {"fr: - on the 6", SDL_SCANCODE_6, SDLK_MINUS, {0x0C}, false},
        {"fr: _ on the 8", SDL_SCANCODE_8, SDLK_UNDERSCORE, {0x0C}, true},
        {"fr: = where US has /", SDL_SCANCODE_SLASH, SDLK_EQUALS, {0x0D}, false},
        {"fr: & on the 1", SDL_SCANCODE_1, SDLK_AMPERSAND, {0x08}, true},
        {"us: t", SDL_SCANCODE_T, SDLK_t, {0x14}, false},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, {0x39}, false},
        {"arrows by place", SDL_SCANCODE_LEFT, SDLK_LEFT, {0xE0, 0x4B}, false},
        {"keypad plus by place", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, {0x4E}, false},
        {"keypad 4 by place", SDL_SCANCODE_KP_4, SDLK_KP_4, {0x4B}, false},
        {"Enter by place", SDL_SCANCODE_RETURN, SDLK_RETURN, {0x1C}, false},
        {"Shift by place", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, {0x2A}, false},
    };
    for (const auto& c : cases) {
        const std::optional<host::PcKey> key = host::pc_key(c.place, c.symbol);
        // Must stop the test here, since the next lines dereference the optional.
        ASSERT_TRUE(key) << c.what;
        EXPECT_EQ(host::scan_code_bytes(key->scan, true), c.make) << c.what;
        EXPECT_EQ(key->needs_shift, c.shift) << c.what;
    }
    // With neither a US symbol nor a PC key at its place, the result is empty.
    EXPECT_FALSE(host::pc_key(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION));
}

// Every printable symbol goes to the US key that the key script's names
// give for it, so that a symbol typed in the window and the same symbol in
// a script reach the program alike.
TEST(ScanCodes, EveryPrintableSymbolHasItsUsKey)
{
    const struct {
        char symbol;
        const char* key;
        bool shift;
    } cases[] = {{'+', "Equals", true}, {'=', "Equals", false}, {'-', "Minus", false}, {'_', "Minus", true},
                 {'q', "Q", false},     {'t', "T", false},      {' ', "Space", false}, {'0', "0", false},
                 {')', "0", true},      {'!', "1", true},       {'Q', "Q", true}};
    for (const auto& c : cases) {
        // The place is F13 in every row, so the differing keys can come only from the symbol.
        // SDL's key codes for printable ASCII equal the character codes, so the char is passed
        // unconverted.
        const std::optional<host::PcKey> key = host::pc_key(SDL_SCANCODE_F13, c.symbol);
        ASSERT_TRUE(key) << c.symbol;
        // The script name stands for the key without Shift: 'q' and 'Q' both expect the bytes of
        // "Q", and only needs_shift tells them apart.
        EXPECT_EQ(host::scan_code_bytes(key->scan, true), host::key_bytes(c.key, true)) << c.symbol;
        EXPECT_EQ(key->needs_shift, c.shift) << c.symbol;
    }
}

}  // namespace
