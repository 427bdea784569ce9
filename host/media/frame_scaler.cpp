/*
 * Resamples pictures to a target size and redraws only what the changed spans reach. FrameScaler
 * averages by area in two passes: changed screen rows are brought to the target width and kept in
 * rows_, then frame rows are mixed from those. Its weight tables are built once for each screen
 * size and cached. As rows_ and the frame carry over between calls, a partial scale needs an
 * earlier full one for the same screen size. scale_nearest picks one source pixel for each frame
 * pixel instead, so palette indices are never mixed.
 */
#include "host/media/frame_scaler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/media/picture_geometry.h"

namespace host {

namespace {

constexpr std::uint64_t weight_one = 65536;

// Turns a sum of weight times byte back into a byte, rounding to nearest: half of 201 and half of
// 100 make 150.5, which becomes 151. With weights that sum to weight_one the result cannot pass
// 255.
std::uint8_t weighted(std::uint64_t sum)
{
    return static_cast<std::uint8_t>((sum + weight_one / 2) / weight_one);
}

// The smallest span holding both, with the columns between them: [2, 5) and [9, 12) give [2, 12).
// An empty span is left out first, so that its bounds cannot widen the other.
ColumnSpan joined(ColumnSpan a, ColumnSpan b)
{
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return {std::min(a.x0, b.x0), std::max(a.x1, b.x1)};
}

}  // namespace

// In units of 1 / (from * to) of the whole axis, screen pixel j covers
// [j * to, (j + 1) * to) and frame pixel i covers [i * from, (i + 1) * from).
// The weights are rounded cumulatively so that they sum to exactly one.
FrameScaler::Axis FrameScaler::make_axis(int from, int to)
{
    Axis axis;
    axis.from = from;
    // The reach starts out inverted, from to down to 0, so that the first frame pixel found sets
    // both ends.
    axis.reach_begin.assign(static_cast<std::size_t>(from), to);
    axis.reach_end.assign(static_cast<std::size_t>(from), 0);
    const auto span = static_cast<std::uint64_t>(from);
    for (int i = 0; i < to; ++i) {
        const std::uint64_t start = static_cast<std::uint64_t>(i) * span;
        const std::uint64_t end = start + span;
        const auto first = static_cast<int>(start / static_cast<std::uint64_t>(to));
        // The end is exclusive, hence end - 1: a frame pixel that stops exactly on a border does
        // not take in the next screen pixel with no weight.
        const auto last = static_cast<int>((end - 1) / static_cast<std::uint64_t>(to));
        axis.first.push_back(first);
        axis.count.push_back(last - first + 1);
        axis.weight_start.push_back(static_cast<int>(axis.weights.size()));
        std::uint64_t covered = 0;
        std::uint64_t given = 0;
        for (int j = first; j <= last; ++j) {
            const std::uint64_t pixel_start = static_cast<std::uint64_t>(j) * static_cast<std::uint64_t>(to);
            const std::uint64_t pixel_end = pixel_start + static_cast<std::uint64_t>(to);
            covered += std::min(end, pixel_end) - std::max(start, pixel_start);
            // Rounding the running total, not each weight, puts the last total at exactly 65536.
            // From 3 to 2, frame pixel 0 covers two units of screen pixel 0 and one of pixel 1:
            // the totals are 43691 and 65536, the weights 43691 and 21845.
            const std::uint64_t total = (covered * weight_one + span / 2) / span;
            axis.weights.push_back(static_cast<std::uint32_t>(total - given));
            given = total;
            axis.reach_begin[static_cast<std::size_t>(j)] = std::min(axis.reach_begin[static_cast<std::size_t>(j)], i);
            // Since i only grows, the last write leaves the highest frame pixel. From 3 to 2,
            // screen pixel 1 reaches both frame pixels, [0, 2).
            axis.reach_end[static_cast<std::size_t>(j)] = i + 1;
        }
    }
    return axis;
}

// Looks up by the screen size alone, which is enough because each cache is used with one target
// size. The reference holds until the same cache grows; across_ and down_ are separate, so
// fetching one does not disturb the other.
const FrameScaler::Axis& FrameScaler::axis(std::vector<Axis>& cache, int from, int to)
{
    for (const Axis& known : cache) {
        if (known.from == from) {
            return known;
        }
    }
    cache.push_back(make_axis(from, to));
    return cache.back();
}

void FrameScaler::scale(const Image& screen, Image& frame)
{
    // The frame gets its size before the call below, which refuses a frame of any other size.
    frame.width = target_.width;
    frame.height = target_.height;
    frame.rgb.assign(static_cast<std::size_t>(target_.width) * static_cast<std::size_t>(target_.height) * 3, 0);
    scale(screen, whole(screen.width, screen.height), frame);
}

RowSpans FrameScaler::scale(const Image& screen, const RowSpans& changed, Image& frame)
{
    if (frame.width != target_.width || frame.height != target_.height ||
        changed.size() != static_cast<std::size_t>(screen.height)) {
        throw std::invalid_argument("FrameScaler::scale: a frame of the target size and a span for each screen row");
    }
    const Axis& across = axis(across_, screen.width, target_.width);
    const Axis& down = axis(down_, screen.height, target_.height);
    const std::size_t row_bytes = static_cast<std::size_t>(target_.width) * 3;
    // At an unchanged size this keeps the old contents, which the second pass reads for screen
    // rows that did not change.
    rows_.resize(row_bytes * static_cast<std::size_t>(screen.height));

    // Across first: each screen row at the target width, kept from call to
    // call, drawn again where the row changed; a frame row is drawn again at
    // the columns that changed in any screen row under it.
    RowSpans drawn(static_cast<std::size_t>(target_.height));
    for (int y = 0; y < screen.height; ++y) {
        const ColumnSpan span = changed[static_cast<std::size_t>(y)];
        if (span.empty()) {
            continue;
        }
        // From the first frame column under the first changed pixel to the last one under the
        // last; x1 is exclusive, hence x1 - 1.
        const ColumnSpan reached{across.reach_begin[static_cast<std::size_t>(span.x0)],
                                 across.reach_end[static_cast<std::size_t>(span.x1 - 1)]};
        for (int out_y = down.reach_begin[static_cast<std::size_t>(y)];
             out_y < down.reach_end[static_cast<std::size_t>(y)]; ++out_y) {
            // A frame row over several screen rows collects the columns changed in any of them.
            drawn[static_cast<std::size_t>(out_y)] = joined(drawn[static_cast<std::size_t>(out_y)], reached);
        }
        const std::uint8_t* in =
            screen.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) * 3;
        std::uint8_t* out = rows_.data() + static_cast<std::size_t>(y) * row_bytes;
        for (int x = reached.x0; x < reached.x1; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const std::uint8_t* source = in + static_cast<std::size_t>(across.first[i]) * 3;
            // A single screen pixel carries the full weight, so copying gives the same colour as
            // the sum would.
            if (across.count[i] == 1) {
                std::memcpy(out + i * 3, source, 3);
                continue;
            }
            const std::uint32_t* weights = across.weights.data() + across.weight_start[i];
            for (int channel = 0; channel < 3; ++channel) {
                std::uint64_t sum = 0;
                for (int k = 0; k < across.count[i]; ++k) {
                    sum += std::uint64_t{weights[k]} * source[k * 3 + channel];
                }
                out[i * 3 + static_cast<std::size_t>(channel)] = weighted(sum);
            }
        }
    }

    // Then down.
    for (int out_y = 0; out_y < target_.height; ++out_y) {
        const auto row = static_cast<std::size_t>(out_y);
        const ColumnSpan span = drawn[row];
        if (span.empty()) {
            continue;
        }
        const std::size_t begin = static_cast<std::size_t>(span.x0) * 3;
        const std::size_t end = static_cast<std::size_t>(span.x1) * 3;
        std::uint8_t* out = frame.rgb.data() + row * row_bytes;
        const std::uint8_t* source = rows_.data() + static_cast<std::size_t>(down.first[row]) * row_bytes;
        if (down.count[row] == 1) {
            std::memcpy(out + begin, source + begin, end - begin);
            continue;
        }
        const std::uint32_t* weights = down.weights.data() + down.weight_start[row];
        // Goes byte by byte, since red, green and blue are weighted alike; the inner loop steps
        // down one row of rows_ at a time.
        for (std::size_t i = begin; i < end; ++i) {
            std::uint64_t sum = 0;
            for (int k = 0; k < down.count[row]; ++k) {
                sum += std::uint64_t{weights[k]} * source[static_cast<std::size_t>(k) * row_bytes + i];
            }
            out[i] = weighted(sum);
        }
    }
    return drawn;
}

RowSpans scale_nearest(const IndexedImage& screen, const RowSpans& changed, ImageSize target, IndexedImage& frame)
{
    RowSpans wanted = changed;
    if (frame.width != target.width || frame.height != target.height) {
        frame.width = target.width;
        frame.height = target.height;
        frame.pixels.assign(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height), 0);
        // A resized frame holds nothing to keep, so the caller's spans give way to the whole
        // screen.
        wanted = whole(screen.width, screen.height);
    }
    const std::vector<int> columns = nearest_sources(screen.width, target.width, NearestSampling::exact_from_start);
    const std::vector<int> rows = nearest_sources(screen.height, target.height, NearestSampling::exact_from_start);
    RowSpans drawn(static_cast<std::size_t>(target.height));
    for (int y = 0; y < target.height; ++y) {
        // Each frame row shows one screen row. When shrinking, some screen rows are shown by none,
        // and a change there draws nothing.
        const int screen_y = rows[static_cast<std::size_t>(y)];
        const ColumnSpan span = wanted[static_cast<std::size_t>(screen_y)];
        if (span.empty()) {
            continue;
        }
        // Both ends go through the same lookup, so spans that touch on the screen also touch in
        // the frame.
        const ColumnSpan out_span{first_drawn_from(columns, span.x0), first_drawn_from(columns, span.x1)};
        const std::uint8_t* in =
            screen.pixels.data() + static_cast<std::size_t>(screen_y) * static_cast<std::size_t>(screen.width);
        std::uint8_t* out = frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
        for (int x = out_span.x0; x < out_span.x1; ++x) {
            out[x] = in[columns[static_cast<std::size_t>(x)]];
        }
        drawn[static_cast<std::size_t>(y)] = out_span;
    }
    return drawn;
}

}  // namespace host
