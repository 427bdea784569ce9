// PCX pictures (320 x 200, 8 bits, run-length coded) decoded straight onto
// the surface, and palettes of 256 8-bit r, g, b triples at the end of a
// file.
//
// Files come from outside, so nothing in them can steer a store off the
// surface: a missing byte reads as 255 (fgetc's end-of-file -1 kept as a
// byte), a run stops at the 64000th pixel, and each byte read is a step
// towards the end of the file, after which every code is a 63-pixel run.
// A file too short for the seek to its last 768 bytes keeps its position,
// so the palette comes from where reading stood, filled up with 255s.
#include <bit>
#include <cstddef>

#include "gfxlib/mode13h.h"
#include "gfxlib/surface.h"
#include "platform/dos.h"

static_assert(std::endian::native == std::endian::little, "PCXHeaderStruct is filled byte for byte");

namespace {

constexpr std::uint32_t picture_pixels = pc::screen_bytes;
constexpr int palette_entries = 256;
constexpr long palette_file_bytes = palette_entries * 3;
constexpr unsigned char run_code = 0xC0;

unsigned char next_byte(dos::FILE* file)
{
    return static_cast<unsigned char>(dos::fgetc(file));
}

void seek_palette(dos::FILE* file)
{
    dos::fseek(file, -palette_file_bytes, dos::seek_end);
}

// One entry from 8-bit components to the DAC's 6 bits.
ColorStruct read_entry(dos::FILE* file)
{
    ColorStruct entry{};
    entry.r = next_byte(file) >> 2;
    entry.g = next_byte(file) >> 2;
    entry.b = next_byte(file) >> 2;
    return entry;
}

// One DAC component back to 8 bits (0..252), as its own one-byte write.
void write_component(dos::FILE* file, unsigned char dac_value)
{
    const auto component = static_cast<unsigned char>(dac_value << 2);
    dos::fwrite(&component, 1, 1, file);
}

}  // namespace

int Mode13hLib::LoadPCXFile(const char* filename)
{
    dos::FILE* file = dos::fopen(filename, "rb");
    if (file == nullptr) {
        return 0;
    }
    PCXHeaderStruct header;
    auto* header_bytes = reinterpret_cast<unsigned char*>(&header);
    for (std::size_t i = 0; i < sizeof header; ++i) {
        header_bytes[i] = next_byte(file);
    }
    if (header.manu != 10 || header.bitstopixel != 8 || header.verticalres != 200 || header.horizontalres != 320) {
        dos::fclose(file);
        return 0;
    }

    std::uint32_t pixel = 0;
    while (pixel < picture_pixels) {
        const unsigned char code = next_byte(file);
        if (code >= run_code) {
            const unsigned char value = next_byte(file);
            for (int count = code - run_code; count > 0 && pixel < picture_pixels; --count) {
                vram[static_cast<std::uint16_t>(pixel++)] = value;
            }
        } else {
            vram[static_cast<std::uint16_t>(pixel++)] = code;
        }
    }

    // The whole palette is read before the first entry changes, so the
    // finished picture is shown in the old colours until then.
    seek_palette(file);
    ColorStruct palette[palette_entries];
    for (ColorStruct& entry : palette) {
        entry = read_entry(file);
    }
    for (int index = 0; index < palette_entries; ++index) {
        SetPaletteColor(index, palette[index]);
    }
    dos::fclose(file);
    return 1;
}

int Mode13hLib::LoadPalette(const char* filename)
{
    dos::FILE* file = dos::fopen(filename, "rb");
    if (file == nullptr) {
        return 0;
    }
    seek_palette(file);
    for (int index = 0; index < palette_entries; ++index) {
        SetPaletteColor(index, read_entry(file));
    }
    dos::fclose(file);
    return 1;
}

int Mode13hLib::SavePalette(const char* filename)
{
    dos::FILE* file = dos::fopen(filename, "wb");
    if (file == nullptr) {
        return 0;
    }
    for (int index = 0; index < palette_entries; ++index) {
        ColorStruct entry{};
        GetPaletteColor(index, entry);
        write_component(file, entry.r);
        write_component(file, entry.g);
        write_component(file, entry.b);
    }
    dos::fclose(file);
    return 1;
}
