/*
 * Compares two frames byte by byte, yielding one column span a row, then merges nearby rows into
 * bands and can spread bands over rows again. Nothing is kept between calls: each step returns a
 * fresh vector that the next can take. An unchanged row keeps the default span 0 to 0, which
 * counts as empty and is skipped when bands are built.
 */
#include "host/media/picture_changes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace host {

RowSpans whole(int width, int height)
{
    return RowSpans(static_cast<std::size_t>(height), ColumnSpan{0, width});
}

RowSpans changed_spans(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int width, int height,
                       int bytes_per_pixel)
{
    const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel);
    // The row pointers below stay in bounds only if both buffers hold exactly height rows.
    if (before.size() != after.size() || after.size() != row_bytes * static_cast<std::size_t>(height)) {
        return whole(width, height);
    }
    RowSpans spans(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < spans.size(); ++y) {
        const std::uint8_t* was = before.data() + y * row_bytes;
        const std::uint8_t* now = after.data() + y * row_bytes;
        if (std::memcmp(was, now, row_bytes) == 0) {
            continue;  // most rows: memcmp is far quicker than looking for where they differ
        }
        const std::uint8_t* first = std::mismatch(now, now + row_bytes, was).first;
        // A reverse iterator's base is one past the byte it refers to, hence the 1 taken off. The
        // memcmp above ensures that both searches find a byte.
        const std::uint8_t* last =
            std::mismatch(std::make_reverse_iterator(now + row_bytes), std::make_reverse_iterator(now),
                          std::make_reverse_iterator(was + row_bytes))
                .first.base() -
            1;
        // At 4 bytes a pixel, differing bytes 5 to 9 give columns 1 to 2, stored as {1, 3}.
        spans[y] = {static_cast<int>((first - now) / bytes_per_pixel),
                    static_cast<int>((last - now) / bytes_per_pixel) + 1};
    }
    return spans;
}

std::vector<ChangedBand> changed_bands(const RowSpans& spans, int gap_rows)
{
    std::vector<ChangedBand> bands;
    for (std::size_t y = 0; y < spans.size(); ++y) {
        const ColumnSpan span = spans[y];
        if (span.empty()) {
            continue;
        }
        const int row = static_cast<int>(y);
        // end_row is exclusive, so the difference counts the unchanged rows between. With gap_rows
        // 4, a band ending at 10 takes in row 13 but not row 14.
        if (!bands.empty() && row - bands.back().end_row < gap_rows) {
            ChangedBand& band = bands.back();
            band.end_row = row + 1;
            band.first_column = std::min(band.first_column, span.x0);
            band.end_column = std::max(band.end_column, span.x1);
        } else {
            bands.push_back({row, row + 1, span.x0, span.x1});
        }
    }
    return bands;
}

RowSpans band_spans(const std::vector<ChangedBand>& bands, int height)
{
    RowSpans spans(static_cast<std::size_t>(height));
    for (const ChangedBand& band : bands) {
        // Unchanged rows inside a band get its columns too. The index is unchecked, so bands must
        // lie within height.
        for (int y = band.first_row; y < band.end_row; ++y) {
            spans[static_cast<std::size_t>(y)] = {band.first_column, band.end_column};
        }
    }
    return spans;
}

}  // namespace host
