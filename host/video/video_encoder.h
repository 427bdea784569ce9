// The encoding side of a run's video: each screen drawn as the window draws
// it, held until the next one says how long it lasts, scaled to the video's
// size and encoded into its file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/media/frame_scaler.h"
#include "host/media/image.h"
#include "host/video/video_file.h"
#include "host/video/video_recorder.h"

namespace host {

class VideoEncoder final : public FrameSink {
public:
    // Opens the file's encoders (without a size, at the container's
    // default); throws std::runtime_error naming the file.
    VideoEncoder(const std::string& path, std::optional<VideoSize> size);

    bool wants_sound() const override { return file_.has_sound(); }
    void sound(std::span<const std::int16_t> samples) override { file_.add_sound(samples); }
    void frame(std::int64_t number, const ScreenCapture& screen) override;
    void finish(std::int64_t frames) override;

private:
    struct Held {
        std::int64_t number = 0;
        Image rgb;
        IndexedImage indexed;  // GIF
        std::array<std::uint8_t, 768> palette{};
    };
    // A GIF's delays are in hundredths of a second, and browsers take a
    // delay under two as a long one: its frames fall on every other 70 Hz
    // frame (2 or 3 hundredths apart), each showing the screen of its
    // instant.
    std::int64_t slot(std::int64_t number) const { return (number + step_ - 1) / step_ * step_; }
    void encode_held(std::int64_t until);

    VideoFile file_;
    VideoSize size_;
    std::int64_t step_;
    FrameScaler scaler_;
    std::optional<Held> held_;
    // The last frame encoded, as the screen showed it and scaled: the next
    // is drawn again only where it differs.
    std::optional<Held> encoded_;
    Image scaled_;
    IndexedImage scaled_indexed_;
};

}  // namespace host
