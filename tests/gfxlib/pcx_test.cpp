/*
 * Feeds hand-built picture and palette files to LoadPCXFile, LoadPalette and SavePalette and
 * compares the video window and the DAC with the expected bytes. A picture goes through a header
 * check, then run decoding up to 64000 pixels, and takes its palette from the last 768 bytes of
 * the file. The helpers build one known palette and check it after its reduction to 6 bits.
 * Refused or unopened files must leave both screen and DAC as they were, while files that are
 * merely too short still load, with 255 for what is missing.
 */
#include <algorithm>
#include <ostream>

#include "platform/dos.h"
#include "tests/gfxlib/gfxlib_fixture.h"

namespace {

using gfxtest::Bytes;
using gfxtest::GfxlibTest;
using gfxtest::pcx_file;
using gfxtest::pcx_header;
using pc::machine;

// 256 entries r, g, b = i, 255 - i, i / 2 in 8 bits.
Bytes ramp_palette()
{
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<std::uint8_t>(i));
        palette.push_back(static_cast<std::uint8_t>(255 - i));
        palette.push_back(static_cast<std::uint8_t>(i / 2));
    }
    return palette;
}

// The DAC holds 6 bits per component, so each 8-bit value of ramp_palette loses its two low bits.
// Entry 200 is 200, 55, 100 in the file and 50, 13, 25 here.
void expect_ramp_in_dac()
{
    for (int i = 0; i < 256; ++i) {
        const pc::DacEntry expected{static_cast<std::uint8_t>(i >> 2), static_cast<std::uint8_t>((255 - i) >> 2),
                                    static_cast<std::uint8_t>((i / 2) >> 2)};
        EXPECT_EQ(machine().adapter.dac[i], expected) << "entry " << i;
    }
}

// Cuts the 64 KiB window down to the 320 x 200 visible pixels, so it can be compared with a plain
// list of 64000 values. Tests that care about the bytes beyond the picture must use window
// instead.
Bytes surface(pc::far_ptr start)
{
    Bytes bytes = GfxlibTest::window(start);
    bytes.resize(64000);
    return bytes;
}

TEST_F(GfxlibTest, PictureFillsTheWholeSurfaceAndSetsTheWholePalette)
{
    Bytes codes;
    Bytes pixels;
    for (int i = 0; i < 64000; ++i) {
        // Values stay below 0xC0, so each byte stands for one pixel and none is taken as a run
        // code. The last pixel, (319, 199), gets 518 % 192 = 134.
        const auto value = static_cast<std::uint8_t>((i % 320 + i / 320) % 0xC0);
        codes.push_back(value);
        pixels.push_back(value);
    }
    const std::string file = write_file("full.pcx", pcx_file(codes, ramp_palette()));
    EXPECT_EQ(lib.LoadPCXFile(file.c_str()), 1);
    EXPECT_EQ(surface(pc::video_window), pixels);
    EXPECT_EQ(window(pc::video_window)[64000], 0);  // nothing beyond the picture
    expect_ramp_in_dac();
}

// Picture codes and the pixels they must give. The pixel list has to be shorter than 64000,
// because the test also reads the pixel after it.
struct RunCase {
    Bytes codes;
    Bytes pixels;
};

// GoogleTest finds this overload by argument type and uses it to describe a failing case.
void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << "codes";
    for (std::uint8_t code : c.codes) {
        *out << ' ' << std::hex << int{code};
    }
    *out << std::dec << " -> " << c.pixels.size() << " pixels";
}

class RunCodes : public GfxlibTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunCodes, DecodeToThesePixels)
{
    // The case's codes, then single pixels of colour 1 up to the last pixel.
    Bytes codes = GetParam().codes;
    // Padding makes the picture exactly 64000 pixels long, so decoding ends where the palette
    // begins. After a run of three, 63997 single pixels follow.
    codes.insert(codes.end(), 64000 - GetParam().pixels.size(), 1);
    const std::string file = write_file("runs.pcx", pcx_file(codes, ramp_palette()));
    ASSERT_EQ(lib.LoadPCXFile(file.c_str()), 1);
    const Bytes shown = surface(pc::video_window);
    const std::size_t count = GetParam().pixels.size();
    EXPECT_TRUE(std::equal(shown.begin(), shown.begin() + static_cast<long>(count), GetParam().pixels.begin()));
    // The first padding pixel proves that the codes gave no pixel too many. For 0xC0, 0x09 this is
    // offset 0: a 9 there would mean that the byte after an empty run was drawn.
    EXPECT_EQ(shown[count], 1);
}

// A code with both top bits set is a run, with its length in the low six bits: 0xC3 means 3 and
// 0xFF means 63. Colour 200 is 0xC8 and would itself read as a run code, so it needs a run of one.
INSTANTIATE_TEST_SUITE_P(Codes, RunCodes,
                         ::testing::Values(RunCase{{0xC3, 0x05}, {5, 5, 5}},
                                           RunCase{{0xC0, 0x09}, {}},  // stores nothing, eats the 9
                                           RunCase{{0xFF, 0x07}, Bytes(63, 7)}, RunCase{{0xC1, 0xC8}, {200}},
                                           RunCase{{0x05}, {5}}));

// Two neighbouring header bytes to overwrite, low byte first, and the expected return value of
// LoadPCXFile.
struct HeaderCase {
    int offset;
    std::uint8_t low, high;
    int accepted;
};

void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << "bytes " << c.offset << ", " << c.offset + 1 << " = " << int{c.low} << ", " << int{c.high};
}

class Headers : public GfxlibTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(Headers, AcceptOnlyA320By200PictureWithEightBitsAndMaker10)
{
    Bytes header = pcx_header();
    // Both bytes are written even where the field is a single byte. The second then repeats what
    // the header held, such as version 5 at offset 1 or 0 at offset 4, so one field changes per
    // case.
    header[GetParam().offset] = GetParam().low;
    header[GetParam().offset + 1] = GetParam().high;
    const std::string file = write_file("header.pcx", pcx_file(Bytes(64000, 3), ramp_palette(), header));
    // Colour 77 differs from the picture's 3, so a refused file that drew even one pixel would
    // show.
    lib.ClearScreen(77);
    const Bytes screen_before = window(pc::video_window);
    const pc::Palette dac_before = machine().adapter.dac;

    EXPECT_EQ(lib.LoadPCXFile(file.c_str()), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_EQ(screen(319, 199), 3);
        expect_ramp_in_dac();
    } else {
        EXPECT_EQ(window(pc::video_window), screen_before);
        EXPECT_EQ(machine().adapter.dac, dac_before);
    }
}

// The size is judged by horizontalres and verticalres. The window fields may hold other values,
// and the picture still fills the whole surface.
INSTANTIATE_TEST_SUITE_P(Fields, Headers,
                         ::testing::Values(HeaderCase{12, 640 & 0xFF, 640 >> 8, 0},  // horizontalres 640
                                           HeaderCase{14, 480 & 0xFF, 480 >> 8, 0},  // verticalres 480
                                           HeaderCase{3, 1, 0, 0},                   // bitstopixel 1
                                           HeaderCase{0, 5, 5, 0},                   // manu 5
                                           HeaderCase{4, 20, 0, 1},                  // window x 20
                                           HeaderCase{8, 99, 0, 1},                  // window w 99
                                           HeaderCase{10, 49, 0, 1}));               // window h 49

TEST_F(GfxlibTest, PaletteComponentsLoseTheirTwoLowBits)
{
    Bytes palette(768, 0);
    palette[0] = 255, palette[1] = 128, palette[2] = 3;
    const std::string file = write_file("three.pal", palette);
    ASSERT_EQ(lib.LoadPalette(file.c_str()), 1);
    // 255, 128 and 3 divided by four and rounded down are 63, 32 and 0.
    EXPECT_EQ(machine().adapter.dac[0], (pc::DacEntry{63, 32, 0}));
}

TEST_F(GfxlibTest, SavedPaletteIs768BytesTimesFourAndLoadsBackExactly)
{
    // SetPaletteColor takes 6-bit values and the file holds them times four: 63 becomes 252 and 1
    // becomes 4. Entry 9 starts at byte 9 * 3 = 27.
    lib.SetPaletteColor(9, ColorStruct{63, 1, 0});
    ASSERT_EQ(lib.SavePalette(path("saved.pal").c_str()), 1);
    const Bytes file = read_file("saved.pal");
    ASSERT_EQ(file.size(), 768u);
    EXPECT_EQ(file[27], 252);
    EXPECT_EQ(file[28], 4);
    EXPECT_EQ(file[29], 0);

    const pc::Palette saved = machine().adapter.dac;
    // Overwrites the whole DAC, so that the comparison below fails unless LoadPalette really
    // restores the entries.
    for (int i = 0; i < 256; ++i) {
        lib.SetPaletteColor(i, ColorStruct{1, 2, 3});
    }
    ASSERT_EQ(lib.LoadPalette(path("saved.pal").c_str()), 1);
    EXPECT_EQ(machine().adapter.dac, saved);
}

TEST_F(GfxlibTest, LoadPaletteTakesAPicturesPaletteWithoutDrawing)
{
    const std::string file = write_file("picture.pcx", pcx_file(Bytes(64000, 3), ramp_palette()));
    const Bytes before = window(pc::video_window);
    // The same call serves bare palette files and pictures, since it reads the last 768 bytes in
    // both cases.
    ASSERT_EQ(lib.LoadPalette(file.c_str()), 1);
    EXPECT_EQ(window(pc::video_window), before);
    expect_ramp_in_dac();
}

TEST_F(GfxlibTest, FilesThatCannotBeOpenedChangeNothing)
{
    lib.ClearScreen(77);
    const Bytes screen_before = window(pc::video_window);
    const pc::Palette dac_before = machine().adapter.dac;
    EXPECT_EQ(lib.LoadPCXFile(path("missing.pcx").c_str()), 0);
    EXPECT_EQ(lib.LoadPalette(path("missing.pal").c_str()), 0);
    EXPECT_EQ(lib.SavePalette(path("no-such-directory/saved.pal").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path("no-such-directory")));
    EXPECT_EQ(window(pc::video_window), screen_before);
    EXPECT_EQ(machine().adapter.dac, dac_before);
}

// Bad files: every missing byte reads as 255, and nothing lands beyond the
// surface.

TEST_F(GfxlibTest, TruncatedPictureDecodesItsMissingPartAs255s)
{
    // Long enough for the palette seek: the last 768 bytes are pixels of 0x10.
    const std::string file = write_file("cut.pcx", pcx_file(Bytes(1000, 0x10), {}));
    ASSERT_EQ(lib.LoadPCXFile(file.c_str()), 1);
    const Bytes shown = surface(pc::video_window);
    EXPECT_EQ(std::count(shown.begin(), shown.begin() + 1000, 0x10), 1000);
    EXPECT_EQ(std::count(shown.begin() + 1000, shown.end(), 255), 64000 - 1000);
    EXPECT_EQ(window(pc::video_window)[64000], 0);
    // The file is 1128 bytes long, so the palette is read from byte 360 on, among the pixels: 0x10
    // >> 2 = 4.
    EXPECT_EQ(machine().adapter.dac[255], (pc::DacEntry{4, 4, 4}));
}

TEST_F(GfxlibTest, PictureShorterThanAPaletteTakesItsPaletteFromTheEndOfFile)
{
    // The seek before the start fails; reading goes on at the end: all 255.
    const std::string file = write_file("tiny.pcx", pcx_file({0xC3, 0x05}, {}));
    // The file has 130 bytes, fewer than the 768 of a palette, and is still accepted because its
    // header is complete.
    ASSERT_EQ(lib.LoadPCXFile(file.c_str()), 1);
    const Bytes shown = surface(pc::video_window);
    EXPECT_EQ(shown[2], 5);
    EXPECT_EQ(std::count(shown.begin() + 3, shown.end(), 255), 64000 - 3);
    for (const pc::DacEntry& entry : machine().adapter.dac) {
        EXPECT_EQ(entry, (pc::DacEntry{63, 63, 63}));
    }
}

TEST_F(GfxlibTest, RunPastTheLastPixelStopsThere)
{
    Bytes codes(63999, 1);
    codes.push_back(0xFF);  // 63 pixels of 9 wanted, room for one
    codes.push_back(9);
    const std::string file = write_file("over.pcx", pcx_file(codes, ramp_palette()));

    ASSERT_EQ(lib.LoadPCXFile(file.c_str()), 1);
    const Bytes shown = window(pc::video_window);
    EXPECT_EQ(shown[63999], 9);
    EXPECT_EQ(std::count(shown.begin() + 64000, shown.end(), 0), 0x10000 - 64000);
    expect_ramp_in_dac();

    // Repeats the load on a heap page, where an overrun could reach another block; the 16 bytes of
    // 0xAA are there to reveal it.
    ASSERT_EQ(lib.SetUpPage(), 1);
    const pc::far_ptr next_block = dos::farmalloc(16);
    dos::_fmemset(next_block, 0xAA, 16);
    ASSERT_EQ(lib.LoadPCXFile(file.c_str()), 1);
    const Bytes page = window(lib.vram);
    EXPECT_EQ(page[63999], 9);
    EXPECT_EQ(std::count(page.begin() + 64000, page.end(), 0), 0x10000 - 64000);
    EXPECT_EQ(next_block[0], 0xAA);
    EXPECT_EQ(next_block[15], 0xAA);
    dos::farfree(next_block);
    lib.ClosePage();
}

TEST_F(GfxlibTest, ShortPaletteFileIsReadFromItsStartAndFilledWith255s)
{
    const std::string file = write_file("short.pal", {255, 128, 3, 64});
    ASSERT_EQ(lib.LoadPalette(file.c_str()), 1);
    EXPECT_EQ(machine().adapter.dac[0], (pc::DacEntry{63, 32, 0}));
    // The fourth byte, 64, becomes a red of 16. Green and blue are past the end of the file and
    // read as 255, hence 63.
    EXPECT_EQ(machine().adapter.dac[1], (pc::DacEntry{16, 63, 63}));
    EXPECT_EQ(machine().adapter.dac[255], (pc::DacEntry{63, 63, 63}));
}

TEST_F(GfxlibTest, EmptyFileIsNoPictureAndAnAllWhitePalette)
{
    const std::string file = write_file("empty", {});
    lib.ClearScreen(77);
    const Bytes screen_before = window(pc::video_window);
    const pc::Palette dac_before = machine().adapter.dac;
    EXPECT_EQ(lib.LoadPCXFile(file.c_str()), 0);  // a header of 255s
    EXPECT_EQ(window(pc::video_window), screen_before);
    EXPECT_EQ(machine().adapter.dac, dac_before);

    // LoadPalette has no header to check, so the empty file that was refused as a picture counts
    // as a palette of 255s.
    EXPECT_EQ(lib.LoadPalette(file.c_str()), 1);
    EXPECT_EQ(machine().adapter.dac[0], (pc::DacEntry{63, 63, 63}));
    EXPECT_EQ(machine().adapter.dac[255], (pc::DacEntry{63, 63, 63}));
}

}  // namespace
