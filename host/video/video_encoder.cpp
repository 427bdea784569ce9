/*
 * Turns a run of screens into frames with durations. A screen waits in held_ until a different one
 * or the end arrives, and only then does encode_held know its length. encoded_ and the scaled
 * picture must describe the same frame, since the next is drawn over it.
 */
#include "host/video/video_encoder.h"

#include <algorithm>

namespace host {

VideoEncoder::VideoEncoder(const std::string& path, std::optional<VideoSize> size)
    : file_(path, size), size_(file_.size()), step_(file_.container() == Container::gif ? 2 : 1), scaler_(size_)
{
}

void VideoEncoder::frame(std::int64_t number, const ScreenCapture& screen)
{
    Held next{slot(number), {}, {}, {}};
    const bool gif = file_.container() == Container::gif;
    if (gif) {
        next.indexed = render_capture_indexed(screen);
        next.palette = dac_rgb(screen.dac);
    } else {
        next.rgb = render_capture(screen);
    }
    if (held_) {
        const bool same = gif ? held_->indexed.pixels == next.indexed.pixels && held_->palette == next.palette
                              : held_->rgb.width == next.rgb.width && held_->rgb.rgb == next.rgb.rgb;
        if (same) {
            return;
        }
        // Two screens can share a GIF slot: with a step_ of 2, numbers 3 and 4 both give 4, and
        // the later replaces the earlier unencoded.
        if (held_->number != next.number) {
            encode_held(next.number);
        }
    }
    held_ = std::move(next);
}

void VideoEncoder::finish(std::int64_t frames)
{
    if (held_) {
        // Gives the last screen at least one step: held at 4 with frames at 3, slot gives 4 and
        // the end becomes 6.
        encode_held(std::max(slot(frames), held_->number + step_));
    }
    file_.finish();
}

void VideoEncoder::encode_held(std::int64_t until)
{
    const std::int64_t shown = until - held_->number;
    if (file_.container() == Container::gif) {
        const IndexedImage& screen = held_->indexed;
        const RowSpans changed =
            encoded_ ? changed_spans(encoded_->indexed.pixels, screen.pixels, screen.width, screen.height, 1)
                     : whole(screen.width, screen.height);
        scale_nearest(screen, changed, size_, scaled_indexed_);
        file_.add_frame(scaled_indexed_, held_->palette, held_->number, shown);
    } else {
        const Image& screen = held_->rgb;
        if (!encoded_) {
            scaler_.scale(screen, scaled_);
            file_.add_frame(scaled_, whole(size_.width, size_.height), held_->number, shown);
        } else {
            const RowSpans changed = changed_spans(encoded_->rgb.rgb, screen.rgb, screen.width, screen.height, 3);
            file_.add_frame(scaled_, scaler_.scale(screen, changed, scaled_), held_->number, shown);
        }
    }
    encoded_ = std::move(held_);
    // A moved-from optional still has a value, so without this held_ would go on testing as full.
    held_.reset();
}

}  // namespace host
