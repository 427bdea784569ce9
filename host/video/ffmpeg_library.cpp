#include "host/video/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>
#include <mutex>
#include <string>

namespace host::ffmpeg {

namespace {

// The libraries these headers are of, by their names with the major
// version: another major version is another interface.
constexpr std::array libraries = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

std::string open_all()
{
    std::array<void*, libraries.size()> handles{};
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        // Never closed: the functions are used until the program ends.
        handles[i] = ::dlopen(libraries[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            return std::string("FFmpeg's libraries cannot be loaded: ") + ::dlerror();
        }
    }
    const auto find = [&handles](auto& function, const char* name) {
        for (void* handle : handles) {
            if (void* symbol = ::dlsym(handle, name)) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
                return true;
            }
        }
        return false;
    };
#define QUADROVEX_FFMPEG_FIND(name)                                \
    if (!find(name, #name)) {                                      \
        return std::string("FFmpeg's libraries have no ") + #name; \
    }
    QUADROVEX_FFMPEG_FUNCTIONS(QUADROVEX_FFMPEG_FIND)
#undef QUADROVEX_FFMPEG_FIND
    return {};
}

}  // namespace

const std::string& load()
{
    static std::once_flag loaded;
    static std::string failure;
    std::call_once(loaded, [] { failure = open_all(); });
    return failure;
}

}  // namespace host::ffmpeg
