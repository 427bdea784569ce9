/*
 * Sets the gate and divisor and logs each call in order; hz must not be 0, since start divides by
 * it.
 */
#include "platform/speaker.h"

namespace pc {

void Speaker::start(std::uint64_t time_us, int hz)
{
    divisor = static_cast<std::uint16_t>(timer_input_hz / static_cast<std::uint32_t>(hz));
    gate = true;
    calls.push_back({time_us, hz, divisor});
}

void Speaker::stop(std::uint64_t time_us)
{
    gate = false;
    calls.push_back({time_us, 0, 0});
}

}  // namespace pc
