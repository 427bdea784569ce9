/*
 * Passes queued keyboard bytes one at a time to the routine on the keyboard vector and turns make
 * codes into BIOS buffer entries. New bytes and acknowledgements both lead to deliver_queued,
 * which goes on only while no interrupt is in service. The BIOS routine reads the byte back
 * through port 0x60, tracks Shift, stores an entry and acknowledges, which frees the next byte.
 */
#include "platform/keyboard_controller.h"

#include <array>

#include "platform/machine.h"

namespace pc {

namespace {

struct KeyCharacters {
    char plain = 0;
    char shifted = 0;
};

// Characters of the US layout by set-1 make code; {0, 0} where the key has
// none.
constexpr std::array<KeyCharacters, 0x59> us_layout = [] {
    std::array<KeyCharacters, 0x59> t{};
    // The loop ends with plain, so shifted must be at least as long, with its characters in the
    // same key order.
    auto row = [&t](int first, const char* plain, const char* shifted) {
        for (int i = 0; plain[i] != 0; ++i) {
            t[first + i] = {plain[i], shifted[i]};
        }
    };
    t[0x01] = {27, 27};
    row(0x02, "1234567890-=", "!@#$%^&*()_+");
    t[0x0E] = {8, 8};
    t[0x0F] = {9, 9};
    row(0x10, "qwertyuiop[]", "QWERTYUIOP{}");
    t[0x1C] = {13, 13};
    row(0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    row(0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    t[0x37] = {'*', '*'};
    t[0x39] = {' ', ' '};
    t[0x4A] = {'-', '-'};
    t[0x4E] = {'+', '+'};
    return t;
}();

bool is_modifier(std::uint8_t code)
{
    switch (code) {
        case 0x1D:  // Ctrl
        case 0x2A:  // left Shift
        case 0x36:  // right Shift
        case 0x38:  // Alt
        case 0x3A:  // Caps Lock
        case 0x45:  // Num Lock
        case 0x46:  // Scroll Lock
            return true;
        default:
            return false;
    }
}

bool has_no_character_entry(std::uint8_t code)
{
    // Function keys, the cursor and editing keys of the keypad (arrows, grey
    // or not, among them), F11 and F12.
    return (code >= 0x3B && code <= 0x44) || (code >= 0x47 && code <= 0x53 && code != 0x4A && code != 0x4E) ||
           code == 0x57 || code == 0x58;
}

void put_in_buffer(KeyboardController& kb, std::uint16_t entry)
{
    // One slot stays empty so that head == tail can only mean empty. With head 0 and tail 15, next
    // is 0 and the key is dropped, leaving 15 entries.
    const int next = (kb.tail + 1) % static_cast<int>(kb.buffer.size());
    if (next == kb.head) {
        return;  // full: the key is dropped
    }
    kb.buffer[kb.tail] = entry;
    kb.tail = next;
}

void track_modifiers(KeyboardController& kb, std::uint8_t byte)
{
    // Bit 7 marks a release: 0x2A presses left Shift and 0xAA lets it go.
    const bool down = (byte & 0x80) == 0;
    switch (byte & 0x7F) {
        case 0x2A:
            kb.left_shift = down;
            break;
        case 0x36:
            kb.right_shift = down;
            break;
        case 0x1D:
            kb.ctrl = down;
            break;
        case 0x38:
            kb.alt = down;
            break;
        default:
            break;
    }
}

void deliver_queued()
{
    KeyboardController& kb = machine().keyboard;
    // A routine that acknowledges calls back into this function while it still runs. Returning
    // here keeps routines from nesting; the outer loop sees in_service cleared and takes the next
    // byte.
    if (kb.delivering) {
        return;  // the running routine's bytes come after it returns
    }
    kb.delivering = true;
    while (!kb.in_service && !kb.queued.empty()) {
        kb.data = kb.queued.front();
        kb.queued.pop_front();
        // Set before the call, since the routine itself may clear it. With a null vector nothing
        // does, and later bytes stay queued until an acknowledgement.
        kb.in_service = true;
        if (interrupt_routine routine = machine().vectors[keyboard_vector]) {
            routine();
        }
    }
    kb.delivering = false;
}

}  // namespace

// Code 0x1E gives 0x1E61 ('a') plain and 0x1E41 ('A') shifted; 0x48 has no character and gives
// 0x4800.
std::uint16_t translate_make_code(std::uint8_t code, bool shifted)
{
    if (code >= us_layout.size() || is_modifier(code)) {
        return 0;
    }
    const KeyCharacters characters = us_layout[code];
    const char character = shifted ? characters.shifted : characters.plain;
    if (character != 0) {
        return static_cast<std::uint16_t>(code << 8 | static_cast<std::uint8_t>(character));
    }
    if (has_no_character_entry(code)) {
        return static_cast<std::uint16_t>(code << 8);
    }
    return 0;
}

void deliver_key_byte(std::uint8_t byte)
{
    machine().keyboard.queued.push_back(byte);
    deliver_queued();
}

void acknowledge_keyboard_interrupt()
{
    machine().keyboard.in_service = false;
    deliver_queued();
}

void bios_keyboard_interrupt()
{
    Machine& m = machine();
    KeyboardController& kb = m.keyboard;
    const std::uint8_t byte = m.in(0x60);
    // Prefix bytes are skipped without being remembered, so 0xE0 0x48 enters the same 0x4800 as a
    // bare 0x48.
    if (byte != 0xE0 && byte != 0xE1) {
        track_modifiers(kb, byte);
        if ((byte & 0x80) == 0) {
            if (const std::uint16_t entry = translate_make_code(byte, kb.left_shift || kb.right_shift)) {
                put_in_buffer(kb, entry);
            }
        }
    }
    // Acknowledged last, after the entry is stored, and for prefixes and releases too; otherwise
    // the bytes behind them would stay queued.
    m.out(0x20, 0x20);
}

bool bios_key_available()
{
    return !machine().keyboard.buffer_empty();
}

std::uint16_t bios_read_key()
{
    KeyboardController& kb = machine().keyboard;
    const std::uint16_t entry = kb.buffer[kb.head];
    kb.head = (kb.head + 1) % static_cast<int>(kb.buffer.size());
    return entry;
}

}  // namespace pc
