// The processor registers that a software interrupt takes and gives back.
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

// Interrupt 0x10: AH 0x00 set mode AL (0x03, 0x13); AX 0x101A read the
// colour page state (BL paging mode, BH current page); AH 0x02 set the
// cursor (DH row, DL column); AH 0x03 read it; AH 0x0F current mode (AL).
void video_bios(Registers& regs);

}  // namespace pc
