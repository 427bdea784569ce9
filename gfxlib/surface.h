// Addressing inside the library's drawing surfaces.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace mode13h {

inline constexpr pc::far_ptr screen = pc::video_window;
inline constexpr std::uint16_t surface_bytes = pc::screen_bytes;

// Offset of pixel (x, y) from vram: y x 256 + y x 64 + x, kept to 16 bits
// as the adapter's address arithmetic keeps it, so any position lands in
// the surface's segment window.
inline std::uint16_t pixel_offset(int x, int y)
{
    const auto row = static_cast<unsigned>(y);
    return static_cast<std::uint16_t>((row << 8) + (row << 6) + static_cast<unsigned>(x));
}

}  // namespace mode13h
