// The PC speaker behind timer channel 2. The DOS runtime's sound(f) loads the
// divisor 1193181 / f and opens the gate; nosound() closes it. Every call is
// kept, with the virtual time at which it was made, so that a front end can
// turn the whole run into sound at the exact samples, or log it.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

inline constexpr std::uint32_t timer_input_hz = 1193181;

struct SpeakerCall {
    std::uint64_t time_us = 0;
    int hz = 0;                 // as passed to sound(); 0 for nosound()
    std::uint16_t divisor = 0;  // timer channel 2 count; 0 when the gate closes
    friend bool operator==(const SpeakerCall&, const SpeakerCall&) = default;
};

struct Speaker {
    std::uint16_t divisor = 0;
    bool gate = false;
    std::vector<SpeakerCall> calls{};

    void start(std::uint64_t time_us, int hz);
    void stop(std::uint64_t time_us);
};

}  // namespace pc
