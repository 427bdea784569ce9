// The virtual PC as one object: clock, memory, adapter, keyboard and
// interrupt controllers, speaker, interrupt vectors and the state of the DOS
// runtime. A DOS program has one machine; so does this process, reached
// through pc::machine(). power_on() brings every part back to its state at
// power-on, so that tests can run many programs in one process.
//
// The clock counts virtual microseconds since power-on and moves only in
// wait_until(), which hands the wait to the host (see host.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/adapter.h"
#include "platform/dos_heap.h"
#include "platform/host.h"
#include "platform/keyboard_controller.h"
#include "platform/memory.h"
#include "platform/speaker.h"

namespace pc {

struct DosRuntime {
    std::uint8_t text_attribute = 0x07;  // conio's colour for cprintf
    bool scan_code_pending = false;      // getch returned 0 for a key without character
    std::uint8_t pending_scan_code = 0;
    std::uint32_t random_state = 0;  // the generator's state
};

class Machine {
public:
    // memory: all zero.
    explicit Machine(Memory& memory) : memory(memory) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    std::uint64_t now_us = 0;               // the virtual clock
    std::uint32_t power_on_calendar_s = 0;  // calendar time at power-on, seconds since 1970
    Memory& memory;
    Adapter adapter{};
    KeyboardController keyboard{};
    Speaker speaker{};
    std::array<interrupt_routine, 256> vectors{};
    DosHeap heap{};
    DosRuntime dos{};

    // Everything back to power-on: the BIOS has set text mode 3, vector 9
    // holds the BIOS keyboard routine, the ROM font is in place, the heap is
    // empty, the clock reads 0.
    void power_on(Host& host, std::uint32_t calendar_s);

    // The host the machine was powered on with; throws std::logic_error
    // once it has been detached (the front end that ran it is gone).
    Host& host() const;
    bool powered() const { return host_ != nullptr; }
    // The front end is going away: the machine keeps its state for
    // inspection, but nothing may wait or read keys any more.
    void detach_host() { host_ = nullptr; }

    // Whole seconds since 1970 at the present virtual instant.
    std::uint32_t calendar_seconds() const
    {
        return power_on_calendar_s + static_cast<std::uint32_t>(now_us / 1'000'000);
    }

    // Let the clock run to target_us (no earlier than now), through the host.
    void wait_until(std::uint64_t target_us);

    // For hosts: move the clock forward to an instant inside a wait.
    void set_clock(std::uint64_t time_us);

    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);

private:
    Host* host_ = nullptr;
    bool memory_used_ = false;  // powered on before
};

Machine& machine();

inline std::uint8_t Machine::in(std::uint16_t port)
{
    switch (port) {
        case 0x60:
            return keyboard.data;
        case 0x3DA:
            wait_until(now_us + 1);
            return adapter.read_port(port, now_us);
        default:
            return adapter.read_port(port, now_us);
    }
}

inline void Machine::out(std::uint16_t port, std::uint8_t value)
{
    switch (port) {
        case 0x20:
            if (value == 0x20) {
                acknowledge_keyboard_interrupt();
            }
            return;
        default:
            adapter.write_port(port, value);
            return;
    }
}

}  // namespace pc
