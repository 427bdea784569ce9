#include "host/png/png_file.h"

#include <dlfcn.h>
#include <png.h>

#include <stdexcept>
#include <string>

#include "host/media/file_output.h"

namespace host {

namespace {

// libpng is opened when the first picture is written rather than with the
// program: mapping and relocating it and zlib before main would take a tenth
// of a whole headless game that writes no picture. Its name is that of the
// interface the header is of.
static_assert(PNG_LIBPNG_VER_SONUM == 16 && PNG_LIBPNG_VER_DLLNUM == 16, "the name below is libpng 1.6's");
constexpr const char* library_name = "libpng16.so.16";

struct PngLibrary {
    decltype(&png_image_write_to_memory) write_to_memory = nullptr;
    decltype(&png_image_free) free = nullptr;
    std::string failure;  // why it cannot be used; empty when it can
};

template <class Function>
void find(void* handle, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
}

PngLibrary open_library()
{
    PngLibrary library;
    // Never closed: pictures may be written until the program ends.
    void* handle = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        library.failure = std::string("libpng cannot be loaded: ") + ::dlerror();
        return library;
    }
    find(handle, library.write_to_memory, "png_image_write_to_memory");
    find(handle, library.free, "png_image_free");
    if (library.write_to_memory == nullptr || library.free == nullptr) {
        library.failure = std::string(library_name) + " has no png_image_write_to_memory or png_image_free";
    }
    return library;
}

const PngLibrary& png_library()
{
    static const PngLibrary library = open_library();
    return library;
}

}  // namespace

void write_png(const std::string& path, const Image& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        throw std::invalid_argument("cannot write " + path + ": the image's size and pixels disagree");
    }
    const PngLibrary& png = png_library();
    if (!png.failure.empty()) {
        throw std::runtime_error("cannot write " + path + ": " + png.failure);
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
    if (png.write_to_memory(&description, nullptr, &size, 0, image.rgb.data(), stride, nullptr)) {
        encoded.resize(size);
        if (!png.write_to_memory(&description, encoded.data(), &size, 0, image.rgb.data(), stride, nullptr)) {
            size = 0;
        }
    }
    if (size == 0) {
        const std::string reason = description.message;
        png.free(&description);
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
    encoded.resize(size);
    write_file_atomically(path, encoded);
}

}  // namespace host
