// A run's video, taken like the timed dumps: at each 70 Hz frame instant the
// front end's timeline reaches, the screen is compared with the last one
// sent and, when it changed, copied; the speaker's sound up to that instant
// is rendered by the synth that --wav uses, so the video's sound is the WAV
// sample for sample. Both go through a bounded queue to a thread of their
// own, which draws, scales and encodes them (a FrameSink).
//
// When the queue is full the recorder either waits (headless and replays:
// the run goes as fast as the encoder) or, in the window, which must never
// be slowed, drops the frame: the video holds the screen it had until a
// later frame finds room, the sound is kept whole, and the frames lost are
// counted and reported when the video is written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/media/speaker_synth.h"
#include "host/run/run_recorder.h"
#include "host/video/screen_capture.h"
#include "host/video/video_format.h"
#include "host/video/video_options.h"
#include "platform/machine.h"

namespace host {

// The encoding side, called on the recorder's thread in order: sound (the
// samples that follow those before), frame (a screen that differs from the
// last one sent, at its 70 Hz frame number), then once finish, with the
// number of frames the whole video lasts. Exceptions reach the run when
// the video is finished.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool wants_sound() const = 0;
    virtual void sound(std::span<const std::int16_t> samples) = 0;
    virtual void frame(std::int64_t number, const ScreenCapture& screen) = 0;
    virtual void finish(std::int64_t frames) = 0;
};

enum class WhenBehind { wait, drop };

class VideoRecorder final : public RunRecorder {
public:
    // messages: where the dropped frames are reported, after program_name.
    VideoRecorder(std::unique_ptr<FrameSink> sink, WhenBehind when_behind, std::ostream& messages,
                  std::string_view program_name, ProgressBar progress = {}, std::size_t queue_frames = 32);
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The instant of the next frame to take.
    std::uint64_t next_instant_us() const override { return frame_instant_us(next_frame_); }

    // Takes the next frame from the machine as it is now, at its instant.
    void take(const pc::Machine& machine) override;

    // The run has ended (every frame up to its end taken): its last frame
    // shows the screen as the run left it, the rest of the sound follows,
    // and the video is encoded to its end and written. Throws what the
    // encoding threw.
    void finish(const pc::Machine& machine) override;

    std::int64_t frames_dropped() const { return dropped_; }

private:
    struct Item {
        std::int64_t number = 0;
        std::optional<ScreenCapture> screen;
        std::vector<std::int16_t> sound;
        bool last = false;
    };

    bool same_as_sent(const pc::Machine& machine) const;
    // Waits for room, or with `drop` returns false when there is none.
    bool push(Item& item, bool may_drop);
    void encode();
    void show_progress(std::uint64_t now_us, bool done);

    std::unique_ptr<FrameSink> sink_;
    WhenBehind when_behind_;
    std::ostream& messages_;
    std::string program_name_;
    std::size_t capacity_;

    // The run's side.
    std::int64_t next_frame_ = 0;
    std::optional<ScreenCapture> sent_;  // the last screen queued
    SpeakerSynth synth_;
    std::vector<std::int16_t> sound_;  // rendered, not yet queued
    std::int64_t dropped_ = 0;
    bool finished_ = false;

    ProgressBar progress_;
    std::uint64_t started_ns_ = 0;
    std::uint64_t shown_at_ns_ = 0;

    // Shared with the encoding thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool abandoned_ = false;  // the recorder is going away unfinished
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace host
