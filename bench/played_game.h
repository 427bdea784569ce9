// A whole game played well (the tests' autopilot, aiming to score), as a key
// script: the long game behind the whole-program figures and the game
// benchmarks. Its replay is the same game wherever it runs.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The calendar time the game is played with (its --clock).
inline constexpr std::uint32_t game_clock_s = 1'000'000'000;

struct PlayedGame {
    std::string script;                // the key script
    std::uint64_t first_frame_us = 0;  // the first frame of the loop began
    std::uint64_t end_us = 0;          // main returned
};

PlayedGame play_game();

}  // namespace bench
