/*
 * Checks how screens are scaled to video frames, in RGB by mixing the pixels a frame pixel covers
 * and in palette indices by picking the nearest one. Fixed-seed noise and small hand-made images
 * go through the scalers, and the results are held against bounds or values worked out here
 * independently. Both scalers are also fed only the changed spans of a screen, drawing into a
 * frame kept from the call before, which must end up equal to a frame drawn whole.
 */
#include "host/media/frame_scaler.h"

#include <gtest/gtest.h>

#include <random>

#include "host/video/video_format.h"

namespace {

using host::ColumnSpan;
using host::FrameScaler;
using host::Image;
using host::RowSpans;

Image random_screen(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (std::uint8_t& byte : image.rgb) {
        byte = static_cast<std::uint8_t>(random());
    }
    return image;
}

// Rows lie one after another, three bytes a pixel. The pointer goes into the image's own buffer,
// so it lasts only as long as that buffer, and x and y are not checked.
const std::uint8_t* pixel(const Image& image, int x, int y)
{
    return image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
}

struct ScaleCase {
    int screen_width, screen_height, width, height;
};

class Scale : public testing::TestWithParam<ScaleCase> {};

// A frame pixel inside one screen pixel has its colour exactly; the others
// lie between the colours of the pixels they cover.
TEST_P(Scale, PixelsInsideAScreenPixelKeepItsColourAndEdgesMixTheirNeighbours)
{
    const ScaleCase c = GetParam();
    const Image screen = random_screen(c.screen_width, c.screen_height, 1);
    Image frame;
    FrameScaler(host::VideoSize{c.width, c.height}).scale(screen, frame);
    ASSERT_EQ(frame.rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
    for (int y = 0; y < c.height; ++y) {
        // First and last screen rows that frame row y touches. The - 1 keeps out a row that is
        // only met at its edge: from 20 rows to 48, row 11 ends at 240 / 48 = 5 exactly, and 239 /
        // 48 gives 4. Row 2 runs from 40 / 48 = 0 to 59 / 48 = 1, so it mixes two rows.
        const int top = y * c.screen_height / c.height;
        const int bottom = ((y + 1) * c.screen_height - 1) / c.height;
        for (int x = 0; x < c.width; ++x) {
            const int left = x * c.screen_width / c.width;
            const int right = ((x + 1) * c.screen_width - 1) / c.width;
            for (int channel = 0; channel < 3; ++channel) {
                const int value = pixel(frame, x, y)[channel];
                if (top == bottom && left == right) {
                    ASSERT_EQ(value, pixel(screen, left, top)[channel]) << x << ", " << y;
                } else {
                    // Starting from the opposite extremes, the first pixel covered sets both
                    // bounds. A weighted mean cannot leave them, whatever the weights.
                    int low = 255;
                    int high = 0;
                    for (int sy = top; sy <= bottom; ++sy) {
                        for (int sx = left; sx <= right; ++sx) {
                            low = std::min<int>(low, pixel(screen, sx, sy)[channel]);
                            high = std::max<int>(high, pixel(screen, sx, sy)[channel]);
                        }
                    }
                    ASSERT_GE(value, low) << x << ", " << y;
                    ASSERT_LE(value, high) << x << ", " << y;
                }
            }
        }
    }
}

// Drawing only what changed gives the frame that drawing everything gives.
TEST_P(Scale, RedrawingTheChangesGivesTheWholeFrame)
{
    const ScaleCase c = GetParam();
    FrameScaler scaler(host::VideoSize{c.width, c.height});
    Image before = random_screen(c.screen_width, c.screen_height, 2);
    Image frame;
    scaler.scale(before, frame);
    std::mt19937 random(3);
    for (int round = 0; round < 5; ++round) {
        Image after = before;
        for (int n = 0; n < 20; ++n) {
            const auto at = static_cast<std::size_t>(random() % after.rgb.size());
            // Adds 1 to 255 modulo 256, so each step really changes the byte it hits: 250 + 1 + 10
            // wraps to 5.
            after.rgb[at] = static_cast<std::uint8_t>(after.rgb[at] + 1 + random() % 255);
        }
        const RowSpans changed = host::changed_spans(before.rgb, after.rgb, after.width, after.height, 3);
        // The frame still holds the round before outside these spans, so a span too narrow leaves
        // stale pixels that the whole drawing below exposes.
        scaler.scale(after, changed, frame);
        Image whole;
        FrameScaler(host::VideoSize{c.width, c.height}).scale(after, whole);
        ASSERT_TRUE(frame.rgb == whole.rgb) << "round " << round;
        // The next round's changes must be measured from the screen the frame now shows.
        before = after;
    }
}

// The whole multiple reaches only the exact comparison above, and the last two only the bounds,
// since there each frame pixel is larger than a screen pixel. The first two reach both.
INSTANTIATE_TEST_SUITE_P(Sizes, Scale,
                         testing::Values(ScaleCase{32, 20, 64, 48},    // mode 13h's shape at twice, 2.4 down
                                         ScaleCase{32, 20, 96, 72},    // three times, 3.6 down
                                         ScaleCase{32, 20, 64, 40},    // a whole multiple
                                         ScaleCase{72, 40, 64, 48},    // the text screen's shape, narrower
                                         ScaleCase{72, 40, 30, 22}));  // smaller than the screen

TEST(Scale, AWholeMultipleIsNearestNeighbour)
{
    const Image screen = random_screen(16, 10, 4);
    Image frame;
    FrameScaler(host::VideoSize{48, 20}).scale(screen, frame);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 48; ++x) {
            // Three across and two down: frame pixel (5, 3) must show screen pixel (1, 1).
            ASSERT_EQ(std::vector<std::uint8_t>(pixel(frame, x, y), pixel(frame, x, y) + 3),
                      std::vector<std::uint8_t>(pixel(screen, x / 3, y / 2), pixel(screen, x / 3, y / 2) + 3));
        }
    }
}

TEST(Scale, AnEdgeInsideAFramePixelMixesByTheAreaEachSideCovers)
{
    // Two rows, black over white, to five rows: the middle row is half of
    // each.
    Image screen{1, 2, {0, 0, 0, 200, 200, 200}};
    Image frame;
    // Each frame row covers 0.4 of a screen row. Row 2 spans 0.8 to 1.2, 0.2 on each side of the
    // edge, hence (0 + 200) / 2 = 100.
    FrameScaler(host::VideoSize{1, 5}).scale(screen, frame);
    EXPECT_EQ(frame.rgb, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 100, 100, 100, 200, 200, 200, 200, 200, 200}));
}

TEST(ScaleNearest, TheTextScreenAt640ColumnsLosesTheGapColumnOfEachCell)
{
    host::IndexedImage screen{720, 1, std::vector<std::uint8_t>(720)};
    for (int x = 0; x < 720; ++x) {
        // Each pixel holds its column within a cell of nine, so an 8 in the frame would betray the
        // gap column.
        screen.pixels[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x % 9);
    }
    host::IndexedImage frame;
    host::scale_nearest(screen, host::whole(720, 1), {640, 2}, frame);
    // Frame column x shows screen column x * 9 / 8: 7 shows 7, and 8 shows 9, the next cell's
    // first. The single screen row fills both frame rows.
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(frame.pixels[static_cast<std::size_t>(x)], x % 8) << x;
        ASSERT_EQ(frame.pixels[static_cast<std::size_t>(640 + x)], x % 8) << x;
    }
}

TEST(ScaleNearest, RedrawingTheChangesGivesTheWholeFrame)
{
    host::IndexedImage before{32, 20, std::vector<std::uint8_t>(640, 7)};
    host::IndexedImage frame;
    host::scale_nearest(before, host::whole(32, 20), {64, 48}, frame);
    host::IndexedImage after = before;
    after.pixels[5 * 32 + 9] = 1;
    // The last pixel of the last row, so the redrawing is tried at the frame's far corner too.
    after.pixels[19 * 32 + 31] = 2;
    const RowSpans drawn =
        host::scale_nearest(after, host::changed_spans(before.pixels, after.pixels, 32, 20, 1), {64, 48}, frame);
    host::IndexedImage whole;
    host::scale_nearest(after, host::whole(32, 20), {64, 48}, whole);
    EXPECT_EQ(frame.pixels, whole.pixels);
    // Only the rows that show screen rows 5 and 19 were drawn again.
    int rows_drawn = 0;
    for (const ColumnSpan& span : drawn) {
        rows_drawn += span.empty() ? 0 : 1;
    }
    // By y * 20 / 48, row 5 shows in frame rows 12 to 14 and row 19 in 46 and 47: five rows, with
    // one to spare.
    EXPECT_LE(rows_drawn, 6);
}

}  // namespace
