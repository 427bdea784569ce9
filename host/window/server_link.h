// When the window's stream on the sound server connects, waits and tries
// again, what it says when, and what a lost server cost: its decisions on a
// wall clock of the caller's, apart from libpulse, so that a fake clock can
// drive them.
//
// The first attempt starts with the window. A server that refuses it (none
// runs) leaves the sound to another device; one that takes the connection
// and does not answer (a stopped process) is waited for on the stream's own
// thread, never the window's: after server_answer_wait_us one line says the
// game plays without sound, and the sound joins when the server answers. A
// server that goes away while the stream plays is said once, and tried
// again every server_retry_us until one answers: the loss, the instant it
// came at and the device buffers it missed are kept for --stats.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace host {

inline constexpr std::int64_t server_answer_wait_us = 1'000'000;
inline constexpr std::int64_t server_retry_us = 500'000;

struct StreamLoss {
    std::int64_t at_us = 0;               // on the link's clock
    std::optional<std::int64_t> back_us;  // when a stream played again
    std::uint64_t buffers_missed = 0;     // device buffers between the two, or up to now while lost
};

// What the caller does now.
struct LinkStep {
    bool connect = false;  // start an attempt
    std::string notice;    // a line to say, when not empty
};

class ServerLink {
public:
    enum class State {
        connecting,  // an attempt is under way
        playing,     // the stream is ready
        waiting,     // for the next attempt
        refused,     // the first attempt found no server: another device plays
    };
    static constexpr std::int64_t never_us = std::numeric_limits<std::int64_t>::max();

    // The first attempt starts at start_us; instants in notices count from
    // there.
    ServerLink(std::int64_t start_us, int buffer_frames, int rate_hz);

    // The stream plays.
    void ready(std::int64_t wall_us);
    // The attempt under way, or the stream that played, has ended;
    // refused: no server took the connection.
    LinkStep ended(std::int64_t wall_us, bool refused);
    // Called at next_due_us(), or at any instant.
    LinkStep due(std::int64_t wall_us);
    std::int64_t next_due_us() const;

    State state() const { return state_; }
    // With the buffers of a loss not yet over counted up to wall_us.
    std::vector<StreamLoss> losses(std::int64_t wall_us) const;

private:
    std::uint64_t buffers_between(std::int64_t from_us, std::int64_t to_us) const;

    std::int64_t start_us_;
    std::int64_t buffer_frames_;
    std::int64_t rate_hz_;
    State state_ = State::connecting;
    int attempts_ = 1;
    bool ever_played_ = false;
    bool said_no_answer_ = false;
    std::int64_t retry_us_ = never_us;
    std::vector<StreamLoss> losses_;
};

}  // namespace host
