/*
 * Runs the graphics library's own file routines against one process-wide machine and carries the
 * results between its emulated memory and ordinary vectors. A short-lived Mode13hLib does the work
 * in each call, but pixels and colours land in the machine itself, so they are picked up from its
 * video window and DAC afterwards. Sprites pass through the far heap instead. power_on_virtual_pc
 * must run first, and because the machine is shared, one load replaces the screen or DAC left by
 * another.
 */
#include "tools/assets/virtual_pc.h"

#include <stdexcept>

#include "gfxlib/mode13h.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace assets {

namespace {

// A host for calls that never wait and never read keys.
class NoWaitHost final : public pc::Host {
public:
    // Throwing turns an unexpected wait into an error at once; returning would tell the caller
    // that time had passed.
    void advance_to(std::uint64_t) override { throw std::logic_error("the tool's virtual PC never waits"); }
    void kbhit_poll() override {}
    void wait_for_input() override { throw std::logic_error("the tool's virtual PC reads no keys"); }
    void standard_output(std::string_view) override {}
};

NoWaitHost host;

pc::Palette dac()
{
    return pc::machine().adapter.dac;
}

}  // namespace

void power_on_virtual_pc()
{
    pc::machine().power_on(host, 0);
}

std::optional<LoadedPicture> load_pcx(const std::string& path)
{
    Mode13hLib lib;
    lib.SetMode13h();
    if (!lib.LoadPCXFile(path.c_str())) {
        return std::nullopt;
    }
    LoadedPicture picture;
    picture.pixels.resize(pc::screen_bytes);
    for (int i = 0; i < pc::screen_bytes; ++i) {
        picture.pixels[i] = pc::video_window[static_cast<std::uint16_t>(i)];
    }
    // The DAC is read after the load, so it holds what LoadPCXFile left there.
    picture.dac = dac();
    return picture;
}

std::optional<pc::Palette> load_palette(const std::string& path)
{
    Mode13hLib lib;
    if (!lib.LoadPalette(path.c_str())) {
        return std::nullopt;
    }
    return dac();
}

bool save_palette(const std::string& path, const pc::Palette& entries)
{
    Mode13hLib lib;
    // SavePalette takes only a path, so the 256 entries have to be in place before it is called.
    for (int index = 0; index < 256; ++index) {
        const pc::DacEntry& entry = entries[index];
        lib.SetPaletteColor(index, {entry.red, entry.green, entry.blue});
    }
    return lib.SavePalette(path.c_str()) != 0;
}

bool write_sprite(const std::string& path, int width, int height, const std::vector<std::uint8_t>& bytes)
{
    const Sprite sprite = dos::farmalloc(static_cast<std::uint32_t>(bytes.size()));
    if (sprite.is_null()) {
        throw std::logic_error("a sprite's bytes do not fit the far heap");
    }
    // The far block is indexed by a 16-bit offset, which the 32767-byte limit on a sprite keeps
    // from wrapping.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        sprite[static_cast<std::uint16_t>(i)] = bytes[i];
    }
    Mode13hLib lib;
    const bool written = lib.WriteSpriteToDisk(path.c_str(), width, height, sprite) != 0;
    dos::farfree(sprite);
    return written;
}

std::optional<std::vector<std::uint8_t>> read_sprite(const std::string& path)
{
    // ReadSpriteFromDisk returns a bare pointer without a size, so the file is opened once
    // beforehand just to measure it, and closed before the library opens it by name.
    dos::FILE* file = dos::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    const long length = dos::filelength(dos::fileno(file));
    dos::fclose(file);
    Mode13hLib lib;
    const Sprite sprite = lib.ReadSpriteFromDisk(path.c_str());
    if (sprite.is_null()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::uint16_t>(length));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = sprite[static_cast<std::uint16_t>(i)];
    }
    dos::farfree(sprite);
    return bytes;
}

pc::Palette mode13h_palette()
{
    return pc::default_palette_mode13h();
}

}  // namespace assets
