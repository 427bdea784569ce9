// FFmpeg's I/O for a video file: the muxer writes the file, seeks in it and
// (to move an MP4's index to the front) reads it back, all through the
// callbacks here.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/media/file_output.h"
#include "host/video/ffmpeg_library.h"

namespace host {

// The file as it is being made: in the output's temporary file, renamed
// into place once the video is complete, so that a run of any length holds
// none of it in memory. A pipe or a device cannot be gone back over: it is
// sent the file whole at the end, made in memory.
class VideoBytes {
public:
    explicit VideoBytes(const std::string& path);

    std::uint64_t size() const { return size_; }
    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Fewer bytes than asked for at the end; none past it.
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> bytes);
    void commit();

    // What went wrong inside FFmpeg's callbacks, which may not throw: thrown
    // when FFmpeg reports the failure.
    std::exception_ptr failure;

private:
    OutputFile out_;
    bool in_memory_;
    std::vector<std::uint8_t> held_;
    std::uint64_t size_ = 0;
};

// Where one of FFmpeg's I/O contexts is in the file.
struct FileCursor {
    VideoBytes* file = nullptr;
    std::uint64_t position = 0;
};

struct IoFree {
    void operator()(AVIOContext* io) const;
};
using IoPtr = std::unique_ptr<AVIOContext, IoFree>;

// An I/O context at the cursor, which must outlive it.
IoPtr file_io(FileCursor& cursor, bool writing);

// Lets a muxer open the file again for reading (its io_open and io_close2):
// the format context's opaque is the writing cursor.
void let_muxer_read_back(AVFormatContext* format, FileCursor& writing);

}  // namespace host
