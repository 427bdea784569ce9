// A file that a reader takes only when it is a regular file: opened without
// blocking, so that a named pipe in its place is not waited on, and refused
// when it is a pipe, a device or a folder (a link to /dev/zero would never
// end). Read it with TextLines (text_lines.h), within the limits.
#pragma once

#include <filesystem>
#include <string>

namespace host {

class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Open for reading; -1 when it is not there or cannot be read.
    int descriptor() const { return descriptor_; }
    // Why a file that is there cannot be read (errno's text, or "not a
    // regular file"); empty when it is open or not there at all.
    const std::string& unreadable() const { return unreadable_; }

private:
    int descriptor_ = -1;
    std::string unreadable_;
};

}  // namespace host
