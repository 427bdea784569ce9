/*
 * Opens a path once and keeps the descriptor only if it is a regular file; otherwise it records
 * why, except for a missing file.
 */
#include "host/input/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

RegularFile::RegularFile(const std::filesystem::path& path)
{
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0) {
        if (errno != ENOENT) {
            unreadable_ = std::strerror(errno);
        }
        return;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        unreadable_ = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        unreadable_ = "not a regular file";
    } else {
        return;
    }
    ::close(descriptor_);
    // The destructor closes any descriptor that is not negative, so a closed number must not stay
    // here.
    descriptor_ = -1;
}

RegularFile::~RegularFile()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

}  // namespace host
