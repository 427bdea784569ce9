// Far pointers into the real-mode address space of the virtual PC: 1 MiB of
// bytes reached as segment:offset. A far pointer's offset is 16 bits wide,
// so indexing and offset arithmetic wrap inside its 64 KiB segment window,
// as on the 8086; the linear address wraps at 1 MiB.
//
// Map (the parts that have a meaning here):
//   0x00000-0x9FFFF  conventional memory; the DOS heap lives in 0x10000-0x9FFFF
//   0xA0000-0xAFFFF  VGA graphics window (mode 13h shows the first 64000 bytes)
//   0xB8000-0xB8F9F  colour text buffer, 80 x 25 cells of character, attribute
//   0xFFA6E-0xFFE6D  the system ROM's 8 x 8 font, codes 0..127
#pragma once

#include <cstdint>

#if __cplusplus < 202002L
#error "the kit's headers are C++20: compile with -std=c++20 or later"
#endif

namespace pc {

inline constexpr std::uint32_t address_space_bytes = 0x100000;

struct far_ptr {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    constexpr std::uint32_t linear() const
    {
        return ((std::uint32_t{segment} << 4) + offset) & (address_space_bytes - 1);
    }
    // The byte at segment:(offset + index), the offset wrapping at 64 KiB.
    std::uint8_t& operator[](std::uint16_t index) const;
    constexpr far_ptr operator+(std::uint16_t count) const
    {
        return {segment, static_cast<std::uint16_t>(offset + count)};
    }
    constexpr bool is_null() const { return segment == 0 && offset == 0; }
    friend constexpr bool operator==(far_ptr, far_ptr) = default;
};

inline constexpr far_ptr null_far{0, 0};
inline constexpr far_ptr video_window{0xA000, 0x0000};
inline constexpr far_ptr text_buffer{0xB800, 0x0000};
inline constexpr far_ptr rom_font{0xF000, 0xFA6E};

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int screen_bytes = screen_width * screen_height;
inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;

}  // namespace pc
