// Sprites: rectangles of the surface in far-heap blocks, drawn back with or
// without transparency, and stored as their bare bytes in a file.
#include <limits>

#include "gfxlib/mode13h.h"
#include "gfxlib/surface.h"
#include "platform/dos.h"

namespace {

constexpr int largest_sprite_bytes = 32767;

// The size as a 16-bit signed product, the way the sprite file is written.
std::int16_t sprite_size(int width, int height)
{
    return static_cast<std::int16_t>(static_cast<unsigned>(width) * static_cast<unsigned>(height));
}

// Visits the rectangle row by row: pixel(surface byte, index of the sprite
// byte). Rows are counted down from height, bytes from width; screeninc
// steps from the end of one row to the start of the next.
template <typename PixelAction>
void walk_rectangle(pc::far_ptr surface, int x, int y, int width, int height, PixelAction pixel)
{
    const int screeninc = pc::screen_width - width;
    std::uint16_t position = mode13h::pixel_offset(x, y);
    std::uint16_t sprite_index = 0;
    for (int rows = height; rows > 0; --rows) {
        for (int bytes = width; bytes > 0; --bytes) {
            pixel(surface[position++], sprite_index++);
        }
        position = static_cast<std::uint16_t>(position + screeninc);
    }
}

}  // namespace

Sprite Mode13hLib::GetSprite(int x, int y, int width, int height)
{
    // The sizes a 16-bit product can hold, and no empty or inverted
    // rectangle: every other product would not fit its block.
    if (width < 1 || height < 1 || width > largest_sprite_bytes / height) {
        return pc::null_far;
    }
    const Sprite sprite = dos::farmalloc(static_cast<std::uint32_t>(width * height));
    if (sprite.is_null()) {
        return pc::null_far;
    }
    walk_rectangle(vram, x, y, width, height,
                   [sprite](std::uint8_t& surface, std::uint16_t index) { sprite[index] = surface; });
    return sprite;
}

void Mode13hLib::DrawSprite(int x, int y, int width, int height, const Sprite Sprte)
{
    walk_rectangle(vram, x, y, width, height, [Sprte](std::uint8_t& surface, std::uint16_t index) {
        const std::uint8_t value = Sprte[index];
        if (value != 0) {
            surface = value;
        }
    });
}

void Mode13hLib::DrawSpriteNoTrans(int x, int y, int width, int height, const Sprite Sprte)
{
    walk_rectangle(vram, x, y, width, height,
                   [Sprte](std::uint8_t& surface, std::uint16_t index) { surface = Sprte[index]; });
}

int Mode13hLib::WriteSpriteToDisk(const char* filename, int width, int height, const Sprite Sprte)
{
    dos::FILE* file = dos::fopen(filename, "wb");
    if (file == nullptr) {
        return 0;
    }
    // A product above 32767 comes out negative (nothing written) or short;
    // either way j stays below 32767 and inside the sprite's segment.
    for (std::int16_t j = 0; j < sprite_size(width, height); ++j) {
        dos::fwrite(Sprte + static_cast<std::uint16_t>(j), 1, 1, file);
    }
    dos::fclose(file);
    return 1;
}

Sprite Mode13hLib::ReadSpriteFromDisk(const char* filename)
{
    dos::FILE* file = dos::fopen(filename, "rb");
    if (file == nullptr) {
        return pc::null_far;
    }
    // An empty file, a failed length (-1) or one larger than the heap asks
    // for 0 or too many bytes: null. The length is judged whole, so that a
    // file of 4 GiB and a few bytes is not taken for a few bytes.
    const long length = dos::filelength(dos::fileno(file));
    const bool fits = length > 0 && static_cast<unsigned long>(length) <= std::numeric_limits<std::uint32_t>::max();
    const Sprite sprite = fits ? dos::farmalloc(static_cast<std::uint32_t>(length)) : pc::null_far;
    if (sprite.is_null()) {
        dos::fclose(file);
        return pc::null_far;
    }
    // One item of the length taken to 16 bits: a file of 64 KiB or more
    // fills only the first length mod 65536 bytes, never past its block.
    // A read that fails (a folder, a file cut short meanwhile) gives null,
    // not a block of whatever the heap held.
    const auto item_bytes = static_cast<std::uint16_t>(length);
    const bool read = item_bytes == 0 || dos::fread(sprite, item_bytes, 1, file) == 1;
    dos::fclose(file);
    if (!read) {
        dos::farfree(sprite);
        return pc::null_far;
    }
    return sprite;
}
