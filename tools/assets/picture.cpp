/*
 * Turns picture files into plain pixel arrays and back, and reduces pictures to palette indices,
 * with Magick++ doing the decoding, the colour work and the encoding. Pixels go into and out of
 * its images as packed bytes, 8 bits a channel. start_image_library has to run before the other
 * functions make an image. Failures to read a picture, encode a PNG or write it leave as Refused,
 * with the reason in the message.
 */
#include "tools/assets/picture.h"

#include <Magick++.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

#include "host/media/file_output.h"

namespace assets {

namespace {

// What the library says, without the program's name that it puts first
// and the place in its own sources that it appends (" @ error/png.c/...").
std::string library_reason(const Magick::Exception& error)
{
    std::string reason = error.what();
    // The place is cut first, then the name: "prog: bad header @ error/x.c/1" becomes "bad
    // header". Text with neither mark is passed on whole.
    if (const std::size_t at = reason.find(" @ "); at != std::string::npos) {
        reason.resize(at);
    }
    if (const std::size_t colon = reason.find(": "); colon != std::string::npos) {
        reason.erase(0, colon + 2);
    }
    return reason;
}

// Alpha is left out so that quantise and map_to_palette weigh colour alone, and a transparent
// pixel still gets an index.
Magick::Image opaque_image(const Picture& picture)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (const Rgba& pixel : picture.pixels) {
        rgb.insert(rgb.end(), {pixel.colour.red, pixel.colour.green, pixel.colour.blue});
    }
    Magick::Image image(picture.width, picture.height, "RGB", Magick::CharPixel, rgb.data());
    return image;
}

std::vector<Rgb> colours_of(Magick::Image& image)
{
    const std::size_t count = image.columns() * image.rows();
    std::vector<std::uint8_t> rgb(count * 3);
    image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::CharPixel, rgb.data());
    std::vector<Rgb> colours(count);
    for (std::size_t i = 0; i < count; ++i) {
        colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    }
    return colours;
}

auto key(Rgb colour)
{
    return std::tuple(colour.red, colour.green, colour.blue);
}

}  // namespace

void start_image_library(const char* program_path)
{
    Magick::InitializeMagick(program_path);
}

Picture read_picture(const std::string& path)
{
    // The library's own message for a missing file names its internals.
    if (::access(path.c_str(), R_OK) != 0) {
        throw Refused(path + ": " + std::strerror(errno));
    }
    Magick::Image image;
    try {
        image.quiet(true);
        image.read(path);
    } catch (const Magick::Warning&) {
        // A picture read with a warning (an odd chunk, a profile) is read.
    } catch (const Magick::Exception& error) {
        throw Refused(path + ": not a picture the image library reads (" + library_reason(error) + ")");
    }
    // The warning path arrives here as well, so the size is tested before the image is taken as
    // read.
    if (image.columns() == 0 || image.rows() == 0) {
        throw Refused(path + ": not a picture the image library reads");
    }
    Picture picture;
    picture.width = static_cast<int>(image.columns());
    picture.height = static_cast<int>(image.rows());
    const std::size_t count = image.columns() * image.rows();
    std::vector<std::uint8_t> rgba(count * 4);
    image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, rgba.data());
    picture.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        picture.pixels[i] = {{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]}, rgba[4 * i + 3]};
    }
    return picture;
}

void write_png(const std::string& path, const Picture& picture)
{
    std::vector<std::uint8_t> rgba;
    rgba.reserve(picture.pixels.size() * 4);
    for (const Rgba& pixel : picture.pixels) {
        rgba.insert(rgba.end(), {pixel.colour.red, pixel.colour.green, pixel.colour.blue, pixel.alpha});
    }
    Magick::Blob blob;
    try {
        Magick::Image image(picture.width, picture.height, "RGBA", Magick::CharPixel, rgba.data());
        image.depth(8);
        // A blob has no file name to tell the format, so it is set here. The PNG is complete in
        // memory before the path is touched, so a failed encoding leaves an existing file as it
        // was.
        image.magick("PNG");
        image.write(&blob);
    } catch (const Magick::Exception& error) {
        throw Refused(path + ": cannot be made a PNG (" + library_reason(error) + ")");
    }
    try {
        host::write_file_atomically(path, {static_cast<const std::uint8_t*>(blob.data()), blob.length()});
    } catch (const std::runtime_error& error) {
        throw Refused(error.what());
    }
}

Indexed quantise(const Picture& picture, int colours, bool dither)
{
    Magick::Image image = opaque_image(picture);
    image.quantizeColors(static_cast<std::size_t>(colours));
    image.quantizeDither(dither);
    image.quantize();
    Indexed indexed;
    std::map<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>, std::uint8_t> index_of;
    for (const Rgb& colour : colours_of(image)) {
        // Indices follow first appearance: pixels red, blue, red give 0, 1, 0. Once 256 colours
        // are in, the cast of the size wraps to 0, but that value is used only for a new colour,
        // and quantize leaves no more colours than were asked for.
        auto [place, added] = index_of.try_emplace(key(colour), static_cast<std::uint8_t>(indexed.palette.size()));
        if (added) {
            indexed.palette.push_back(colour);
        }
        indexed.indices.push_back(place->second);
    }
    return indexed;
}

std::vector<std::uint8_t> map_to_palette(const Picture& picture, std::span<const Rgb> palette, bool dither)
{
    std::vector<std::uint8_t> palette_rgb;
    std::map<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>, std::uint8_t> index_of;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette_rgb.insert(palette_rgb.end(), {palette[i].red, palette[i].green, palette[i].blue});
        // try_emplace keeps the first of equal entries, so a colour that stands at 3 and at 7
        // comes back as 3.
        index_of.try_emplace(key(palette[i]), static_cast<std::uint8_t>(i));
    }
    Magick::Image image = opaque_image(picture);
    const Magick::Image map_image(palette.size(), 1, "RGB", Magick::CharPixel, palette_rgb.data());
    image.map(map_image, dither);
    std::vector<std::uint8_t> indices;
    for (const Rgb& colour : colours_of(image)) {
        // After map each pixel has exactly one of the palette's colours, so the lookup is by
        // equality; at throws std::out_of_range rather than make up an index for a colour that is
        // not there.
        indices.push_back(index_of.at(key(colour)));
    }
    return indices;
}

}  // namespace assets
