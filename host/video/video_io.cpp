/*
 * Connects FFmpeg's buffered I/O to the output file. An AVIOContext calls the read, write and seek
 * callbacks with a FileCursor, which holds a position of its own and points to the shared
 * VideoBytes. VideoBytes passes the bytes to the output file, or gathers them in memory when the
 * output cannot seek. Exceptions stop at the callbacks: they are kept in failure and FFmpeg gets
 * an error code.
 */
#include "host/video/video_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

namespace host {

VideoBytes::VideoBytes(const std::string& path) : out_(path), in_memory_(!out_.seekable()) {}

void VideoBytes::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (in_memory_) {
        // A write past the end fills the gap with zeros, and one further back overwrites in place.
        // size_ never shrinks: 8 bytes at offset 40 of a 100-byte file leave it at 100.
        if (offset + bytes.size() > held_.size()) {
            held_.resize(offset + bytes.size());
        }
        std::copy(bytes.begin(), bytes.end(), held_.begin() + static_cast<std::ptrdiff_t>(offset));
    } else {
        out_.write_at(offset, bytes);
    }
    size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
}

std::size_t VideoBytes::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    if (offset >= size_) {
        return 0;
    }
    bytes = bytes.first(std::min<std::uint64_t>(bytes.size(), size_ - offset));
    if (in_memory_) {
        std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(), bytes.begin());
        return bytes.size();
    }
    return out_.read_at(offset, bytes);
}

void VideoBytes::commit()
{
    if (in_memory_) {
        out_.write(held_);
    }
    out_.commit();
}

// FFmpeg may replace the buffer it was given, so the current one is freed through the context, and
// first, because avio_context_free does not free it.
void IoFree::operator()(AVIOContext* io) const
{
    ffmpeg::av_freep(&io->buffer);
    ffmpeg::avio_context_free(&io);
}

namespace {

constexpr int io_buffer_bytes = 64 * 1024;

int write_bytes(void* opaque, std::uint8_t* data, int size)
{
    auto* cursor = static_cast<FileCursor*>(opaque);
    try {
        cursor->file->write_at(cursor->position, {data, static_cast<std::size_t>(size)});
    } catch (...) {
        cursor->file->failure = std::current_exception();
        return AVERROR(EIO);
    }
    cursor->position += static_cast<std::uint64_t>(size);
    return size;
}

int read_bytes(void* opaque, std::uint8_t* data, int size)
{
    auto* cursor = static_cast<FileCursor*>(opaque);
    std::size_t count = 0;
    try {
        count = cursor->file->read_at(cursor->position, {data, static_cast<std::size_t>(size)});
    } catch (...) {
        cursor->file->failure = std::current_exception();
        return AVERROR(EIO);
    }
    // FFmpeg expects AVERROR_EOF at the end, not a count of 0.
    if (count == 0) {
        return AVERROR_EOF;
    }
    cursor->position += count;
    return static_cast<int>(count);
}

std::int64_t seek_bytes(void* opaque, std::int64_t offset, int whence)
{
    auto* cursor = static_cast<FileCursor*>(opaque);
    const auto size = static_cast<std::int64_t>(cursor->file->size());
    std::int64_t position = 0;
    // AVSEEK_FORCE is only a hint and is masked off. AVSEEK_SIZE asks for the size and must not
    // move the cursor.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position = static_cast<std::int64_t>(cursor->position) + offset;
            break;
        case SEEK_END:
            position = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (position < 0) {
        return AVERROR(EINVAL);
    }
    cursor->position = static_cast<std::uint64_t>(position);
    return position;
}

// The reader gets its own cursor, starting at 0, so that reading back leaves the writer's position
// alone. The I/O context's opaque then owns that cursor, and close_reader deletes it.
int open_for_reading(AVFormatContext* format, AVIOContext** io, const char*, int flags, AVDictionary**)
{
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(EPERM);
    }
    auto* owner = static_cast<FileCursor*>(format->opaque);
    auto cursor = std::make_unique<FileCursor>(FileCursor{owner->file, 0});
    *io = file_io(*cursor, false).release();
    cursor.release();
    return 0;
}

int close_reader(AVFormatContext*, AVIOContext* io)
{
    // The cursor is reached through io, so it goes before io is freed.
    delete static_cast<FileCursor*>(io->opaque);
    IoFree{}(io);
    return 0;
}

}  // namespace

IoPtr file_io(FileCursor& cursor, bool writing)
{
    auto* buffer = static_cast<unsigned char*>(ffmpeg::av_malloc(io_buffer_bytes));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    AVIOContext* io =
        ffmpeg::avio_alloc_context(buffer, io_buffer_bytes, writing ? 1 : 0, &cursor, writing ? nullptr : read_bytes,
                                   writing ? write_bytes : nullptr, seek_bytes);
    // Until a context exists the buffer has no other owner; afterwards IoFree releases it.
    if (io == nullptr) {
        ffmpeg::av_free(buffer);
        throw std::bad_alloc();
    }
    return IoPtr(io);
}

void let_muxer_read_back(AVFormatContext* format, FileCursor& writing)
{
    format->opaque = &writing;
    format->io_open = open_for_reading;
    format->io_close2 = close_reader;
}

}  // namespace host
