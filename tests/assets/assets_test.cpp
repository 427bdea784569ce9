// quadrovex-assets as a programmer uses it: pictures made into PCX, palette
// and sprite files that the graphics library loads and draws exactly,
// pictures written by ImageMagick and netpbm taken as their own tools decode
// them, the files turned back into PNG, and refusals that name the file and
// write nothing.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "gfxlib/mode13h.h"
#include "platform/adapter.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tests/support/read_png.h"
#include "tests/support/test_host.h"

namespace {

namespace fs = std::filesystem;

// Runs the asset tool through the shell in a scratch folder, then judges its files by what the
// graphics library makes of them on the virtual PC. The usual path is a generated picture written
// as PNG, a tool run, a load through Mode13hLib, and a comparison of video memory looked up in the
// DAC with the expected colours. The fixture's folder and host are shared by these steps, and
// SetUp must power the machine on before the library is used. The refusal tests look at the exit
// status, the message and the files left behind instead.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// A colour the DAC shows exactly: each component v x 4 + v / 16.
std::uint8_t level(int v)
{
    // The mask wraps larger values: picture() passes colour / 3, which reaches 66 and becomes 2.
    // Since 63 gives 63 x 4 + 3 = 255, the levels run over the whole 8-bit range.
    return host::dac_to_8bit(static_cast<std::uint8_t>(v & 63));
}

// pixels must hold width x height entries, row by row from the top. A failed write ends only this
// helper; the calling test carries on with the failure recorded.
void write_png(const fs::path& path, int width, int height, const std::vector<Rgba>& pixels)
{
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(width);
    description.height = static_cast<png_uint_32>(height);
    description.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that the rows follow each other without padding.
    ASSERT_TRUE(png_image_write_to_file(&description, path.c_str(), 0, pixels.data(), 0, nullptr))
        << description.message;
}

// 200 colours of the DAC's levels, in bands and blocks.
std::vector<Rgba> picture(int width, int height)
{
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A full row of 320 pixels has 40 blocks of 8, and each band of 10 rows starts 40
            // colours further on, so five bands use up all 200 before they repeat: (8, 10) gives
            // colour 1 + 40 = 41.
            const int colour = (x / 8 + (y / 10) * 40) % 200;
            // Red repeats after 64 colours and blue after 50, so no two of the 200 agree in both.
            // The picture thus fits a palette of 256 without any loss, which the exact comparisons
            // rely on.
            pixels.push_back({level(colour % 64), level(colour / 3), level(63 - colour % 50), 255});
        }
    }
    return pixels;
}

// A status of -1 means that the shell did not exit normally; no real exit status, 0 to 255, can
// equal it.
struct Result {
    int status = -1;
    std::string err;
};

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run side by side out of each
        // other's files.
        folder = fs::temp_directory_path() / ("quadrovex-assets-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // A parameterised test has a slash in its name, as in NameTheFileAndWriteNothing/Missing,
        // so the path can be two levels deep and the parent has to be made as well.
        fs::create_directories(folder);
        test::power_on(host);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path at(const std::string& name) const { return folder / name; }

    // Runs a shell command in the folder; its standard error kept.
    Result shell(const std::string& command) const
    {
        // The redirection belongs to the last command of the line: in a pipeline only the last
        // stage's errors reach err.txt, and the status is that stage's too. Each call writes
        // err.txt anew.
        const std::string line = "cd '" + folder.string() + "' && " + command + " 2> err.txt";
        const int raw = std::system(line.c_str());
        std::ifstream in(at("err.txt"));
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
    }

    Result assets(const std::string& arguments) const { return shell(std::string(ASSETS_TOOL) + " " + arguments); }

    // What the screen shows at (x, y), through the DAC, as 8-bit colours.
    static Rgba shown_at(int x, int y)
    {
        // The last pixel, (319, 199), has offset 63999, which fits the 16 bits. The DAC is read at
        // the moment of the call, so the picture's palette must still be loaded.
        const pc::DacEntry entry = pc::machine().adapter.dac[pc::video_window[static_cast<std::uint16_t>(y * 320 + x)]];
        return {host::dac_to_8bit(entry.red), host::dac_to_8bit(entry.green), host::dac_to_8bit(entry.blue), 255};
    }

    // The library loads path and the screen shows exactly image.
    void expect_loaded_as(const fs::path& path, const host::Image& image) const
    {
        // Colours are compared, not palette indexes, so the tool may number its palette entries in
        // whatever order it likes.
        Mode13hLib lib;
        lib.SetMode13h();
        ASSERT_EQ(lib.LoadPCXFile(path.c_str()), 1) << "LoadPCXFile refuses " << path;
        // The size is checked before the loop, because the indexing of image.rgb below takes 320 x
        // 200 pixels for granted.
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 200);
        int wrong = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const Rgba shown = shown_at(x, y);
                const std::uint8_t* want = &image.rgb[3 * (y * 320 + x)];
                // Each differing pixel adds one, however many of its components differ, and the
                // total is reported once instead of in up to 64000 separate failures.
                wrong += shown.r != want[0] || shown.g != want[1] || shown.b != want[2];
            }
        }
        EXPECT_EQ(wrong, 0) << path << ": pixels the library shows otherwise than the picture";
    }

    // Alpha is dropped, since the image holds three bytes per pixel.
    static host::Image rgb_of(int width, int height, const std::vector<Rgba>& pixels)
    {
        host::Image image{width, height, {}};
        for (const Rgba& p : pixels) {
            image.rgb.insert(image.rgb.end(), {p.r, p.g, p.b});
        }
        return image;
    }

    test::TestHost host;
    fs::path folder;
};

TEST_F(AssetsTest, APictureOfTheDacsColoursGoesToPcxAndBackExactly)
{
    const std::vector<Rgba> pixels = picture(320, 200);
    write_png(at("in.png"), 320, 200, pixels);
    ASSERT_EQ(assets("pcx in.png out.pcx").status, 0);
    expect_loaded_as(at("out.pcx"), rgb_of(320, 200, pixels));
    const Result back = assets("png out.pcx back.png");
    ASSERT_EQ(back.status, 0) << back.err;
    const host::Image again = test::read_png(at("back.png"));
    EXPECT_TRUE(again.rgb == rgb_of(320, 200, pixels).rgb) << "PNG -> PCX -> PNG changed the picture";
}

TEST_F(AssetsTest, ASmallerPictureIsPutAtTheTopLeftOnBlack)
{
    const std::vector<Rgba> pixels = picture(100, 50);
    write_png(at("small.png"), 100, 50, pixels);
    // The picture and its black border together need far fewer than 256 colours, so dithering has
    // no error to spread and the result must still be exact.
    ASSERT_EQ(assets("pcx small.png small.pcx --dither").status, 0);
    std::vector<Rgba> screen(320 * 200, Rgba{0, 0, 0, 255});
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            screen[y * 320 + x] = pixels[y * 100 + x];
        }
    }
    expect_loaded_as(at("small.pcx"), rgb_of(320, 200, screen));
}

// Each of ImageMagick's and netpbm's files, made into a PCX, shows what
// their own tools decode: the same picture from every format.
TEST_F(AssetsTest, PicturesOfOtherToolsShowAsTheyDecodeThem)
{
    write_png(at("in.png"), 320, 200, picture(320, 200));
    struct Made {
        const char* file;
        const char* make;    // from in.png
        const char* decode;  // the file to a PNG, by its own tools
    };
    const Made made[] = {
        {"im.gif", "convert in.png im.gif", "convert im.gif im.gif.png"},
        {"im.bmp", "convert in.png im.bmp", "convert im.bmp im.bmp.png"},
        {"im.pcx", "convert in.png im.pcx", "convert im.pcx im.pcx.png"},
        {"im.tga", "convert in.png im.tga", "convert im.tga im.tga.png"},
        {"np.ppm", "pngtopnm in.png > np.ppm", "pnmtopng np.ppm > np.ppm.png"},
        {"np.pcx", "pngtopnm in.png | ppmtopcx -8bit > np.pcx", "pcxtoppm np.pcx | pnmtopng > np.pcx.png"},
        {"np.bmp", "pngtopnm in.png | ppmtobmp > np.bmp", "bmptoppm np.bmp | pnmtopng > np.bmp.png"},
    };
    for (const Made& m : made) {
        // The order matters: decode reads the file that make has just written.
        ASSERT_EQ(shell(m.make).status, 0) << m.make;
        ASSERT_EQ(shell(m.decode).status, 0) << m.decode;
        // The suffix keeps the output apart from inputs that are PCX files themselves: im.pcx
        // becomes im.pcx.out.pcx.
        const std::string pcx = std::string(m.file) + ".out.pcx";
        const Result made_pcx = assets(std::string("pcx ") + m.file + " " + pcx);
        ASSERT_EQ(made_pcx.status, 0) << m.file << ": " << made_pcx.err;
        expect_loaded_as(at(pcx), test::read_png(at(std::string(m.file) + ".png")));
    }
}

TEST_F(AssetsTest, PicturesShareAPaletteFile)
{
    write_png(at("one.png"), 320, 200, picture(320, 200));
    std::vector<Rgba> other = picture(320, 200);
    for (Rgba& p : other) {
        // The braces build a whole new colour before it is assigned, so the old components are all
        // read before one is overwritten.
        p = {p.b, p.r, p.g, 255};  // other colours
    }
    write_png(at("two.png"), 320, 200, other);
    ASSERT_EQ(assets("pcx one.png one.pcx").status, 0);
    ASSERT_EQ(assets("palette one.pcx shared.pal").status, 0);
    ASSERT_EQ(assets("pcx two.png two.pcx --palette shared.pal").status, 0);

    // As SavePalette writes it: the DAC's values times 4, which LoadPalette
    // takes back to the DAC LoadPCXFile set.
    std::ifstream in(at("shared.pal"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // 256 entries of three bytes; the loop below indexes up to byte 767, so another size has to
    // end the test here.
    ASSERT_EQ(bytes.size(), 768u);
    Mode13hLib lib;
    lib.SetMode13h();
    ASSERT_EQ(lib.LoadPCXFile(at("one.pcx").c_str()), 1);
    // A copy, because the loads further down replace the adapter's DAC.
    const pc::Palette one = pc::machine().adapter.dac;
    for (int i = 0; i < 256; ++i) {
        // The file holds plain multiples of 4: a component of 63 is stored as 252, although the
        // screen shows it as 255.
        EXPECT_EQ(bytes[3 * i], one[i].red * 4) << "entry " << i;
        EXPECT_EQ(bytes[3 * i + 1], one[i].green * 4) << "entry " << i;
        EXPECT_EQ(bytes[3 * i + 2], one[i].blue * 4) << "entry " << i;
    }
    ASSERT_EQ(lib.LoadPCXFile(at("two.pcx").c_str()), 1);
    EXPECT_TRUE(pc::machine().adapter.dac == one) << "two.pcx does not carry the shared palette";
    ASSERT_EQ(lib.LoadPalette(at("shared.pal").c_str()), 1);
    EXPECT_TRUE(pc::machine().adapter.dac == one) << "LoadPalette of the palette file gives another DAC";
}

// A sprite in the palette SetMode13h loads, drawn over a background: its
// transparent pixels (alpha, or the colour --transparent names) leave the
// background, every other pixel shows its colour.
TEST_F(AssetsTest, ASpriteDrawsAsItsPicture)
{
    const pc::Palette palette = pc::default_palette_mode13h();
    auto colour = [&](int index) {
        const pc::DacEntry e = palette[index];
        return Rgba{host::dac_to_8bit(e.red), host::dac_to_8bit(e.green), host::dac_to_8bit(e.blue), 255};
    };
    constexpr int width = 24, height = 10;
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // x + y is at most 23 + 9 = 32, so the sprite uses indexes 32 to 64 and never the
            // background's 7.
            Rgba p = colour(32 + (x + y) % 200);
            // At (0, 0) both conditions hold and alpha is tested first, so that pixel is
            // transparent by its alpha.
            if (x == y) {
                p.a = 0;  // transparent by alpha
            } else if (x == 0) {
                // The same colour as #010203 below. The DAC shows no component as 1, so no opaque
                // palette colour can be mistaken for it.
                p = {1, 2, 3, 255};  // the --transparent colour
            }
            pixels.push_back(p);
        }
    }
    write_png(at("ball.png"), width, height, pixels);
    // Without the quotes the shell would take # as the start of a comment and drop the rest of the
    // line, the redirections included.
    const Result made = assets("sprite ball.png ball.spr --transparent '#010203' > size.txt");
    ASSERT_EQ(made.status, 0) << made.err;
    std::ifstream size(at("size.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(size), {}), "ball.spr: 24 x 10\n");

    Mode13hLib lib;
    lib.SetMode13h();
    lib.ClearScreen(7);
    const Sprite sprite = lib.ReadSpriteFromDisk(at("ball.spr").c_str());
    ASSERT_FALSE(sprite.is_null());
    lib.DrawSprite(5, 3, width, height, sprite);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The sprite is drawn at (5, 3), so its pixel (x, y) lies at (x + 5, y + 3) on the
            // screen. Here the index itself is compared, not just the colour it shows.
            const std::uint8_t drawn = pc::video_window[static_cast<std::uint16_t>((y + 3) * 320 + x + 5)];
            if (x == y || x == 0) {
                EXPECT_EQ(drawn, 7) << "(" << x << ", " << y << ") is not transparent";
            } else {
                EXPECT_EQ(drawn, 32 + (x + y) % 200) << "(" << x << ", " << y << ")";
            }
        }
    }
    // The block that ReadSpriteFromDisk returned is released by the caller.
    dos::farfree(sprite);

    // And back: the opaque pixels in their colours.
    ASSERT_EQ(assets("png ball.spr ball-back.png --width 24").status, 0);
    const host::Image back = test::read_png(at("ball-back.png"));
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    for (int i = 0; i < width * height; ++i) {
        // i % width is x and i / width is y, so this passes over the transparent pixels: i = 25 is
        // (1, 1), on the diagonal.
        if (i % width != i / width && i % width != 0) {
            EXPECT_EQ(back.rgb[3 * i], pixels[i].r) << "pixel " << i;
        }
    }
}

struct Refusal {
    const char* name;
    const char* make;       // the input, made in the folder
    const char* arguments;  // the tool's, writing out.*
    const char* reason;     // after "quadrovex-assets: "
};

// GoogleTest finds this overload by the argument's type and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// Joins the fixture's folder and helpers with a parameter, so each refusal runs in a fresh folder.
class AssetsRefusals : public AssetsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(AssetsRefusals, NameTheFileAndWriteNothing)
{
    const Refusal& refusal = GetParam();
    ASSERT_EQ(shell(refusal.make).status, 0) << refusal.make;
    const Result result = assets(refusal.arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    // rfind with position 0 can match only at the start, so this is a prefix test; text after the
    // expected reason, such as the system's own error message, is left open.
    EXPECT_EQ(result.err.rfind(std::string("quadrovex-assets: ") + refusal.reason, 0), 0u) << result.err;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The stem leaves the extension off, so out.pcx, out.spr and out.png are all caught.
        EXPECT_NE(entry.path().stem(), "out") << refusal.arguments << " wrote " << entry.path();
    }
}

// The sizes sit beyond the limits: 321 is one column too wide, and 5 bytes leave one over in rows
// of 2. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AssetsRefusals,
    ::testing::Values(Refusal{"Missing", "true", "pcx missing.png out.pcx", "missing.png: No such file or directory"},
                      Refusal{"NoPicture", "echo hello > notes.txt", "pcx notes.txt out.pcx",
                              "notes.txt: not a picture the image library reads"},
                      Refusal{"LargerThanTheScreen", "convert -size 321x200 xc:red wide.png", "pcx wide.png out.pcx",
                              "wide.png: 321 x 200 pixels, larger than the screen's 320 x 200"},
                      Refusal{"SpriteTooLarge", "convert -size 200x200 xc:red big.png", "sprite big.png out.spr",
                              "big.png: 200 x 200 pixels are 40000 bytes, more than a sprite's 32767"},
                      Refusal{"SpriteOfNoWholeRows", "printf 'abcde' > odd.spr", "png odd.spr out.png --width 2",
                              "odd.spr: 5 bytes are no whole rows of 2"},
                      Refusal{"PcxTheLibraryRefuses", "convert -size 320x200 xc:red -colors 256 zero.pcx",
                              "png zero.pcx out.png",
                              "zero.pcx: its resolution fields say 0 x 0, where LoadPCXFile wants 320 x 200"},
                      Refusal{"OutputInAMissingFolder", "convert -size 8x8 xc:red red.png", "pcx red.png no/out.pcx",
                              "cannot write no/out.pcx: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetsTest, HelpNamesEveryCommand)
{
    const Result help = assets("--help > help.txt");
    EXPECT_EQ(help.status, 0);
    std::ifstream in(at("help.txt"));
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    for (const char* command : {"pcx", "palette", "sprite", "png"}) {
        // The spaces around the name make it match as a separate, indented word, not as part of a
        // file name such as out.pcx.
        EXPECT_NE(text.find(std::string("  ") + command + " "), std::string::npos) << command << " is not in --help";
    }
    // A command without its arguments ends with 2, apart from the 1 that a refused file gives.
    EXPECT_EQ(assets("pcx").status, 2);
}

}  // namespace
