// The DOS memory arena: conventional memory from 0x1000:0000 up to the
// video window, handed out in whole paragraphs (16 bytes), first fit. Blocks
// start at offset 0 of their own segment. The far heap (farmalloc) and the
// program's new and delete of its game objects both come from here, so a
// program that ends early leaves nothing behind on the host: power-on
// empties the arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/memory.h"

namespace pc {

inline constexpr std::uint16_t heap_first_segment = 0x1000;
inline constexpr std::uint16_t heap_end_segment = 0xA000;

class DosHeap {
public:
    // Null for 0 bytes or when no free run of paragraphs is large enough.
    far_ptr allocate(std::uint32_t bytes);
    // Releases a block that allocate returned; anything else is ignored.
    void release(far_ptr block);
    std::size_t blocks_in_use() const { return blocks_.size(); }
    std::uint32_t largest_free_bytes() const;

private:
    std::map<std::uint16_t, std::uint32_t> blocks_;  // segment -> paragraphs
};

}  // namespace pc
