// The real-mode address space of the virtual PC, 1 MiB of bytes, which far
// pointers reach: nothing a program computes can reach outside this array.
#pragma once

#include <array>
#include <cstdint>

#include "platform/far_ptr.h"

namespace pc {

struct Memory {
    alignas(16) std::array<std::uint8_t, address_space_bytes> bytes{};
};

}  // namespace pc
