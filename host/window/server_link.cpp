/*
 * A state machine with no thread or timer of its own: the caller reports what happened through
 * ready and ended, calls due by the instant next_due_us gives, and acts on the LinkStep it gets
 * back. A lost stream or failed attempt leads to waiting, and due turns that into connecting
 * again. A loss is opened when playing ends and closed by the next ready, so only the last entry
 * of losses_ can be open.
 */
#include "host/window/server_link.h"

#include <algorithm>
#include <cstdio>

namespace host {

ServerLink::ServerLink(std::int64_t start_us, int buffer_frames, int rate_hz)
    : start_us_(start_us), buffer_frames_(buffer_frames), rate_hz_(rate_hz)
{
}

void ServerLink::ready(std::int64_t wall_us)
{
    state_ = State::playing;
    ever_played_ = true;
    retry_us_ = never_us;
    if (!losses_.empty() && !losses_.back().back_us) {
        StreamLoss& loss = losses_.back();
        loss.back_us = wall_us;
        loss.buffers_missed = buffers_between(loss.at_us, wall_us);
    }
}

LinkStep ServerLink::ended(std::int64_t wall_us, bool refused)
{
    LinkStep step;
    if (state_ == State::refused || state_ == State::waiting) {
        return step;  // nothing was under way
    }
    // Only attempt 1 can end in refused, which schedules no retry; a refusal on attempt 2 or later
    // just waits for the next.
    if (state_ == State::connecting && refused && attempts_ == 1) {
        state_ = State::refused;
        return step;
    }
    if (state_ == State::playing) {
        losses_.push_back({wall_us, std::nullopt, 0});
        char text[128];
        std::snprintf(text, sizeof text,
                      "the sound server went away after %.1f s; playing without sound until it is back",
                      static_cast<double>(wall_us - start_us_) / 1e6);
        step.notice = text;
    }
    state_ = State::waiting;
    retry_us_ = wall_us + server_retry_us;
    return step;
}

LinkStep ServerLink::due(std::int64_t wall_us)
{
    LinkStep step;
    if (state_ == State::waiting && wall_us >= retry_us_) {
        state_ = State::connecting;
        retry_us_ = never_us;
        ++attempts_;
        step.connect = true;
    }
    // Tested apart from the retry above, so one step can both connect and carry this notice, which
    // is given once.
    if (!ever_played_ && !said_no_answer_ && state_ != State::refused && wall_us >= start_us_ + server_answer_wait_us) {
        said_no_answer_ = true;
        step.notice = "the sound server does not answer; playing without sound until it does";
    }
    return step;
}

std::int64_t ServerLink::next_due_us() const
{
    std::int64_t next = state_ == State::waiting ? retry_us_ : never_us;
    // The same condition as in due: if they differed, the caller could wake for nothing or sleep
    // past the notice.
    if (!ever_played_ && !said_no_answer_ && state_ != State::refused) {
        next = std::min(next, start_us_ + server_answer_wait_us);
    }
    return next;
}

std::vector<StreamLoss> ServerLink::losses(std::int64_t wall_us) const
{
    std::vector<StreamLoss> losses = losses_;
    if (!losses.empty() && !losses.back().back_us) {
        losses.back().buffers_missed = buffers_between(losses.back().at_us, wall_us);
    }
    return losses;
}

std::uint64_t ServerLink::buffers_between(std::int64_t from_us, std::int64_t to_us) const
{
    if (to_us <= from_us) {
        return 0;
    }
    // Multiplied before dividing, to round down once: 2 s at 48000 Hz with 1024 frames a buffer is
    // 93.75, counted as 93.
    return static_cast<std::uint64_t>((to_us - from_us) * rate_hz_ / (1'000'000 * buffer_frames_));
}

}  // namespace host
