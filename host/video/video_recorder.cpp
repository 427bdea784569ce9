/*
 * Samples a running machine once per 70 Hz frame and feeds a FrameSink from a thread of its own.
 * take renders the sound up to the frame, captures the screen only if it differs from the last one
 * queued, and pushes both as an Item; encode pops items and calls the sink. The mutex guards the
 * queue and abandoned_, and changed_ wakes both sides. finish queues the last item, joins the
 * thread and rethrows what the sink threw.
 */
#include "host/video/video_recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {

namespace {

// Sound alone is queued once this much has gathered, so that a screen that
// stands still does not hold it back.
constexpr std::size_t sound_batch_samples = audio_sample_rate_hz / 10;
constexpr std::uint64_t progress_interval_ns = 100'000'000;
constexpr int progress_bar_width = 24;

std::uint64_t wall_ns()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

}  // namespace

// A capacity of 0 would leave push waiting for room for ever, so it is at least 1. The thread
// starts in the body, once the members it uses are initialised.
VideoRecorder::VideoRecorder(std::unique_ptr<FrameSink> sink, WhenBehind when_behind, std::ostream& messages,
                             std::string_view program_name, ProgressBar progress, std::size_t queue_frames)
    : sink_(std::move(sink)),
      when_behind_(when_behind),
      messages_(messages),
      program_name_(program_name),
      capacity_(std::max<std::size_t>(queue_frames, 1)),
      progress_(progress),
      started_ns_(wall_ns())
{
    thread_ = std::thread([this] { encode(); });
}

VideoRecorder::~VideoRecorder()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so that the thread cannot miss it between testing its condition and
        // going to sleep. Items still queued are discarded; after finish the thread is already
        // joined.
        abandoned_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool VideoRecorder::same_as_sent(const pc::Machine& machine) const
{
    if (!sent_) {
        return false;
    }
    const pc::Adapter& adapter = machine.adapter;
    if (adapter.mode != sent_->mode || adapter.pixel_mask != sent_->pixel_mask || adapter.dac != sent_->dac) {
        return false;
    }
    // The mode is known to be equal by now, so the saved bytes come from the same buffer and their
    // count fits it.
    const std::size_t start =
        adapter.mode == pc::VideoMode::graphics_320x200 ? pc::video_window.linear() : pc::text_buffer.linear();
    return std::memcmp(machine.memory.bytes.data() + start, sent_->memory.data(), sent_->memory.size()) == 0;
}

void VideoRecorder::take(const pc::Machine& machine)
{
    const std::int64_t number = next_frame_++;
    if (sink_->wants_sound()) {
        synth_.render(machine.speaker.calls, sample_at_us(frame_instant_us(static_cast<std::uint64_t>(number))),
                      sound_);
    }
    // The comparison is with the last screen queued, not the last one seen: after a dropped frame
    // the change is still there and is tried again at the next one.
    const bool changed = !same_as_sent(machine);
    if (changed || sound_.size() >= sound_batch_samples) {
        std::optional<ScreenCapture> screen;
        if (changed) {
            screen = capture_screen(machine);
        }
        Item item{number, screen, std::move(sound_)};
        sound_.clear();
        // A refused push leaves the item untouched, which is what allows the sound to be taken
        // back below.
        if (push(item, when_behind_ == WhenBehind::drop)) {
            if (changed) {
                sent_ = std::move(screen);
            }
        } else {
            // No room: the sound waits for the next frame that finds some.
            sound_ = std::move(item.sound);
            dropped_ += changed ? 1 : 0;
        }
    }
    show_progress(frame_instant_us(static_cast<std::uint64_t>(number)), false);
}

void VideoRecorder::finish(const pc::Machine& machine)
{
    if (finished_) {
        return;
    }
    finished_ = true;
    if (sink_->wants_sound()) {
        synth_.render(machine.speaker.calls, sample_at_us(machine.now_us), sound_);
    }
    std::optional<ScreenCapture> screen;
    if (!same_as_sent(machine)) {
        screen = capture_screen(machine);
    }
    // After 70 calls of take the frames are 0 to 69: the last item has number 69, and the sink is
    // told of 70 frames. With no call at all the number is 0.
    Item item{std::max<std::int64_t>(next_frame_ - 1, 0), std::move(screen), std::move(sound_), true};
    if (next_frame_ == 0) {
        next_frame_ = 1;  // a run that never waited: one frame
    }
    // The last item may not be dropped, whatever when_behind_ says, since encode ends on it.
    push(item, false);
    thread_.join();
    show_progress(machine.now_us, true);
    // failure_ has no lock of its own; it is read only here, after the join.
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (dropped_ > 0) {
        messages_ << program_name_ << ": the video's encoder fell behind: " << dropped_ << " of " << next_frame_
                  << " frames kept the screen of the frame before\n";
    }
}

bool VideoRecorder::push(Item& item, bool may_drop)
{
    std::unique_lock lock(mutex_);
    // With may_drop a full queue returns at once; otherwise the caller waits until encode has made
    // room.
    if (may_drop && queue_.size() >= capacity_) {
        return false;
    }
    changed_.wait(lock, [this] { return queue_.size() < capacity_; });
    queue_.push_back(std::move(item));
    lock.unlock();
    changed_.notify_all();
    return true;
}

// The encoding thread. After a failure it goes on taking items, so that
// the run never waits for it; it ends after the last one, or at once when
// the recorder is dropped unfinished.
void VideoRecorder::encode()
{
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || abandoned_; });
            if (abandoned_) {
                return;
            }
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        // Wakes a push that waits for room. The sink runs without the lock, so take can go on
        // queueing during a slow frame.
        changed_.notify_all();
        if (!failure_) {
            try {
                if (!item.sound.empty()) {
                    sink_->sound(item.sound);
                }
                if (item.screen) {
                    sink_->frame(item.number, *item.screen);
                }
                if (item.last) {
                    sink_->finish(item.number + 1);
                }
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        if (item.last) {
            return;
        }
    }
}

void VideoRecorder::show_progress(std::uint64_t now_us, bool done)
{
    if (progress_.out == nullptr) {
        return;
    }
    const std::uint64_t now_ns = wall_ns();
    // At most ten redraws a second, but the final state is drawn whatever the interval.
    if (!done && now_ns - shown_at_ns_ < progress_interval_ns) {
        return;
    }
    shown_at_ns_ = now_ns;
    const double elapsed_s = static_cast<double>(now_ns - started_ns_) / 1e9;
    const double virtual_s = static_cast<double>(now_us) / 1e6;
    std::string line = "video ";
    if (progress_.expected_us > 0) {
        // A key script's run may go on past its last event: the estimate
        // grows with it.
        const double expected_s = std::max(static_cast<double>(progress_.expected_us) / 1e6, virtual_s);
        // Held at 99% until the run is done, even when it reaches its expected length. A part of
        // 0.5 fills 12 of the 24 places.
        const double part = done ? 1.0 : std::min(virtual_s / expected_s, 0.99);
        const int filled = static_cast<int>(part * progress_bar_width);
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part * 100));
        line += percent;
        line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(progress_bar_width - filled), '.') + "] ";
        line += seconds(virtual_s) + " of " + (progress_.expected_is_estimate && !done ? "~" : "") +
                seconds(done ? virtual_s : expected_s);
        line += ", " + seconds(elapsed_s) + " elapsed";
        if (!done && virtual_s > 0) {
            // Assumes the speed so far: 20 of 60 virtual seconds in 10 s leave 10 * 40 / 20 = 20
            // s. The test above keeps virtual_s from being a zero divisor.
            line += ", " + seconds(elapsed_s * (expected_s - virtual_s) / virtual_s) + " left";
        }
    } else {
        line += seconds(virtual_s) + ", " + seconds(elapsed_s) + " elapsed";
    }
    progress_.out->draw(line, done);
}

}  // namespace host
