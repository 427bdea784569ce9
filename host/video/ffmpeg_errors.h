// FFmpeg's failures as the program's errors: std::runtime_error naming the
// file, with what FFmpeg said of it.
#pragma once

#include <string>

#include "host/video/video_io.h"

namespace host {

// FFmpeg's libraries log to standard error; the program's messages are its
// own. From now on what they say of an error goes into the message of the
// failure instead.
void keep_library_errors();

[[noreturn]] void fail(const std::string& path, const std::string& what);

// Throws when code is FFmpeg's error.
void check(int code, const std::string& path, const std::string& what);

// As check, for a call that writes the file: a failure of the file itself
// (a full disk) is told as the file told it.
void check_written(const VideoBytes& file, int code, const std::string& path, const std::string& what);

}  // namespace host
