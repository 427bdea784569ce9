// What the window's stream writes for the sound server, apart from
// libpulse so that a fake server can stand for it: the buffer it asks for,
// and the samples it answers a request with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

class PulledSound;

inline constexpr std::size_t stream_bytes_per_frame = sizeof(std::int16_t);  // mono, 16-bit

// What the stream asks the server for, in frames (wanted_buffer_attr).
struct StreamShape {
    int buffer_frames = 0;
    int sink_block_frames = 0;
};

// In bytes.
struct StreamBufferAttr {
    std::uint32_t maxlength = 0;
    std::uint32_t tlength = 0;
    std::uint32_t prebuf = 0;
    std::uint32_t minreq = 0;
};

// The server's split of tlength (it is asked to adjust the latency): two
// requests (minreq) queued for the stream, and half of the rest the sink's
// own latency, one block of sink_block_frames (a frame more, as the server
// rounds microseconds down). The sink then takes the stream's frames in
// blocks that divide a buffer, waking once a block, and the stream is
// asked for a buffer each time one has played. Playing starts with one
// buffer there. maxlength is the server's choice (all ones).
StreamBufferAttr wanted_buffer_attr(int buffer_frames, int sink_block_frames);

// The server's memory for a request's samples, a piece at a time.
class RequestRoom {
public:
    virtual ~RequestRoom() = default;
    // Room for at most `bytes`, maybe less; empty when the server has none.
    virtual std::span<std::byte> take(std::size_t bytes) = 0;
    // Hands the first `bytes` of the room taken to the server; false when it
    // refuses them.
    virtual bool hand_over(std::size_t bytes) = 0;
    // The room taken is not used.
    virtual void give_back() = 0;
};

// Answers a request of `bytes` that came at wall_us: its whole frames are
// rendered in one piece, for that instant (as if a device had asked for
// them at once, whatever pieces the server's memory comes in), then handed
// over in the pieces the room gives. `frames` is the caller's scratch.
// Returns the frames handed over; what the server refuses is dropped.
std::size_t answer_request(PulledSound& sound, std::size_t bytes, std::int64_t wall_us, RequestRoom& room,
                           std::vector<std::int16_t>& frames);

}  // namespace host
