// When each keyboard byte reached the program: a routine for vector 9 that
// notes every byte at port 0x60 with the clock, then chains to the routine it
// took the vector from. A test program calls record_deliveries() first; the
// test clears deliveries before each run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace test {

struct Delivery {
    std::uint64_t at_us;
    std::uint8_t byte;
    friend bool operator==(const Delivery&, const Delivery&) = default;
};

inline std::vector<Delivery> deliveries;
inline pc::interrupt_routine chained_routine = nullptr;

inline void recording_routine()
{
    deliveries.push_back({pc::machine().now_us, dos::inportb(0x60)});
    chained_routine();
}

inline void record_deliveries()
{
    chained_routine = dos::getvect(pc::keyboard_vector);
    dos::setvect(pc::keyboard_vector, recording_routine);
}

}  // namespace test
