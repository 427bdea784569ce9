/*
 * Serves requests from the gaps between blocks in use: the map keeps them in segment order, so a
 * walk from the arena's start sees each gap as the distance from one block's end to the next
 * block's start. No free list exists, and released neighbours merge by themselves.
 */
#include "platform/dos_heap.h"

#include <algorithm>

namespace pc {

namespace {

constexpr std::uint32_t paragraphs_for(std::uint32_t bytes)
{
    return bytes / 16 + (bytes % 16 != 0);
}

}  // namespace

far_ptr DosHeap::allocate(std::uint32_t bytes)
{
    const std::uint32_t free_paragraphs = heap_end_segment - heap_first_segment;
    if (bytes == 0 || bytes > free_paragraphs * 16) {
        return null_far;
    }
    const std::uint32_t wanted = paragraphs_for(bytes);
    std::uint32_t candidate = heap_first_segment;
    for (const auto& [segment, paragraphs] : blocks_) {
        // A block of 2 paragraphs at 0x1000 puts candidate at 0x1002; with the next block at
        // 0x1005, a request for 3 fits.
        if (segment - candidate >= wanted) {
            break;
        }
        candidate = segment + paragraphs;
    }
    if (heap_end_segment - candidate < wanted) {
        return null_far;
    }
    blocks_.emplace(static_cast<std::uint16_t>(candidate), wanted);
    return {static_cast<std::uint16_t>(candidate), 0};
}

void DosHeap::release(far_ptr block)
{
    if (block.offset == 0) {
        blocks_.erase(block.segment);
    }
}

std::uint32_t DosHeap::largest_free_bytes() const
{
    std::uint32_t largest = 0;
    std::uint32_t candidate = heap_first_segment;
    for (const auto& [segment, paragraphs] : blocks_) {
        largest = std::max(largest, segment - candidate);
        candidate = segment + paragraphs;
    }
    largest = std::max(largest, heap_end_segment - candidate);
    return largest * 16;
}

}  // namespace pc
