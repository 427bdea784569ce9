#include "keyboard/kb.h"

#include <cstdint>

#include "platform/dos.h"
#include "platform/keyboard_controller.h"

int CursorUp = 0, CursorDown = 0, CursorLeft = 0, CursorRight = 0;
pc::interrupt_routine BIOSHandler = nullptr;

namespace {

struct ArrowCode {
    std::uint8_t code;
    int* flag;
    int value;
};

// Make codes set a flag, the same code + 0x80 (the release) clears it.
const ArrowCode arrow_codes[] = {
    {0x48, &CursorUp, 1},    {0xC8, &CursorUp, 0},    {0x4B, &CursorLeft, 1}, {0xCB, &CursorLeft, 0},
    {0x4D, &CursorRight, 1}, {0xCD, &CursorRight, 0}, {0x50, &CursorDown, 1}, {0xD0, &CursorDown, 0},
};

constexpr std::uint16_t keyboard_data_port = 0x60;
constexpr std::uint16_t interrupt_controller_port = 0x20;
constexpr std::uint8_t end_of_interrupt = 0x20;

}  // namespace

void KeyCheck()
{
    bool CallBIOSHandler = true;
    const std::uint8_t scanCode = dos::inportb(keyboard_data_port);
    for (const ArrowCode& arrow : arrow_codes) {
        if (scanCode == arrow.code) {
            *arrow.flag = arrow.value;
            CallBIOSHandler = false;
        }
    }
    if (CallBIOSHandler) {
        // It acknowledges the keyboard and the interrupt controller itself and
        // reads the code still waiting at port 0x60.
        BIOSHandler();
    } else {
        dos::outportb(interrupt_controller_port, end_of_interrupt);
    }
}

void XKey()
{
    BIOSHandler = dos::getvect(pc::keyboard_vector);
    dos::setvect(pc::keyboard_vector, KeyCheck);
}

void NKey()
{
    dos::setvect(pc::keyboard_vector, BIOSHandler);
}

void reset_keyboard_globals()
{
    CursorUp = CursorDown = CursorLeft = CursorRight = 0;
    BIOSHandler = nullptr;
}
