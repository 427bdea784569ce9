// A PNG read back as 8-bit RGB, for tests that compare pictures.
#pragma once

#include <png.h>

#include <stdexcept>
#include <string>

#include "host/media/image.h"

namespace test {

inline host::Image read_png(const std::string& path)
{
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&description, path.c_str())) {
        throw std::runtime_error(description.message);
    }
    // Asking for RGB makes libpng convert whatever the file holds, and PNG_IMAGE_SIZE reads this
    // field, so it is set before the buffer is sized.
    description.format = PNG_FORMAT_RGB;
    host::Image image{static_cast<int>(description.width), static_cast<int>(description.height), {}};
    image.rgb.resize(PNG_IMAGE_SIZE(description));
    // A row stride of 0 means rows packed without padding, which is how the buffer was sized.
    if (!png_image_finish_read(&description, nullptr, image.rgb.data(), 0, nullptr)) {
        throw std::runtime_error(description.message);
    }
    return image;
}

}  // namespace test
