// Key delivery: how a keyboard byte reaches the program.
//
//   front end -> deliver(byte) -> controller queue -> port 0x60 -> IRQ 1
//   -> the routine on interrupt vector 9 (a program's handler, or the BIOS
//   routine it chains to) -> BIOS key buffer -> kbhit / getch
//
// One interrupt is raised per byte. The interrupt controller holds IRQ 1 "in
// service" from the moment a routine is entered until someone writes the
// end-of-interrupt command 0x20 to port 0x20; bytes that arrive meanwhile
// wait in the controller's queue and are delivered, in order, as soon as the
// interrupt is acknowledged. A routine that neither chains to the BIOS nor
// acknowledges blocks every later key, as it would on the hardware.
//
// The BIOS routine translates set-1 make codes the way a US PC keyboard
// does (Shift for upper case and the shifted symbols; keys without a
// character enter the pair 0, scan code) into a 15-entry ring buffer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/interrupts.h"

namespace pc {

inline constexpr int keyboard_vector = 9;
inline constexpr int key_buffer_entries = 15;

struct KeyboardController {
    std::uint8_t data = 0;              // port 0x60
    bool in_service = false;            // IRQ 1 waits for end of interrupt
    bool delivering = false;            // a byte's interrupt routine is running
    std::deque<std::uint8_t> queued{};  // bytes not yet delivered

    // BIOS keyboard state.
    bool left_shift = false;
    bool right_shift = false;
    bool ctrl = false;
    bool alt = false;
    std::array<std::uint16_t, key_buffer_entries + 1> buffer{};  // high byte scan, low byte character
    int head = 0;
    int tail = 0;

    bool buffer_empty() const { return head == tail; }
};

// The front end's entry: one byte from the keyboard.
void deliver_key_byte(std::uint8_t byte);

// The interrupt controller's end-of-interrupt for IRQ 1 (0x20 to port 0x20);
// delivers the bytes that waited for it.
void acknowledge_keyboard_interrupt();

// The BIOS's routine for vector 9.
void bios_keyboard_interrupt();

// The BIOS keyboard service: is an entry waiting, and take one.
bool bios_key_available();
std::uint16_t bios_read_key();  // caller checks bios_key_available first

// What the BIOS enters for a make code (0 if nothing): character in the low
// byte, scan code in the high byte.
std::uint16_t translate_make_code(std::uint8_t code, bool shifted);

}  // namespace pc
