// What the loader fuzz targets share: the input as a file of this process's
// own, a machine powered on in mode 13h for every input, and looks at its
// memory for the rules they check (fuzz/check.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/scratch_file.h"
#include "gfxlib/mode13h.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "tests/support/test_host.h"

namespace fuzz {

inline const char* as_file(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile file;
    return file.write(data, size);
}

inline Mode13hLib power_on_in_mode13h()
{
    static test::TestHost host;
    pc::machine().power_on(host, 0);
    Mode13hLib lib;
    lib.SetMode13h();
    return lib;
}

// The DOS heap's memory, from its first paragraph up to the video window.
inline constexpr std::uint32_t heap_begin = std::uint32_t{pc::heap_first_segment} << 4;
inline constexpr std::uint32_t heap_end = std::uint32_t{pc::heap_end_segment} << 4;

inline void fill_heap(std::uint8_t value)
{
    auto& bytes = pc::machine().memory.bytes;
    std::fill(bytes.begin() + heap_begin, bytes.begin() + heap_end, value);
}

// True when all count bytes of memory from linear address begin hold value.
inline bool memory_holds(std::uint32_t begin, std::uint32_t count, std::uint8_t value)
{
    static std::vector<std::uint8_t> pattern;
    pattern.assign(count, value);
    return count == 0 || std::memcmp(&pc::machine().memory.bytes[begin], pattern.data(), count) == 0;
}

// True when every heap byte outside [begin, end) still holds value.
inline bool heap_holds_outside(std::uint32_t begin, std::uint32_t end, std::uint8_t value)
{
    return memory_holds(heap_begin, begin - heap_begin, value) && memory_holds(end, heap_end - end, value);
}

// The video window beyond the 64000 bytes of the picture.
inline bool unseen_video_memory_clear()
{
    return memory_holds(pc::video_window.linear() + pc::screen_bytes, 0x10000 - pc::screen_bytes, 0);
}

// Byte i of the input as the library's reader sees it: 255 past the end.
inline std::uint8_t input_byte(const std::uint8_t* data, std::size_t size, std::size_t i)
{
    return i < size ? data[i] : 255;
}

}  // namespace fuzz
