// LoadPCXFile on any file: onto the screen, then onto a page with every
// other byte of the heap watched.
#include <cstring>
#include <vector>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* file = fuzz::as_file(data, size);
    const auto byte = [&](std::size_t i) { return fuzz::input_byte(data, size, i); };
    // A byte past the end reads as 255, which matches none of these values, so a file shorter than
    // 16 bytes must be refused. The width is low byte first: 320 is 0x40, then 0x01.
    const bool accepted = byte(0) == 10 && byte(3) == 8 && byte(12) == (320 & 0xFF) && byte(13) == (320 >> 8) &&
                          byte(14) == 200 && byte(15) == 0;

    Mode13hLib lib = fuzz::power_on_in_mode13h();
    // Copied before the load, because an accepted picture may change the DAC.
    const pc::Palette default_dac = pc::machine().adapter.dac;
    const int loaded = lib.LoadPCXFile(file);
    fuzz::check(loaded == (accepted ? 1 : 0), "a picture loads exactly when its header is accepted");
    fuzz::check(fuzz::unseen_video_memory_clear(), "nothing is stored beyond the 64000th pixel");
    if (!loaded) {
        fuzz::check(pc::machine().adapter.dac == default_dac, "a rejected picture leaves the palette");
        fuzz::check(fuzz::memory_holds(pc::video_window.linear(), pc::screen_bytes, 0),
                    "a rejected picture leaves the screen");
    }

    const std::uint8_t* screen = &pc::machine().memory.bytes[pc::video_window.linear()];
    // A copy, since screen points into live memory; it takes the whole 64 KB window, including the
    // 1536 bytes after the picture.
    const std::vector<std::uint8_t> shown(screen, screen + 0x10000);
    fuzz::fill_heap(0xAA);
    fuzz::check(lib.SetUpPage() == 1, "an empty heap holds a page");
    const std::uint32_t page = lib.vram.linear();
    // The result is not looked at: the checks below must hold for a refused file too.
    lib.LoadPCXFile(file);
    fuzz::check(fuzz::heap_holds_outside(page, page + pc::screen_bytes, 0xAA),
                "the picture stays inside the page's 64000 bytes");
    fuzz::check(std::memcmp(shown.data(), screen, shown.size()) == 0, "a picture on the page leaves the screen");
    lib.ClosePage();
    fuzz::check(pc::machine().heap.blocks_in_use() == 0, "the page is released");
    return 0;
}
