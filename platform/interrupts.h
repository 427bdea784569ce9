// The processor's interrupts as a program meets them: the registers that a
// software interrupt takes and gives back, and the routine an interrupt
// vector holds.
#pragma once

#include <cstdint>

namespace pc {

struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;

    std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    void set_ax(std::uint8_t high, std::uint8_t low) { ax = static_cast<std::uint16_t>(high << 8 | low); }
    void set_bx(std::uint8_t high, std::uint8_t low) { bx = static_cast<std::uint16_t>(high << 8 | low); }
};

using interrupt_routine = void (*)();

}  // namespace pc
