// The graphics library on a virtual PC of the tool's own, so that the files
// the tool reads and writes are read and written as a program's library
// does: LoadPCXFile, LoadPalette, SavePalette, WriteSpriteToDisk and
// ReadSpriteFromDisk. Nothing here waits, so the machine's clock never
// moves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace assets {

// What LoadPCXFile leaves: the 64000 pixels and the DAC.
struct LoadedPicture {
    std::vector<std::uint8_t> pixels;
    pc::Palette dac{};
};

// Powers the virtual PC on (again); every call below needs it once.
void power_on_virtual_pc();

// LoadPCXFile onto the mode-13h screen; nothing when it refuses the file.
std::optional<LoadedPicture> load_pcx(const std::string& path);
// LoadPalette; nothing when the file cannot be opened.
std::optional<pc::Palette> load_palette(const std::string& path);
// SavePalette of dac; false when the file could not be created.
bool save_palette(const std::string& path, const pc::Palette& dac);
// WriteSpriteToDisk of width x height bytes (at most 32767); false when the
// file could not be created.
bool write_sprite(const std::string& path, int width, int height, const std::vector<std::uint8_t>& bytes);
// ReadSpriteFromDisk: the file's bytes, its length taken as the library
// takes it; nothing when it refuses the file.
std::optional<std::vector<std::uint8_t>> read_sprite(const std::string& path);

// The palette SetMode13h loads.
pc::Palette mode13h_palette();

}  // namespace assets
