// PNG files of screen pictures: the one part of the host that needs libpng,
// a library of its own so that the run and the media build without it (the
// browser's build has none).
#pragma once

#include <string>

#include "host/media/image.h"

namespace host {

// Throws std::runtime_error naming the file when it cannot be written. Writes
// to a temporary name beside the file and renames it into place.
void write_png(const std::string& path, const Image& image);

}  // namespace host
