// A powered-on machine in mode 13h with the enemy globals at their start
// values, a generator that follows the runtime's formula, and views of the
// screen and the speaker log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "enemies/bugs.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "tests/support/test_host.h"
#include "vga/vga.h"

namespace enemytest {

// Seconds since 1970 at power-on; the constructors seed with its low 16 bits.
inline constexpr std::uint32_t calendar_s = 1'700'004'321;
inline constexpr int ship_row = 134;

// The draws the enemies should see after a reseed at calendar second s.
class Generator {
public:
    explicit Generator(std::uint32_t s) : state_(s & 0xFFFF) {}
    int random(int n)
    {
        state_ = state_ * 22695477u + 1u;
        return static_cast<int>(static_cast<std::int32_t>((state_ >> 16) & 0x7FFF) * n / 32768);
    }

private:
    std::uint32_t state_;
};

inline std::uint8_t& screen(int x, int y)
{
    return pc::video_window[static_cast<std::uint16_t>(y * 320 + x)];
}

inline void fill(int x1, int y1, int x2, int y2, std::uint8_t colour)
{
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            screen(x, y) = colour;
        }
    }
}

inline int painted_bytes()
{
    int count = 0;
    for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
        count += pc::video_window[static_cast<std::uint16_t>(offset)] != 0;
    }
    return count;
}

inline const std::vector<pc::SpeakerCall>& speaker_calls()
{
    return pc::machine().speaker.calls;
}

// count tones first_hz + step_hz * z from start_us, each length_ms long and
// followed by pause_ms of silence, as the speaker logs them.
inline std::vector<pc::SpeakerCall> tone_run(std::uint64_t start_us, int first_hz, int step_hz, int count,
                                             int length_ms, int pause_ms)
{
    std::vector<pc::SpeakerCall> calls;
    std::uint64_t at_us = start_us;
    for (int z = 0; z < count; ++z) {
        const int hz = first_hz + step_hz * z;
        calls.push_back({at_us, hz, static_cast<std::uint16_t>(pc::timer_input_hz / static_cast<std::uint32_t>(hz))});
        at_us += static_cast<std::uint64_t>(length_ms) * 1000;
        calls.push_back({at_us, 0, 0});
        at_us += static_cast<std::uint64_t>(pause_ms) * 1000;
    }
    return calls;
}

class EnemiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::power_on(host, calendar_s);
        vga_mode();
        reset_enemy_globals();
    }

    test::TestHost host;
};

// Puts an enemy switched on at (x, y - 2), falling, so that its next move
// steps it to (x, y).
template <class Enemy>
void falling_to(Enemy& e, int x, int y)
{
    e.x = x;
    e.y = y - 2;
    e.stop_x_pos = x;
    e.alive = 1;
}

}  // namespace enemytest
