#include "host/window/scan_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes make_bytes(SDL_Scancode key)
{
    const std::optional<host::ScanCode> scan = host::pc_scan_code(key);
    return scan ? host::scan_code_bytes(*scan, true) : Bytes{};
}

TEST(ScanCodes, LettersAndDigitsMatchTheKeyScript)
{
    for (int i = 0; i < 26; ++i) {
        const std::string name(1, static_cast<char>('A' + i));
        EXPECT_EQ(make_bytes(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)), host::key_bytes(name, true)) << name;
    }
    for (int i = 0; i < 10; ++i) {
        const std::string name(1, static_cast<char>('0' + (i + 1) % 10));  // SDL counts 1 to 9, then 0
        EXPECT_EQ(make_bytes(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i)), host::key_bytes(name, true)) << name;
    }
}

TEST(ScanCodes, GreyKeysSendThePrefixAndKeypadKeysDoNot)
{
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
    EXPECT_EQ(host::scan_code_bytes(*host::pc_scan_code(SDL_SCANCODE_UP), false), (Bytes{0xE0, 0xC8}));
}

}  // namespace
