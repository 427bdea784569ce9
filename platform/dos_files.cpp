// Buffered file streams on the host's file system. Reads and writes move
// bytes between the stream and the machine's memory through far pointers,
// so a transfer wraps inside its segment like everything else the program
// addresses.
#include <sys/stat.h>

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

std::size_t fread(pc::far_ptr buffer, std::uint16_t size, std::uint16_t count, FILE* stream)
{
    if (size == 0 || count == 0) {
        return 0;
    }
    std::vector<std::uint8_t> bytes(std::size_t{size} * count);
    const std::size_t items = std::fread(bytes.data(), size, count, stream);
    const std::size_t moved = items * size;
    for (std::size_t i = 0; i < moved; ++i) {
        buffer[static_cast<std::uint16_t>(i)] = bytes[i];
    }
    return items;
}

std::size_t fwrite(pc::far_ptr data, std::uint16_t size, std::uint16_t count, FILE* stream)
{
    std::vector<std::uint8_t> bytes(std::size_t{size} * count);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = data[static_cast<std::uint16_t>(i)];
    }
    return bytes.empty() ? 0 : std::fwrite(bytes.data(), size, count, stream);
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
