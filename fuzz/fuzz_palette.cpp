// LoadPalette on any file: the DAC gets the last 768 bytes divided by 4,
// or, from a shorter file, its bytes from the start filled up with 255s.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* file = fuzz::as_file(data, size);
    Mode13hLib lib = fuzz::power_on_in_mode13h();
    fuzz::check(lib.LoadPalette(file) == 1, "a file that opens gives a palette");

    const std::size_t start = size >= 768 ? size - 768 : 0;
    for (int index = 0; index < 256; ++index) {
        const std::size_t at = start + 3 * static_cast<std::size_t>(index);
        const pc::DacEntry expected{static_cast<std::uint8_t>(fuzz::input_byte(data, size, at) >> 2),
                                    static_cast<std::uint8_t>(fuzz::input_byte(data, size, at + 1) >> 2),
                                    static_cast<std::uint8_t>(fuzz::input_byte(data, size, at + 2) >> 2)};
        fuzz::check(pc::machine().adapter.dac[index] == expected, "each entry is its three bytes divided by 4");
    }
    fuzz::check(fuzz::memory_holds(pc::video_window.linear(), 0x10000, 0), "a palette draws nothing");
    return 0;
}
