// quadrovex-assets: pictures in the common formats made into the files the
// graphics library reads (PCX pictures, palette files, sprite files), and
// those files back into PNG pictures. Every file the tool writes is checked
// by the library's own readers on a virtual PC of the tool's own, and read
// back as a program would read it.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/media/file_output.h"
#include "host/media/image.h"
#include "tools/assets/pcx_file.h"
#include "tools/assets/picture.h"
#include "tools/assets/virtual_pc.h"

namespace {

using assets::Picture;
using assets::Refused;
using assets::Rgb;

constexpr int screen_width = 320;
constexpr int screen_height = 200;
// A sprite takes one byte a pixel, so this is also the most pixels it can have, whatever its
// shape.
constexpr int largest_sprite_bytes = 32767;
constexpr std::uint8_t opaque = 128;  // alpha from which a pixel is drawn

// The text after the last dot in lower case, so that PIC.PCX and pic.pcx are treated alike.
// Without a dot the result is empty, which matches none of the kinds the callers test for.
std::string lower_extension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

std::string size_text(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

Rgb shown(pc::DacEntry entry)
{
    return {host::dac_to_8bit(entry.red), host::dac_to_8bit(entry.green), host::dac_to_8bit(entry.blue)};
}

// The DAC keeps six bits a channel, so the low two are dropped: 255 becomes 63, and 200 and 203
// both become 50. Colours that differ only there end up as equal entries.
pc::DacEntry dac_entry(Rgb colour)
{
    return {static_cast<std::uint8_t>(colour.red >> 2), static_cast<std::uint8_t>(colour.green >> 2),
            static_cast<std::uint8_t>(colour.blue >> 2)};
}

// A palette file (or any file: its last 768 bytes) as LoadPalette reads it.
pc::Palette palette_file(const std::string& path)
{
    std::optional<pc::Palette> palette = assets::load_palette(path);
    if (!palette) {
        throw Refused(path + ": cannot be opened");
    }
    return *palette;
}

// The order is kept, so a position in the result is the palette index; callers look colours up by
// index and turn positions back into indices.
std::vector<Rgb> shown_colours(const pc::Palette& palette)
{
    std::vector<Rgb> colours;
    for (const pc::DacEntry& entry : palette) {
        colours.push_back(shown(entry));
    }
    return colours;
}

// main catches CLI::ParseError and Refused, so a std::runtime_error from the writer is turned into
// Refused here. Otherwise it would leave main and end the program without the message and exit
// code 1.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    try {
        host::write_file_atomically(path, bytes);
    } catch (const std::runtime_error& error) {
        throw Refused(error.what());
    }
}

// A picture of at most the screen's size at the top left of a black screen.
Picture on_screen(const std::string& path, const Picture& picture)
{
    // The check comes before the copy because the loop below relies on it: a wider row would run
    // into the next line of the screen, and a taller picture past its end.
    if (picture.width > screen_width || picture.height > screen_height) {
        throw Refused(path + ": " + size_text(picture.width, picture.height) +
                      " pixels, larger than the screen's 320 x 200");
    }
    Picture screen{screen_width, screen_height, std::vector<assets::Rgba>(screen_width * screen_height)};
    for (int y = 0; y < picture.height; ++y) {
        std::copy_n(picture.pixels.begin() + y * picture.width, picture.width,
                    screen.pixels.begin() + y * screen_width);
    }
    return screen;
}

struct PcxOptions {
    std::string in, out, palette;
    bool dither = false;
};

// The picture is put on the screen before its colours are reduced, so the black around a smaller
// one counts among the 256 and gets an index like the rest. Both branches leave one index a pixel
// and the colours those indices stand for.
void make_pcx(const PcxOptions& options)
{
    const Picture screen = on_screen(options.in, assets::read_picture(options.in));
    std::vector<std::uint8_t> indices;
    std::array<std::uint8_t, 768> palette_bytes{};
    std::vector<Rgb> colours;
    if (!options.palette.empty()) {
        colours = shown_colours(palette_file(options.palette));
        indices = assets::map_to_palette(screen, colours, options.dither);
    } else {
        assets::Indexed indexed = assets::quantise(screen, 256, options.dither);
        indices = std::move(indexed.indices);
        colours = std::move(indexed.palette);
    }
    // quantise may find fewer than 256 colours; the entries after them keep the zeros
    // palette_bytes began with. Entry 2 fills bytes 6, 7 and 8.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette_bytes[3 * i] = colours[i].red;
        palette_bytes[3 * i + 1] = colours[i].green;
        palette_bytes[3 * i + 2] = colours[i].blue;
    }
    write_bytes(options.out, assets::pcx_file(indices, palette_bytes));
}

struct PaletteOptions {
    std::string in, out;
};

void make_palette(const PaletteOptions& options)
{
    pc::Palette palette{};
    // The palette of a .pcx goes straight through palette_file, so its entries keep their indices.
    // Any other picture is reduced at its full size, without the screen's limit.
    if (lower_extension(options.in) == "pcx") {
        palette = palette_file(options.in);
    } else {
        const Picture picture = assets::read_picture(options.in);
        // Only the colours are used here and the indices are dropped. Entries past the last colour
        // found stay zero, which is black.
        const assets::Indexed indexed = assets::quantise(picture, 256, false);
        for (std::size_t i = 0; i < indexed.palette.size(); ++i) {
            palette[i] = dac_entry(indexed.palette[i]);
        }
    }
    if (!assets::save_palette(options.out, palette)) {
        throw Refused(options.out + ": cannot be created");
    }
}

struct SpriteOptions {
    std::string in, out, palette, transparent;
    bool dither = false;
};

// --transparent: a palette index, or a colour #rrggbb.
struct Transparent {
    std::optional<int> index;
    std::optional<Rgb> colour;
};

// make_sprite calls this before it reads the picture, so a wrong text is reported first. Empty
// text sets neither member, otherwise exactly one is set. The throw is a CLI::ParseError, which
// main reports with exit code 2.
Transparent transparent_option(const std::string& text)
{
    Transparent transparent;
    if (text.empty()) {
        return transparent;
    }
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), hex)) {
        // The test above leaves exactly six hex digits, so std::stoul can neither throw nor
        // overflow. #ff8000 gives 0xff8000: shifted by 16 it is 255, shifted by 8 the cast keeps
        // 0x80 = 128, and the low byte is 0.
        const unsigned long value = std::stoul(text.substr(1), nullptr, 16);
        transparent.colour = Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value)};
        return transparent;
    }
    if (!text.empty() && text.size() <= 3 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) && std::stoi(text) <= 255) {
        transparent.index = std::stoi(text);
        return transparent;
    }
    throw CLI::ValidationError("--transparent", "'" + text + "' is neither an index 0..255 nor a colour #rrggbb");
}

void make_sprite(const SpriteOptions& options)
{
    const Transparent transparent = transparent_option(options.transparent);
    const Picture picture = assets::read_picture(options.in);
    // The product is taken in long and checked before any colour work: 200 x 163 is 32600 and
    // passes, 200 x 164 is 32800 and is refused.
    const long bytes = long{picture.width} * picture.height;
    if (bytes > largest_sprite_bytes) {
        throw Refused(options.in + ": " + size_text(picture.width, picture.height) + " pixels are " +
                      std::to_string(bytes) + " bytes, more than a sprite's 32767");
    }
    const pc::Palette palette = options.palette.empty() ? assets::mode13h_palette() : palette_file(options.palette);
    // Entry 0 is the sprite's transparency: the other pixels take 1..255.
    const std::vector<Rgb> colours = shown_colours(palette);
    // The mapping sees entries 1..255 as positions 0..254, hence the + 1 in the loop. With entry 0
    // left out, an opaque pixel cannot be mapped to it and vanish from the sprite.
    std::vector<std::uint8_t> sprite =
        assets::map_to_palette(picture, std::span<const Rgb>(colours).subspan(1), options.dither);
    for (std::size_t i = 0; i < sprite.size(); ++i) {
        const assets::Rgba& pixel = picture.pixels[i];
        const int index = sprite[i] + 1;
        // One reason is enough to make a pixel clear. The colour is compared exactly with the
        // picture's own, before reduction, while the index is compared with the entry the pixel
        // was mapped to. Alpha 127 is clear, 128 is drawn.
        const bool clear = pixel.alpha < opaque || (transparent.colour && pixel.colour == *transparent.colour) ||
                           (transparent.index && index == *transparent.index);
        sprite[i] = clear ? 0 : static_cast<std::uint8_t>(index);
    }
    if (!assets::write_sprite(options.out, picture.width, picture.height, sprite)) {
        throw Refused(options.out + ": cannot be created");
    }
    std::cout << options.out << ": " << size_text(picture.width, picture.height) << '\n';
}

struct PngOptions {
    std::string in, out, palette;
    int width = 0;
};

// Why LoadPCXFile refuses a file: the header fields it tests.
std::string pcx_refusal(const std::string& path)
{
    // make_png calls this after load_pcx has failed, so the file is opened again and the first
    // test that fails gives the reason. The resolution message is what remains when the others
    // pass.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "cannot be opened";
    }
    std::array<std::uint8_t, 16> header{};
    const std::size_t read = std::fread(header.data(), 1, header.size(), file);
    std::fclose(file);
    if (read < header.size() || header[0] != 10) {
        return "not a PCX picture";
    }
    if (header[3] != 8) {
        return "not a picture of 256 colours";
    }
    // Each field has its low byte first: 0x40 and 0x01 give 64 + 256 = 320. The shift binds
    // tighter than the or.
    return "its resolution fields say " + size_text(header[12] | header[13] << 8, header[14] | header[15] << 8) +
           ", where LoadPCXFile wants 320 x 200";
}

// The extension alone picks the branch. Each branch fills the picture row by row with one pixel an
// index, and the single write_png at the end serves all three.
void make_png(const PngOptions& options)
{
    const std::string extension = lower_extension(options.in);
    Picture picture;
    auto colour_of = [](const std::vector<Rgb>& colours, std::uint8_t index) { return assets::Rgba{colours[index]}; };
    if (extension == "pcx") {
        const std::optional<assets::LoadedPicture> loaded = assets::load_pcx(options.in);
        if (!loaded) {
            throw Refused(options.in + ": " + pcx_refusal(options.in));
        }
        const std::vector<Rgb> colours =
            shown_colours(options.palette.empty() ? loaded->dac : palette_file(options.palette));
        picture = {screen_width, screen_height, {}};
        for (std::uint8_t index : loaded->pixels) {
            picture.pixels.push_back(colour_of(colours, index));
        }
    } else if (extension == "spr") {
        // Zero is the value when --width is not given. The test also keeps the remainder and the
        // quotient below from dividing by zero, and a negative width from turning into a huge
        // unsigned one.
        if (options.width < 1) {
            throw CLI::ValidationError("--width", "a sprite file carries no size: give its width with --width");
        }
        const std::optional<std::vector<std::uint8_t>> bytes = assets::read_sprite(options.in);
        if (!bytes) {
            throw Refused(options.in + ": cannot be read as a sprite (missing, empty or too large)");
        }
        if (bytes->size() % options.width != 0) {
            throw Refused(options.in + ": " + std::to_string(bytes->size()) + " bytes are no whole rows of " +
                          std::to_string(options.width));
        }
        const std::vector<Rgb> colours =
            shown_colours(options.palette.empty() ? assets::mode13h_palette() : palette_file(options.palette));
        // The remainder is known to be zero here, so no byte is lost: 32600 bytes at width 200
        // make 163 rows.
        picture = {options.width, static_cast<int>(bytes->size()) / options.width, {}};
        for (std::uint8_t index : *bytes) {
            assets::Rgba pixel = colour_of(colours, index);
            pixel.alpha = index == 0 ? 0 : 255;  // DrawSprite leaves 0 out
            picture.pixels.push_back(pixel);
        }
    } else if (extension == "pal") {
        // 16 x 16 pixels, entry i at column i % 16 of row i / 16.
        const std::vector<Rgb> colours = shown_colours(palette_file(options.in));
        picture = {16, 16, {}};
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // not end.
        for (int index = 0; index < 256; ++index) {
            picture.pixels.push_back(colour_of(colours, static_cast<std::uint8_t>(index)));
        }
    } else {
        throw Refused(options.in + ": neither a .pcx, a .spr nor a .pal file");
    }
    assets::write_png(options.out, picture);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{
        "quadrovex-assets: pictures made into the PCX, palette and sprite files of the Quadrovex kit's "
        "graphics library, and those files back into PNG."};
    app.name("quadrovex-assets");
    app.require_subcommand(1);

    // The options are bound by reference: parse writes into these structs, so they must live until
    // the command has run.
    PcxOptions pcx;
    CLI::App* pcx_command = app.add_subcommand(
        "pcx",
        "A picture (PNG, JPEG, GIF, BMP, ...; at most 320 x 200, put at the top left of a black screen, "
        "alpha ignored) as a 320 x 200 PCX of 256 colours that LoadPCXFile loads.");
    pcx_command->add_option("IN", pcx.in, "the picture")->required();
    pcx_command->add_option("OUT", pcx.out, "the PCX file")->required();
    pcx_command->add_option("--palette", pcx.palette,
                            "the colours of this palette file (or PCX) instead of 256 of "
                            "the picture's own, so that pictures share one palette");
    pcx_command->add_flag("--dither", pcx.dither, "dither where colours are reduced (default: nearest colours)");

    PaletteOptions palette;
    CLI::App* palette_command =
        app.add_subcommand("palette",
                           "The palette of a PCX, or 256 colours of a picture, as a palette file as "
                           "SavePalette writes it (768 bytes).");
    palette_command->add_option("IN", palette.in, "the PCX or the picture")->required();
    palette_command->add_option("OUT", palette.out, "the palette file")->required();

    SpriteOptions sprite;
    CLI::App* sprite_command = app.add_subcommand(
        "sprite",
        "A picture of at most 32767 pixels as a sprite file as WriteSpriteToDisk writes it; colour 0 is "
        "what DrawSprite leaves out, which the transparent pixels (alpha below half) take. Prints the "
        "size, which the file does not keep.");
    sprite_command->add_option("IN", sprite.in, "the picture")->required();
    sprite_command->add_option("OUT", sprite.out, "the sprite file")->required();
    sprite_command->add_option("--palette", sprite.palette,
                               "the palette the sprite is drawn in (default: the one SetMode13h loads)");
    sprite_command->add_option("--transparent", sprite.transparent,
                               "also transparent: the pixels nearest palette entry INDEX, or of colour #rrggbb");
    sprite_command->add_flag("--dither", sprite.dither, "dither to the palette (default: nearest colours)");

    PngOptions png;
    CLI::App* png_command = app.add_subcommand(
        "png", "A PCX as LoadPCXFile draws it, a sprite file, or a palette file (16 x 16 pixels) as a PNG.");
    png_command->add_option("IN", png.in, "the .pcx, .spr or .pal file")->required();
    png_command->add_option("OUT", png.out, "the PNG")->required();
    png_command->add_option("--palette", png.palette,
                            "the colours of this palette file (default: the PCX's own; for a sprite the one "
                            "SetMode13h loads)");
    png_command->add_option("--width", png.width, "a sprite's width in pixels (its file keeps none)");

    try {
        // Parsing comes first, so --help and wrong arguments leave before the image library and
        // the virtual PC are started. Both are started before a command runs, since the commands
        // read pictures through the library.
        app.parse(argc, argv);
        assets::start_image_library(argv[0]);
        assets::power_on_virtual_pc();
        if (*pcx_command) {
            make_pcx(pcx);
        } else if (*palette_command) {
            make_palette(palette);
        } else if (*sprite_command) {
            make_sprite(sprite);
        } else if (*png_command) {
            make_png(png);
        }
    } catch (const CLI::ParseError& error) {
        // The CLI::ValidationError thrown by transparent_option and make_png arrives here too. The
        // exit codes are 0 for done or help, 1 for a refused file and 2 for wrong arguments.
        if (error.get_exit_code() == 0) {
            return app.exit(error);  // --help
        }
        std::cerr << "quadrovex-assets: " << error.what() << " (--help says how)\n";
        return 2;
    } catch (const Refused& refused) {
        std::cerr << "quadrovex-assets: " << refused.what() << '\n';
        return 1;
    }
    return 0;
}
