// The limits every reader of outside input holds to. A real key script,
// journal or settings file never comes near them; a file that passes them
// (/dev/zero, a line without end) is refused before it costs unbounded
// memory or time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The longest line, its line feed not counted.
inline constexpr std::size_t longest_line_bytes = 4096;
// The largest text read as a whole.
inline constexpr std::uint64_t largest_text_bytes = 64 * 1024 * 1024;

// The latest virtual instant any input may name (--until, a key script's
// times, a journal's): 10^11 ms, over three years. Far below the point
// where microseconds or the WAV's sample count (microseconds x 48000)
// would overflow 64 bits.
inline constexpr std::uint64_t latest_ms = 100'000'000'000;
inline constexpr std::uint64_t latest_us = latest_ms * 1000;

}  // namespace host
