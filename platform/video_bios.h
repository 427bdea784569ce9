// Interrupt 0x10, the video BIOS.
#pragma once

#include "platform/interrupts.h"

namespace pc {

// Interrupt 0x10: AH 0x00 set mode AL (0x03, 0x13); AX 0x101A read the
// colour page state (BL paging mode, BH current page); AH 0x02 set the
// cursor (DH row, DL column); AH 0x03 read it; AH 0x0F current mode (AL).
void video_bios(Registers& regs);

}  // namespace pc
