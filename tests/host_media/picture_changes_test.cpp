/*
 * Checks how two pictures of equal size become per-row column spans, how nearby rows' spans merge
 * into bands, and how bands turn back into spans. Ranges are half-open throughout, and an
 * unchanged row has an empty span.
 */
#include "host/media/picture_changes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using host::ChangedBand;
using host::RowSpans;

TEST(ChangedSpans, EachRowFromItsFirstToItsLastChange)
{
    const std::vector<std::uint8_t> before(4 * 3, 0);
    std::vector<std::uint8_t> after = before;
    after[0 * 4 + 1] = 1;
    after[0 * 4 + 2] = 1;
    after[2 * 4 + 0] = 5;
    after[2 * 4 + 3] = 5;
    EXPECT_EQ(host::changed_spans(before, after, 4, 3, 1), (RowSpans{{1, 3}, {}, {0, 4}}));
    EXPECT_EQ(host::changed_spans(before, before, 4, 3, 1), RowSpans(3));
    // Another size: everything changed.
    EXPECT_EQ(host::changed_spans(before, std::vector<std::uint8_t>(6, 0), 2, 3, 1), host::whole(2, 3));
}

// A pixel is all of its bytes: a change in any one of them is the pixel's.
TEST(ChangedSpans, CountWholePixelsOfSeveralBytes)
{
    const std::vector<std::uint8_t> before(4 * 2 * 3, 0);
    std::vector<std::uint8_t> after = before;
    after[1 * 3 + 2] = 1;  // the last byte of pixel 1
    after[2 * 3 + 0] = 1;  // the first of pixel 2
    // Row 1, pixel 3, middle byte: the span counts pixels, so it is {3, 4} and not byte offsets.
    after[(4 + 3) * 3 + 1] = 1;
    EXPECT_EQ(host::changed_spans(before, after, 4, 2, 3), (RowSpans{{1, 3}, {3, 4}}));
}

TEST(ChangedBands, RowsCloserThanTheGapJoinOneBandOfAllTheirColumns)
{
    const RowSpans spans{{1, 3}, {}, {}, {}, {}, {0, 2}, {}, {5, 6}};
    // Four unchanged rows keep row 0 apart, while one between rows 5 and 7 is bridged; columns 0
    // to 2 and 5 to 6 widen to 0 to 6.
    EXPECT_EQ(host::changed_bands(spans, host::band_gap_rows), (std::vector<ChangedBand>{{0, 1, 1, 3}, {5, 8, 0, 6}}));
    EXPECT_EQ(host::changed_bands(spans, 1), (std::vector<ChangedBand>{{0, 1, 1, 3}, {5, 6, 0, 2}, {7, 8, 5, 6}}));
    EXPECT_TRUE(host::changed_bands(RowSpans(5), host::band_gap_rows).empty());
    // Row 6 had no change but lies inside the second band, so it gets the band's columns as well.
    EXPECT_EQ(host::band_spans({{0, 1, 1, 3}, {5, 8, 0, 6}}, 8),
              (RowSpans{{1, 3}, {}, {}, {}, {}, {0, 6}, {0, 6}, {0, 6}}));
}

}  // namespace
