/*
 * Checks how drawing moves between the video window and a page taken from the DOS heap. SetUpPage
 * points lib.vram at the heap block, the drawing, reading and picture loading calls then follow
 * that pointer, CopyPageToScreen brings the picture to the screen, and ClosePage frees the block
 * and points vram back at the screen. The tests watch the pointer, PageActive, the bytes of both
 * surfaces and the heap's exact count of blocks in use.
 */
#include <algorithm>

#include "platform/dos.h"
#include "tests/gfxlib/gfxlib_fixture.h"

namespace {

using gfxtest::Bytes;
using gfxtest::GfxlibTest;
using pc::machine;

constexpr pc::far_ptr screen_address{0xA000, 0x0000};

TEST_F(GfxlibTest, PageStatesFollowSetUpAndClose)
{
    EXPECT_EQ(lib.PageActive(), 0);
    ASSERT_EQ(lib.SetUpPage(), 1);
    EXPECT_EQ(lib.PageActive(), 1);
    EXPECT_NE(lib.vram, screen_address);
    EXPECT_EQ(machine().heap.blocks_in_use(), 1u);

    const pc::far_ptr page = lib.vram;
    EXPECT_EQ(lib.SetUpPage(), 1);  // a second call keeps the page it has
    EXPECT_EQ(lib.vram, page);
    EXPECT_EQ(machine().heap.blocks_in_use(), 1u);

    lib.ClosePage();
    EXPECT_EQ(lib.PageActive(), 0);
    EXPECT_EQ(lib.vram, screen_address);
    EXPECT_EQ(machine().heap.blocks_in_use(), 0u);
}

TEST_F(GfxlibTest, ClosePageWithoutAPageReleasesNothing)
{
    // An unrelated block, so that a ClosePage which freed something without owning a page would
    // show as a count of 0.
    const pc::far_ptr other = dos::farmalloc(100);
    lib.ClosePage();
    EXPECT_EQ(lib.vram, screen_address);
    EXPECT_EQ(machine().heap.blocks_in_use(), 1u);
    dos::farfree(other);
}

TEST_F(GfxlibTest, FailedSetUpPageKeepsDrawingOnTheScreen)
{
    const pc::far_ptr everything = dos::farmalloc(machine().heap.largest_free_bytes());
    ASSERT_FALSE(everything.is_null());
    EXPECT_EQ(lib.SetUpPage(), 0);
    EXPECT_EQ(lib.PageActive(), 0);
    EXPECT_EQ(lib.vram, screen_address);
    lib.PlotPixel(3, 4, 7);
    EXPECT_EQ(screen(3, 4), 7);
    dos::farfree(everything);
}

TEST_F(GfxlibTest, EveryMethodDrawsOnAndReadsFromTheActivePage)
{
    lib.ClearScreen(1);
    lib.PlotPixel(0, 0, 2);
    // Grabbed while drawing still goes to the screen: pixel 0 is 2, the other 15 are 1. Drawn on
    // the page and grabbed again, it must give the same values.
    const Sprite from_screen = lib.GetSprite(0, 0, 4, 4);
    ASSERT_FALSE(from_screen.is_null());
    // Three pixels of 6, then the palette bytes decode as pixels of 0x40.
    const std::string picture = write_file("picture.pcx", gfxtest::pcx_file({0xC3, 6}, Bytes(768, 0x40)));
    const Bytes screen_before = window(pc::video_window);

    ASSERT_EQ(lib.SetUpPage(), 1);
    lib.ClearScreen(0);
    lib.PlotPixel(10, 10, 5);
    EXPECT_EQ(lib.GetPixel(10, 10), 5);
    lib.Bar(20, 20, 9, 9, 6);
    lib.BltText("Page", 100, 100, 7);
    lib.DrawSprite(200, 150, 4, 4, from_screen);
    const Sprite from_page = lib.GetSprite(200, 150, 4, 4);
    ASSERT_FALSE(from_page.is_null());
    EXPECT_EQ(from_page[0], 2);
    EXPECT_EQ(from_page[1], 1);
    EXPECT_EQ(window(pc::video_window), screen_before);

    const Bytes page_drawn = window(lib.vram);
    EXPECT_EQ(page_drawn[10 * 320 + 10], 5);
    // The bar's far corner: width 9 from x = 20 reaches column 29, one more than the width, while
    // height 9 from y = 20 ends at row 28.
    EXPECT_EQ(page_drawn[28 * 320 + 29], 6);
    EXPECT_EQ(page_drawn[150 * 320 + 200], 2);

    ASSERT_EQ(lib.LoadPCXFile(picture.c_str()), 1);
    EXPECT_EQ(window(pc::video_window), screen_before);
    EXPECT_EQ(machine().adapter.dac[200], (pc::DacEntry{16, 16, 16}));  // the palette acts at once
    const Bytes page = window(lib.vram);
    EXPECT_EQ(page[0], 6);
    EXPECT_EQ(page[3], 0x40);
    // Three run pixels and 768 palette bytes fill offsets 0 to 770. From 771 on the file has ended
    // and a missing byte counts as 255.
    EXPECT_EQ(page[3 + 768], 255);

    lib.CopyPageToScreen();
    const Bytes shown = window(pc::video_window);
    EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + 64000, page.begin()));
    // The copy stops at 64000 bytes, so the last 1536 bytes of the window keep what they held.
    EXPECT_TRUE(std::equal(shown.begin() + 64000, shown.end(), screen_before.begin() + 64000));

    lib.ClosePage();
    dos::farfree(from_screen);
    dos::farfree(from_page);
}

TEST_F(GfxlibTest, CopyPageToScreenWithoutAPageChangesNothing)
{
    lib.BltText("Same", 0, 0, 9);
    const Bytes before = window(pc::video_window);
    lib.CopyPageToScreen();
    EXPECT_EQ(window(pc::video_window), before);
}

TEST_F(GfxlibTest, StoresOffThePageStayInsideThePagesOwnBlock)
{
    ASSERT_EQ(lib.SetUpPage(), 1);
    const pc::far_ptr next_block = dos::farmalloc(0x10000);
    ASSERT_FALSE(next_block.is_null());
    dos::_fmemset(next_block, 0xAA, 0xFFFF);
    // 0xFFFF is the largest 16-bit count, so the last byte of the 64 KiB is set by itself.
    next_block[0xFFFF] = 0xAA;

    lib.HorizontalLine(300, 199, 100, 3);  // runs past the last pixel
    lib.BltText("XYZ", 312, 196, 4);       // cells past the right and bottom edges
    lib.VerticalLine(0, 150, 254, 5);
    lib.Bar(310, 190, 40, 30, 6);
    const Sprite block = lib.GetSprite(0, 0, 100, 100);
    // Rows 180 to 279 are asked for, and row 205 already starts at offset 65600, which no longer
    // fits in 16 bits.
    lib.DrawSpriteNoTrans(300, 180, 100, 100, block);

    const Bytes after = window(next_block);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0xAA), 0x10000);
    dos::farfree(block);
    dos::farfree(next_block);
    lib.ClosePage();
}

}  // namespace
