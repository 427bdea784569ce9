/*
 * Sizes the stream's buffer and answers write requests. A request is rendered into the caller's
 * scratch by one fill, then copied out piece by piece. The loop ends when every frame is handed
 * over, the room runs out or a piece is refused.
 */
#include "host/window/stream_requests.h"

#include <algorithm>
#include <cstring>

#include "host/window/pulled_sound.h"

namespace host {

StreamBufferAttr wanted_buffer_attr(int buffer_frames, int sink_block_frames)
{
    const auto buffer_bytes = static_cast<std::uint32_t>(buffer_frames * stream_bytes_per_frame);
    StreamBufferAttr wanted;
    wanted.maxlength = static_cast<std::uint32_t>(-1);
    // With 512 and 256 frames: 2 * 1024 + 513 * 2 = 3074 bytes, so 1026 remain beyond the two
    // requests.
    wanted.tlength = 2 * buffer_bytes + static_cast<std::uint32_t>(2 * sink_block_frames + 1) * stream_bytes_per_frame;
    wanted.prebuf = buffer_bytes;
    wanted.minreq = buffer_bytes;
    return wanted;
}

std::size_t answer_request(PulledSound& sound, std::size_t bytes, std::int64_t wall_us, RequestRoom& room,
                           std::vector<std::int16_t>& frames)
{
    frames.resize(bytes / stream_bytes_per_frame);
    if (frames.empty()) {
        return 0;
    }
    sound.fill(frames, wall_us);
    std::size_t handed = 0;
    while (handed < frames.size()) {
        const std::size_t left_bytes = (frames.size() - handed) * stream_bytes_per_frame;
        const std::span<std::byte> piece = room.take(left_bytes);
        const std::size_t piece_frames = std::min(piece.size(), left_bytes) / stream_bytes_per_frame;
        if (piece_frames == 0) {
            // Room smaller than one frame was still taken, so it goes back; empty room was not.
            if (!piece.empty()) {
                room.give_back();
            }
            break;
        }
        std::memcpy(piece.data(), frames.data() + handed, piece_frames * stream_bytes_per_frame);
        if (!room.hand_over(piece_frames * stream_bytes_per_frame)) {
            break;
        }
        handed += piece_frames;
    }
    return handed;
}

}  // namespace host
