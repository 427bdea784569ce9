// The frames as the encoders take them, without FFmpeg: Y'CbCr against
// BT.709's own figures, the planes of the lossless video, and the GIF's
// indices.
#include "host/video/colour_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
};
struct YCbCr {
    int y = 0, cb = 0, cr = 0;
};

// BT.709 at studio range, from its definition: luma weights 0.2126, 0.7152,
// 0.0722; Cb and Cr the colour differences over 1.8556 and 1.5748.
struct Exact {
    double y = 0, cb = 0, cr = 0;
};
Exact bt709(Rgb c)
{
    const double r = c.red / 255.0, g = c.green / 255.0, b = c.blue / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {16 + 219 * y, 128 + 224 * (b - y) / 1.8556, 128 + 224 * (r - y) / 1.5748};
}
// The nearest whole value, give or take the weights' own rounding where
// the exact figure lies at a half.
constexpr double within = 0.5 + 1.0 / 256;

// Planes for a width x height picture, filled with a value that no
// conversion here gives, to see what was written.
struct Picture {
    Picture(int width, int height, bool halved)
        : chroma_width(halved ? width / 2 : width),
          luma(static_cast<std::size_t>(width * height), 7),
          cb(static_cast<std::size_t>(chroma_width * (halved ? height / 2 : height)), 7),
          cr(cb.size(), 7),
          width(width)
    {
    }
    host::Planes planes() { return {{luma.data(), cb.data(), cr.data()}, {width, chroma_width, chroma_width}}; }

    int chroma_width;
    std::vector<std::uint8_t> luma, cb, cr;
    int width;
};

host::Image solid(int width, int height, Rgb c)
{
    host::Image image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.rgb.insert(image.rgb.end(), {c.red, c.green, c.blue});
    }
    return image;
}

host::RowSpans whole(int width, int height)
{
    return host::RowSpans(static_cast<std::size_t>(height), host::ColumnSpan{0, width});
}

YCbCr converted(Rgb c)
{
    Picture picture(2, 2, true);
    host::rgb_to_yuv420(solid(2, 2, c), whole(2, 2), picture.planes());
    EXPECT_EQ(picture.luma, std::vector<std::uint8_t>(4, picture.luma[0]));
    return {picture.luma[0], picture.cb[0], picture.cr[0]};
}

TEST(Yuv420, TheDacsExtremesHaveTheStandardsFigures)
{
    // Full DAC intensity is 255 (host/media/image.h): the corners of the
    // colour cube, with BT.709's figures at 8 bits.
    const struct {
        Rgb rgb;
        YCbCr expected;
    } cases[] = {
        {{0, 0, 0}, {16, 128, 128}},     {{255, 255, 255}, {235, 128, 128}}, {{255, 0, 0}, {63, 102, 240}},
        {{0, 255, 0}, {173, 42, 26}},    {{0, 0, 255}, {32, 240, 118}},      {{255, 255, 0}, {219, 16, 138}},
        {{0, 255, 255}, {188, 154, 16}}, {{255, 0, 255}, {78, 214, 230}},
    };
    for (const auto& c : cases) {
        const YCbCr got = converted(c.rgb);
        SCOPED_TRACE(testing::Message() << int{c.rgb.red} << "," << int{c.rgb.green} << "," << int{c.rgb.blue});
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.cb, c.expected.cb);
        EXPECT_EQ(got.cr, c.expected.cr);
    }
}

TEST(Yuv420, EveryGreyOfTheDacAndEveryDacPrimaryFollowsTheFormula)
{
    for (int level = 0; level < 64; ++level) {
        const std::uint8_t v = host::dac_to_8bit(static_cast<std::uint8_t>(level));
        const YCbCr grey = converted({v, v, v});
        EXPECT_NEAR(grey.y, bt709({v, v, v}).y, within) << "DAC grey " << level;
        EXPECT_EQ(grey.cb, 128) << "DAC grey " << level;
        EXPECT_EQ(grey.cr, 128) << "DAC grey " << level;
        for (const Rgb c : {Rgb{v, 0, 0}, Rgb{0, v, 0}, Rgb{0, 0, v}}) {
            const YCbCr got = converted(c);
            const Exact expected = bt709(c);
            SCOPED_TRACE(testing::Message()
                         << "DAC level " << level << ": " << int{c.red} << "," << int{c.green} << "," << int{c.blue});
            EXPECT_NEAR(got.y, expected.y, within);
            EXPECT_NEAR(got.cb, expected.cb, within);
            EXPECT_NEAR(got.cr, expected.cr, within);
        }
    }
}

TEST(Yuv420, ColourIsTheMeanOfEachTwoByTwoBlock)
{
    // Red and blue in a chequer: each pixel's own luma, one colour for the
    // block, that of their mean.
    host::Image frame = solid(2, 2, {255, 0, 0});
    for (const int pixel : {1, 2}) {
        frame.rgb[static_cast<std::size_t>(pixel) * 3] = 0;
        frame.rgb[static_cast<std::size_t>(pixel) * 3 + 2] = 255;
    }
    Picture picture(2, 2, true);
    host::rgb_to_yuv420(frame, whole(2, 2), picture.planes());
    EXPECT_EQ(picture.luma, (std::vector<std::uint8_t>{63, 32, 32, 63}));
    // The mean is 127.5 of red and of blue.
    const Exact mean = bt709({128, 0, 128});
    const double half = 127.5 / 128;
    EXPECT_NEAR(picture.cb[0], 128 + (mean.cb - 128) * half, within);
    EXPECT_NEAR(picture.cr[0], 128 + (mean.cr - 128) * half, within);
}

TEST(Yuv420, AChangeRewritesItsWholeBlocksAndNothingElse)
{
    // One changed pixel, at an odd column of an odd row, in a 6 x 4 frame:
    // its 2 x 2 block is converted whole, the rest keeps what it held.
    const host::Image frame = solid(6, 4, {255, 255, 255});
    host::RowSpans changed = whole(6, 4);
    for (host::ColumnSpan& span : changed) {
        span = {};
    }
    changed[1] = {3, 4};
    Picture picture(6, 4, true);
    host::rgb_to_yuv420(frame, changed, picture.planes());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool in_block = y < 2 && (x == 2 || x == 3);
            EXPECT_EQ(picture.luma[static_cast<std::size_t>(y * 6 + x)], in_block ? 235 : 7) << x << "," << y;
        }
    }
    EXPECT_EQ(picture.cb, (std::vector<std::uint8_t>{7, 128, 7, 7, 7, 7}));
    EXPECT_EQ(picture.cr, (std::vector<std::uint8_t>{7, 128, 7, 7, 7, 7}));
}

TEST(GbrPlanes, GreenBlueAndRedGoToTheFirstSecondAndThirdPlaneWhereChanged)
{
    host::Image frame{3, 2, {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, 14, 24, 34, 15, 25, 35}};
    host::RowSpans changed{{1, 3}, {}};
    Picture picture(3, 2, false);
    host::rgb_to_gbr_planes(frame, changed, picture.planes());
    EXPECT_EQ(picture.luma, (std::vector<std::uint8_t>{7, 21, 22, 7, 7, 7}));
    EXPECT_EQ(picture.cb, (std::vector<std::uint8_t>{7, 31, 32, 7, 7, 7}));
    EXPECT_EQ(picture.cr, (std::vector<std::uint8_t>{7, 11, 12, 7, 7, 7}));
}

TEST(GifIndices, ARepeatedColourIsItsFirstEntry)
{
    std::array<std::uint8_t, 768> palette{};
    for (std::size_t i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<std::uint8_t>(i);  // every entry its own red
    }
    palette[200 * 3] = 5;  // entry 200 repeats entry 5
    palette[201 * 3 + 1] = 9;
    host::IndexedImage frame{4, 2, {0, 5, 200, 201, 255, 200, 5, 1}};
    std::vector<std::uint8_t> indices(16, 7);  // rows 8 bytes apart
    std::array<std::uint32_t, 256> colours{};
    host::indices_for_gif(frame, palette, indices.data(), 8, colours);
    EXPECT_EQ(indices, (std::vector<std::uint8_t>{0, 5, 5, 201, 7, 7, 7, 7, 255, 5, 5, 1, 7, 7, 7, 7}));
    EXPECT_EQ(colours[5], 0xFF050000u);
    EXPECT_EQ(colours[200], 0xFF050000u);
    EXPECT_EQ(colours[201], 0xFFC90900u);
}

}  // namespace
