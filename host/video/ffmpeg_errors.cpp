/*
 * Turns negative FFmpeg codes into exceptions that carry the library's last logged error. The log
 * callback stores that text per thread, and check picks it up and clears it, so a message logged
 * on another thread is not in the exception.
 */
#include "host/video/ffmpeg_errors.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace host {

namespace {

// What the library last said of an error on this thread.
thread_local std::string library_said;

void keep_error(void*, int level, const char* format, std::va_list arguments)
{
    if (level > AV_LOG_ERROR) {
        return;
    }
    // A longer message is cut to 511 characters, and a later error replaces the one kept.
    char line[512] = {};
    std::vsnprintf(line, sizeof line, format, arguments);
    library_said = line;
    while (!library_said.empty() && (library_said.back() == '\n' || library_said.back() == ' ')) {
        library_said.pop_back();
    }
}

std::string av_error(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg::av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

void keep_library_errors()
{
    static std::once_flag kept;
    std::call_once(kept, [] { ffmpeg::av_log_set_callback(keep_error); });
}

void fail(const std::string& path, const std::string& what)
{
    throw std::runtime_error("cannot write " + path + ": " + what);
}

void check(int code, const std::string& path, const std::string& what)
{
    if (code < 0) {
        const std::string said = library_said.empty() ? "" : " (" + library_said + ")";
        // Without this the next failure on this thread could repeat an old message.
        library_said.clear();
        fail(path, what + ": " + av_error(code) + said);
    }
}

void check_written(const VideoBytes& file, int code, const std::string& path, const std::string& what)
{
    // The stored failure counts when the call itself failed; with a code of 0 or more nothing is
    // thrown here.
    if (code < 0 && file.failure) {
        library_said.clear();
        std::rethrow_exception(file.failure);
    }
    check(code, path, what);
}

}  // namespace host
