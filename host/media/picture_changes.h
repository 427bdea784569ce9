// Where a picture changed from one frame to the next, for whatever redraws
// only that: the window, which sends the window system a few rectangles,
// and the video's scalers, which redraw only the rows that changed. Row by
// row (the first and last pixel that differ in each), or as bands of
// whole rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Columns x0 <= x < x1 of one row.
struct ColumnSpan {
    int x0 = 0;
    int x1 = 0;
    bool empty() const { return x0 >= x1; }
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};
// One span a row, top row first: where a picture changed.
using RowSpans = std::vector<ColumnSpan>;

RowSpans whole(int width, int height);
// Where two pictures of one size differ, row by row. Pixels are
// bytes_per_pixel bytes each; two pictures of different sizes differ
// everywhere in `after`.
RowSpans changed_spans(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int width, int height,
                       int bytes_per_pixel);

// Rows [first_row, end_row), each with the columns that any of them
// changed in.
struct ChangedBand {
    int first_row = 0;
    int end_row = 0;
    int first_column = 0;
    int end_column = 0;
    friend bool operator==(const ChangedBand&, const ChangedBand&) = default;
};
// The rows that changed as bands: rows fewer than gap_rows apart join one
// band (1: only rows next to each other), so that a present sends a few
// rectangles, not a row each.
inline constexpr int band_gap_rows = 4;
std::vector<ChangedBand> changed_bands(const RowSpans& spans, int gap_rows);
// The bands back as spans of a picture height rows high, each row of a
// band with all of the band's columns.
RowSpans band_spans(const std::vector<ChangedBand>& bands, int height);

}  // namespace host
