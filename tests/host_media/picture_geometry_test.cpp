#include "host/media/picture_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::NearestSampling;
using host::PictureRect;

TEST(PictureRect, KeepsItsShapeAndCentres)
{
    const struct {
        int output_width, output_height, frame_width, frame_height;
        bool square, integer;
        PictureRect expected;
    } cases[] = {
        // 4:3, whatever the picture: bars where the output has another shape.
        {960, 720, 320, 200, false, false, {0, 0, 960, 720}},
        {960, 720, 720, 400, false, false, {0, 0, 960, 720}},
        {1280, 720, 320, 200, false, false, {160, 0, 960, 720}},
        {800, 800, 320, 200, false, false, {0, 100, 800, 600}},
        {400, 1000, 320, 200, false, false, {0, 350, 400, 300}},
        {1280, 1024, 320, 200, false, false, {0, 32, 1280, 960}},
        {1366, 768, 320, 200, false, false, {171, 0, 1024, 768}},
        // Odd sizes: the fraction of a pixel falls off, the odd bar pixel below and right.
        {1001, 777, 320, 200, false, false, {0, 13, 1001, 750}},
        {333, 250, 720, 400, false, false, {0, 0, 333, 249}},
        // Square pixels: the picture's own shape.
        {960, 720, 320, 200, true, false, {0, 60, 960, 600}},
        {960, 720, 720, 400, true, false, {0, 93, 960, 533}},
        // Whole multiples, the pixels as near 1.2 times as high as wide as whole numbers go.
        {960, 720, 320, 200, false, true, {0, 60, 960, 600}},
        {1920, 1080, 320, 200, false, true, {320, 40, 1280, 1000}},
        {1366, 768, 320, 200, false, true, {203, 84, 960, 600}},
        {1600, 1200, 320, 200, false, true, {0, 0, 1600, 1200}},
        {960, 720, 720, 400, false, true, {120, 160, 720, 400}},
        {1920, 1080, 720, 400, false, true, {600, 140, 720, 800}},
        {960, 720, 320, 200, true, true, {0, 60, 960, 600}},
        {1920, 1080, 320, 200, true, true, {160, 40, 1600, 1000}},
        // 4:3 kept where whole numbers come within 1 % of it, though larger ones that miss it would fit.
        {2560, 1440, 320, 200, false, true, {480, 120, 1600, 1200}},
        {3840, 2160, 320, 200, false, true, {1120, 480, 1600, 1200}},
        // None fits: the tallest off by at most half.
        {640, 480, 320, 200, false, true, {0, 40, 640, 400}},
        {1280, 1024, 320, 200, false, true, {0, 12, 1280, 1000}},
        // Too narrow for a wide pixel and a tall one: no distortion beyond half.
        {330, 1000, 320, 200, false, true, {5, 400, 320, 200}},
        // Smaller than the picture: fitted.
        {300, 300, 320, 200, false, true, {0, 37, 300, 225}},
        // A line or a pixel: still a pixel of the picture; nothing of none.
        {1, 1, 320, 200, false, false, {0, 0, 1, 1}},
        {1, 1, 320, 200, false, true, {0, 0, 1, 1}},
        {1, 300, 720, 400, false, true, {0, 149, 1, 1}},
        {400, 1, 320, 200, true, false, {199, 0, 1, 1}},
        {0, 720, 320, 200, false, false, {0, 0, 0, 0}},
        {960, 720, 0, 200, false, true, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PictureRect rect =
            host::picture_rect(c.output_width, c.output_height, c.frame_width, c.frame_height, c.square, c.integer);
        EXPECT_EQ(rect, c.expected) << c.output_width << "x" << c.output_height << " " << c.frame_width << "x"
                                    << c.frame_height << (c.square ? " square" : "") << (c.integer ? " integer" : "")
                                    << ": got " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
}

TEST(OverlayPlace, GrowsByWholeFontMultiplesAboveThePicturesBottom)
{
    const struct {
        PictureRect picture;
        std::size_t characters;
        host::OverlayPlace expected;
    } cases[] = {
        {{0, 0, 320, 240}, 3, {1, 4, {144, 208, 32, 24}}},
        {{0, 0, 960, 720}, 6, {2, 8, {424, 656, 112, 48}}},
        {{160, 40, 960, 720}, 6, {2, 8, {584, 696, 112, 48}}},
        {{0, 0, 1, 1}, 1, {1, 4, {-7, -31, 16, 24}}},
    };
    for (const auto& c : cases) {
        const host::OverlayPlace place = host::overlay_place(c.picture, c.characters);
        EXPECT_EQ(place.scale, c.expected.scale) << c.picture.width << "x" << c.picture.height;
        EXPECT_EQ(place.padding, c.expected.padding) << c.picture.width << "x" << c.picture.height;
        EXPECT_EQ(place.box, c.expected.box)
            << c.picture.width << "x" << c.picture.height << ": got " << place.box.x << "," << place.box.y;
    }
}

// The text screen's nine-pixel cells to eight columns: the window's
// renderer drops the fifth, a GIF the ninth.
TEST(NearestSources, EachSamplingPicksItsOwnColumns)
{
    const std::vector<int> stepped = host::nearest_sources(720, 640, NearestSampling::stepped_from_middle);
    const std::vector<int> exact = host::nearest_sources(720, 640, NearestSampling::exact_from_start);
    ASSERT_EQ(stepped.size(), 640u);
    ASSERT_EQ(exact.size(), 640u);
    EXPECT_EQ(std::vector<int>(stepped.begin(), stepped.begin() + 9), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
    EXPECT_EQ(std::vector<int>(exact.begin(), exact.begin() + 9), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(stepped.back(), 719);
    EXPECT_EQ(exact.back(), 718);  // the last cell's ninth column goes too
    for (const NearestSampling sampling : {NearestSampling::stepped_from_middle, NearestSampling::exact_from_start}) {
        EXPECT_EQ(host::nearest_sources(2, 6, sampling), (std::vector<int>{0, 0, 0, 1, 1, 1}));
        EXPECT_EQ(host::nearest_sources(320, 1, sampling),
                  (std::vector<int>{sampling == NearestSampling::exact_from_start ? 0 : 160}));
        EXPECT_TRUE(host::nearest_sources(320, 0, sampling).empty());
    }
}

TEST(NearestSources, FirstDrawnFromIsWhereASourcePixelFirstShows)
{
    const std::vector<int> sources = host::nearest_sources(720, 640, NearestSampling::exact_from_start);
    EXPECT_EQ(host::first_drawn_from(sources, 0), 0);
    EXPECT_EQ(host::first_drawn_from(sources, 8), 8);  // column 8 is never drawn: the next one is
    EXPECT_EQ(host::first_drawn_from(sources, 9), 8);
    EXPECT_EQ(host::first_drawn_from(sources, 720), 640);
    EXPECT_EQ(host::first_drawn_from({}, 0), 0);
}

}  // namespace
