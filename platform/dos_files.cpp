// Buffered file streams on the host's file system. Reads and writes move
// bytes between the stream and the machine's memory through far pointers,
// so a transfer wraps inside its segment like everything else the program
// addresses.
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace dos {

FILE* fopen(const char* name, const char* mode)
{
    return std::fopen(name, mode);
}

int fclose(FILE* stream)
{
    return std::fclose(stream);
}

int fgetc(FILE* stream)
{
    return std::fgetc(stream);
}

namespace {

constexpr std::size_t segment_window_bytes = 0x10000;

// A transfer through a far pointer moves the whole items that its 64 KiB
// segment window holds (one item at least), never more: what a program's
// memory can take or give in one call, whatever size x count says.
std::size_t items_in_window(std::uint16_t size, std::uint16_t count)
{
    return std::min<std::size_t>(count, std::max<std::size_t>(1, segment_window_bytes / size));
}

}  // namespace

std::size_t fread(pc::far_ptr buffer, std::uint16_t size, std::uint16_t count, FILE* stream)
{
    if (size == 0 || count == 0) {
        return 0;
    }
    const std::size_t wanted = items_in_window(size, count);
    std::vector<std::uint8_t> bytes(wanted * size);
    const std::size_t items = std::fread(bytes.data(), size, wanted, stream);
    const std::size_t moved = items * size;
    for (std::size_t i = 0; i < moved; ++i) {
        buffer[static_cast<std::uint16_t>(i)] = bytes[i];
    }
    return items;
}

std::size_t fwrite(pc::far_ptr data, std::uint16_t size, std::uint16_t count, FILE* stream)
{
    if (size == 0 || count == 0) {
        return 0;
    }
    const std::size_t items = items_in_window(size, count);
    std::vector<std::uint8_t> bytes(items * size);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = data[static_cast<std::uint16_t>(i)];
    }
    return std::fwrite(bytes.data(), size, items, stream);
}

std::size_t fwrite(const void* data, std::uint16_t size, std::uint16_t count, FILE* stream)
{
    return size == 0 || count == 0 ? 0 : std::fwrite(data, size, count, stream);
}

int fseek(FILE* stream, long offset, int whence)
{
    return std::fseek(stream, offset, whence);
}

int fileno(FILE* stream)
{
    return ::fileno(stream);
}

long filelength(int handle)
{
    struct stat status {};
    // A length that a long cannot hold is no length: -1, never a wrapped one.
    if (::fstat(handle, &status) != 0 || status.st_size > std::numeric_limits<long>::max()) {
        return -1;
    }
    return static_cast<long>(status.st_size);
}

}  // namespace dos
