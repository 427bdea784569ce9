// A file in /tmp with a unique name for this process's own use, removed
// when the process ends normally.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class ScratchFile {
public:
    ScratchFile()
    {
        char name[] = "/tmp/quadrovex-fuzz-XXXXXX";
        const int descriptor = ::mkstemp(name);
        if (descriptor < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(descriptor);
        path_ = name;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

    // Replaces the file's contents; returns its path.
    const char* write(const std::uint8_t* data, std::size_t size) const
    {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
            std::perror(path_.c_str());
            std::abort();
        }
        return path_.c_str();
    }

private:
    std::string path_;
};

}  // namespace fuzz
