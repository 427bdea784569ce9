// ReadSpriteFromDisk on any file, with every other byte of the heap
// watched; a sprite that fits the library's size limit is written back and
// must give the same file.
#include <vector>

#include "fuzz/harness.h"
#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* file = fuzz::as_file(data, size);
    Mode13hLib lib = fuzz::power_on_in_mode13h();
    fuzz::fill_heap(0xAA);
    const Sprite sprite = lib.ReadSpriteFromDisk(file);
    if (size == 0) {
        fuzz::check(sprite.is_null(), "an empty file gives no sprite");
        fuzz::check(pc::machine().heap.blocks_in_use() == 0, "and takes no memory");
        return 0;
    }
    fuzz::check(!sprite.is_null(), "a file smaller than the heap gives a sprite");

    // One read of the length in 16 bits, never beyond it.
    const auto read = static_cast<std::uint16_t>(size);
    const std::uint32_t begin = sprite.linear();
    fuzz::check(fuzz::heap_holds_outside(begin, begin + read, 0xAA), "the read stays inside its length and block");
    for (std::uint16_t i = 0; i < read; ++i) {
        fuzz::check(sprite[i] == data[i], "the sprite holds the file's bytes");
    }

    if (size <= 32767) {
        fuzz::check(lib.WriteSpriteToDisk(file, static_cast<int>(size), 1, sprite) == 1, "the sprite is written");
        std::FILE* written = std::fopen(file, "rb");
        std::vector<std::uint8_t> back;
        for (int c = std::fgetc(written); c != EOF; c = std::fgetc(written)) {
            back.push_back(static_cast<std::uint8_t>(c));
        }
        std::fclose(written);
        fuzz::check(back == std::vector<std::uint8_t>(data, data + size), "written back, the file is the same");
    }

    dos::farfree(sprite);
    fuzz::check(pc::machine().heap.blocks_in_use() == 0, "the sprite was the only block");
    return 0;
}
