#include "host/png/png_file.h"

#include <png.h>

#include <stdexcept>

#include "host/media/file_output.h"

namespace host {

void write_png(const std::string& path, const Image& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        throw std::invalid_argument("cannot write " + path + ": the image's size and pixels disagree");
    }
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(image.width);
    description.height = static_cast<png_uint_32>(image.height);
    description.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const png_int_32 stride = image.width * 3;
    std::vector<std::uint8_t> encoded;
    // The first call measures, the second encodes.
    if (png_image_write_to_memory(&description, nullptr, &size, 0, image.rgb.data(), stride, nullptr)) {
        encoded.resize(size);
        if (!png_image_write_to_memory(&description, encoded.data(), &size, 0, image.rgb.data(), stride, nullptr)) {
            size = 0;
        }
    }
    if (size == 0) {
        const std::string reason = description.message;
        png_image_free(&description);
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
    encoded.resize(size);
    write_file_atomically(path, encoded);
}

}  // namespace host
