#include "platform/machine.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "platform/rom_font.h"
#include "platform/video_bios.h"

namespace pc {

namespace {

// In static storage, which starts all zero without a write: a run touches
// only the pages of memory its program uses.
constinit Memory the_memory;
// Built before any other static object of the program, so that machine(),
// on every access to memory and ports, is a plain address that the
// optimiser inlines, with no check of whether it has been built yet.
[[gnu::init_priority(101)]] Machine the_machine(the_memory);

}  // namespace

Machine& machine()
{
    return the_machine;
}

std::uint8_t& far_ptr::operator[](std::uint16_t index) const
{
    return machine().memory.bytes[(*this + index).linear()];
}

void Machine::power_on(Host& host, std::uint32_t calendar_s)
{
    host_ = &host;
    now_us = 0;
    power_on_calendar_s = calendar_s;
    // Zero already before the first power-on; clearing it then would only
    // touch every page.
    if (memory_used_) {
        memory.bytes.fill(0);
    }
    memory_used_ = true;
    adapter = Adapter{};
    keyboard = KeyboardController{};
    speaker = Speaker{};
    heap = DosHeap{};
    dos = DosRuntime{};
    vectors.fill(nullptr);
    vectors[keyboard_vector] = bios_keyboard_interrupt;
    std::copy(rom_font_8x8.begin(), rom_font_8x8.end(), memory.bytes.begin() + rom_font.linear());

    // The BIOS leaves the machine in colour text mode.
    Registers regs;
    regs.set_ax(0x00, static_cast<std::uint8_t>(VideoMode::text_80x25));
    video_bios(regs);
}

Host& Machine::host() const
{
    if (host_ == nullptr) {
        throw std::logic_error("the virtual PC has no front end");
    }
    return *host_;
}

void Machine::wait_until(std::uint64_t target_us)
{
    host().advance_to(std::max(target_us, now_us));
}

void Machine::set_clock(std::uint64_t time_us)
{
    if (time_us < now_us) {
        throw std::logic_error("the virtual clock cannot go back");
    }
    now_us = time_us;
}

}  // namespace pc
