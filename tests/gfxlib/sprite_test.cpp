/*
 * Checks how sprites are taken from the screen, drawn back, and written to and read from disk.
 * Three tests share a small pattern whose zeros at the corners tell the two drawing calls apart:
 * one copies them, the other leaves the background there. A sprite is a block on the machine's far
 * heap, so the tests free what they get and count the blocks in use to see that a refused call
 * keeps none. The size tests cover products and file lengths that do not fit in 16 bits.
 */
#include <algorithm>
#include <tuple>

#include "platform/dos.h"
#include "tests/gfxlib/gfxlib_fixture.h"

namespace {

using gfxtest::Bytes;
using gfxtest::GfxlibTest;
using pc::machine;

// A 10 x 4 pattern at (50, 20) with a 0 in each corner.
void draw_pattern(Mode13hLib& lib)
{
    // The values run from 1 to 40, so no two cells are alike and a shifted row or column shows;
    // (51, 20) holds 2 and (58, 23) holds 30 + 8 + 1 = 39.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 10; ++x) {
            lib.PlotPixel(50 + x, 20 + y, static_cast<unsigned char>(10 * y + x + 1));
        }
    }
    const std::pair<int, int> corners[] = {{50, 20}, {59, 20}, {50, 23}, {59, 23}};
    for (const auto& [x, y] : corners) {
        lib.PlotPixel(x, y, 0);
    }
}

TEST_F(GfxlibTest, GrabbedSpriteDrawsBackExactlyWithoutTransparency)
{
    draw_pattern(lib);
    const Sprite sprite = lib.GetSprite(50, 20, 10, 4);
    ASSERT_FALSE(sprite.is_null());
    // The bar puts 33 under the target first, so a zero found at (100, 100) must have come from
    // the sprite.
    lib.Bar(100, 100, 9, 4, 33);
    lib.DrawSpriteNoTrans(100, 100, 10, 4, sprite);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(screen(100 + x, 100 + y), screen(50 + x, 20 + y)) << x << "," << y;
        }
    }
    EXPECT_EQ(screen(100, 100), 0);
    dos::farfree(sprite);
}

TEST_F(GfxlibTest, DrawSpriteLeavesTheBackgroundUnderZeros)
{
    draw_pattern(lib);
    const Sprite sprite = lib.GetSprite(50, 20, 10, 4);
    lib.Bar(100, 100, 9, 4, 33);
    lib.DrawSprite(100, 100, 10, 4, sprite);
    EXPECT_EQ(screen(100, 100), 33);
    EXPECT_EQ(screen(109, 103), 33);
    EXPECT_EQ(screen(101, 100), 2);
    EXPECT_EQ(screen(108, 103), 39);

    const Sprite blank = lib.GetSprite(0, 150, 10, 4);  // all 0
    // The whole 64 KiB window is compared, so a stray byte beyond the picture would show too.
    const Bytes before = window(pc::video_window);
    lib.DrawSprite(100, 100, 10, 4, blank);
    EXPECT_EQ(window(pc::video_window), before);
    dos::farfree(sprite);
    dos::farfree(blank);
}

class SpriteSizes : public GfxlibTest, public ::testing::WithParamInterface<std::tuple<int, int, bool>> {};

TEST_P(SpriteSizes, GetSpriteAllocatesOnlyWhatASixteenBitProductHolds)
{
    const auto [width, height, succeeds] = GetParam();
    const Sprite sprite = lib.GetSprite(0, 0, width, height);
    EXPECT_EQ(!sprite.is_null(), succeeds);
    // A refused size must leave no block behind; farfree() below then gets the null sprite.
    EXPECT_EQ(machine().heap.blocks_in_use(), succeeds ? 1u : 0u);
    dos::farfree(sprite);
}

// A positive 16-bit product is not enough to pass: 256 x 257 wraps to 256 and -1 x -1 gives 1, yet
// both must be refused.
INSTANTIATE_TEST_SUITE_P(Limits, SpriteSizes,
                         ::testing::Values(std::tuple{160, 200, true},  // 32000 bytes
                                           std::tuple{32767, 1, true},
                                           std::tuple{320, 200, false},  // 64000: negative in 16 bits
                                           std::tuple{256, 257, false},  // 65792: 256 in 16 bits
                                           std::tuple{0, 10, false}, std::tuple{10, 0, false},
                                           std::tuple{-1, -1, false}, std::tuple{-4, 5, false}));

TEST_F(GfxlibTest, SpriteFileIsTheBareBytesRowByRow)
{
    draw_pattern(lib);
    const Sprite sprite = lib.GetSprite(50, 20, 10, 4);
    ASSERT_EQ(lib.WriteSpriteToDisk(path("ship.spr").c_str(), 10, 4, sprite), 1);
    const Bytes file = read_file("ship.spr");
    ASSERT_EQ(file.size(), 40u);
    for (int x = 0; x < 10; ++x) {
        // Byte 10 starts the second row, as a row is 10 bytes wide and nothing comes before the
        // first.
        EXPECT_EQ(file[10 + x], screen(50 + x, 21));
    }

    const Sprite loaded = lib.ReadSpriteFromDisk(path("ship.spr").c_str());
    ASSERT_FALSE(loaded.is_null());
    for (std::uint16_t i = 0; i < 40; ++i) {
        EXPECT_EQ(loaded[i], sprite[i]);
    }
    dos::farfree(sprite);
    dos::farfree(loaded);
}

TEST_F(GfxlibTest, WriteSpriteToDiskWithAProductAboveTheLimitUsesItsSixteenBitValue)
{
    const Sprite sprite = dos::farmalloc(0x10000);
    // 300 x 200 wraps to 60000 - 65536 = -5536, and the call still returns 1 and leaves an empty
    // file. 256 x 257 wraps to 256, and that many bytes are written.
    EXPECT_EQ(lib.WriteSpriteToDisk(path("wide.spr").c_str(), 300, 200, sprite), 1);
    EXPECT_EQ(read_file("wide.spr").size(), 0u);  // 60000 is negative in 16 bits
    EXPECT_EQ(lib.WriteSpriteToDisk(path("wrapped.spr").c_str(), 256, 257, sprite), 1);
    EXPECT_EQ(read_file("wrapped.spr").size(), 256u);
    dos::farfree(sprite);
}

TEST_F(GfxlibTest, SpriteFilesThatCannotBeReadOrWrittenGiveNullAndZero)
{
    EXPECT_TRUE(lib.ReadSpriteFromDisk(path("missing.spr").c_str()).is_null());
    write_file("empty.spr", {});
    EXPECT_TRUE(lib.ReadSpriteFromDisk(path("empty.spr").c_str()).is_null());
    // A folder opens, has a length, and reads nothing.
    EXPECT_TRUE(lib.ReadSpriteFromDisk("/").is_null());
    // Joining an empty name gives the scratch directory itself, so this path is a folder as well.
    EXPECT_TRUE(lib.ReadSpriteFromDisk(path("").c_str()).is_null());
    EXPECT_EQ(machine().heap.blocks_in_use(), 0u);

    const Sprite sprite = lib.GetSprite(0, 0, 4, 4);
    const std::string unwritable = path("no-such-directory/ship.spr");
    EXPECT_EQ(lib.WriteSpriteToDisk(unwritable.c_str(), 4, 4, sprite), 0);
    EXPECT_FALSE(std::filesystem::exists(path("no-such-directory")));
    dos::farfree(sprite);
}

TEST_F(GfxlibTest, SpriteFileOf64KiBOrMoreFillsOnlyItsLengthModulo65536)
{
    Bytes contents(70000);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // The values run from 1 to 251 and are never 0, so the zero checked at the end cannot have
        // come from the file.
        contents[i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    write_file("big.spr", contents);
    const std::uint32_t free_before = machine().heap.largest_free_bytes();
    const Sprite sprite = lib.ReadSpriteFromDisk(path("big.spr").c_str());
    ASSERT_FALSE(sprite.is_null());
    // The block takes the full 70000 bytes, though just 70000 - 65536 = 4464 of them are filled.
    EXPECT_EQ(free_before - machine().heap.largest_free_bytes(), 70000u);
    const std::uint16_t read = 70000 - 65536;
    for (std::uint16_t i = 0; i < read; ++i) {
        ASSERT_EQ(sprite[i], contents[i]) << i;
    }
    EXPECT_EQ(sprite[read], 0);  // fresh heap memory, not the file
    dos::farfree(sprite);
}

TEST_F(GfxlibTest, SpriteFileLargerThanTheHeapGivesNull)
{
    // resize_file needs a file that exists, so an empty one is made first.
    write_file("huge.spr", {});
    std::filesystem::resize_file(path("huge.spr"), machine().heap.largest_free_bytes() + 16);
    EXPECT_TRUE(lib.ReadSpriteFromDisk(path("huge.spr").c_str()).is_null());
    EXPECT_EQ(machine().heap.blocks_in_use(), 0u);
    // 4 GiB and 10 bytes (a sparse file): its length taken whole is far
    // beyond the heap, not the 10 bytes left after a 32-bit cut.
    std::filesystem::resize_file(path("huge.spr"), (std::uintmax_t{1} << 32) + 10);
    EXPECT_TRUE(lib.ReadSpriteFromDisk(path("huge.spr").c_str()).is_null());
    EXPECT_EQ(machine().heap.blocks_in_use(), 0u);
}

}  // namespace
