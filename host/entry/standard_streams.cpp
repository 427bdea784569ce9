/*
 * Keeps descriptors 0 to 2 occupied and buffers output to a descriptor with an error that sticks.
 * Both overflow, on a full buffer, and sync, on a flush, go through drain, which alone writes and
 * sets failure_.
 */
#include "host/entry/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace host {

bool make_standard_streams_safe()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor: this one, since those below are open.
        if (::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) != descriptor) {
            return false;
        }
    }
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

DescriptorBuffer::DescriptorBuffer(int descriptor) : descriptor_(descriptor)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (!drain()) {
        return traits_type::eof();
    }
    // The buffer is empty after drain, so there is room for c; an eof here carries no character to
    // store.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync()
{
    return drain() ? 0 : -1;
}

// Writes out what the buffer holds; after a failure, the rest is dropped.
bool DescriptorBuffer::drain()
{
    const char* next = pbase();
    while (failure_.empty() && next < pptr()) {
        const ssize_t written = ::write(descriptor_, next, static_cast<std::size_t>(pptr() - next));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            failure_ = std::strerror(errno);
            break;
        }
        // A write may take only part: after 1000 of 4096 bytes, the loop goes on with the other
        // 3096.
        next += written;
    }
    // The buffer is emptied even after a failure, but failure_ stays set, so later drains write
    // nothing and fail too.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return failure_.empty();
}

}  // namespace host
