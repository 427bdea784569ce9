// The picture viewer on the virtual PC, with the example pictures copied into
// the current folder: what it shows after each fade, how the keys page,
// and the line it shows for a file it cannot show.
#include "examples/show/show.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gfxlib/mode13h.h"
#include "platform/dos.h"
#include "tests/examples/examples_fixture.h"

namespace {

using examples_test::Bytes;
using examples_test::ExampleTest;
using examples_test::Outcome;
using examples_test::padded;
using examples_test::text_row;

// 420 ms, the length of one fade. Changing from one picture to another takes two, 840 ms, so keys
// a second apart each find the viewer at rest.
constexpr std::uint64_t fade_ms = 21 * 20;

class ShowTest : public ExampleTest {
protected:
    // The files are copied under bare names into the test's folder, since the viewer is called
    // with bare names and shows them in its messages.
    void SetUp() override
    {
        ExampleTest::SetUp();
        for (const char* name : {"sunset", "checks", "rings", "letters"}) {
            std::filesystem::copy_file(examples_test::pictures / (std::string(name) + ".pcx"),
                                       folder / (std::string(name) + ".pcx"));
        }
        std::filesystem::copy_file(examples_test::cut_short, folder / "cut-short.pcx");
    }

    // Puts the program name in front as argument 0. The list is taken by value, so the shared list
    // four is not changed, and an empty list gives a call with no pictures.
    static Outcome show(std::vector<std::string> files)
    {
        files.insert(files.begin(), "show");
        return examples_test::run(show::run_program, files);
    }

    // The screen and the DAC are exactly the picture's, in mode 13h.
    static void expect_showing(const std::string& name)
    {
        // Reads the machine as the run left it. All three checks matter: a picture still partly
        // faded has the right pixels but the wrong DAC.
        const examples_test::Drawn picture = examples_test::drawn_picture(name);
        EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::graphics_320x200) << name;
        EXPECT_TRUE(examples_test::screen() == picture.pixels) << "the screen is not " << name;
        EXPECT_TRUE(examples_test::dac() == picture.dac) << "the DAC is not " << name << "'s palette";
    }
};

// The paging cases count on this order: right from sunset is checks, left from sunset wraps to
// letters.
const std::vector<std::string> four = {"sunset.pcx", "checks.pcx", "rings.pcx", "letters.pcx"};

TEST_F(ShowTest, FadesTheFirstPictureInThenWaitsForAKey)
{
    const examples_test::Drawn sunset = examples_test::drawn_picture("sunset");
    std::vector<pc::Palette> dac_at_wait;
    // Keeps a copy of the DAC each time the program begins to wait, which makes every fade step
    // visible after the run.
    host.at_wait = [&dac_at_wait] { dac_at_wait.push_back(examples_test::dac()); };

    const Outcome result = show(four);

    EXPECT_TRUE(result.stopped);  // in getch, with no key to come
    // The clock stands at the end of the fade: a getch with no key to come stops the run without
    // adding time.
    EXPECT_EQ(pc::machine().now_us, fade_ms * 1000);
    expect_showing("sunset");
    // 21 steps of 20 ms, each a 21st of the way up from black; then getch.
    ASSERT_EQ(dac_at_wait.size(), 22u);
    // The DAC is set before each wait, so element step - 1 holds that step. Division rounds down:
    // a full level of 26 is 260 / 21 = 12 at step 10, and step 21 gives the full 26. Multiplying
    // first matters, since step / 21 alone would be 0 until the last step.
    for (int step = 1; step <= 21; ++step) {
        for (int entry = 0; entry < 256; ++entry) {
            const pc::DacEntry full = sunset.dac[entry];
            const pc::DacEntry expected{static_cast<std::uint8_t>(full.red * step / 21),
                                        static_cast<std::uint8_t>(full.green * step / 21),
                                        static_cast<std::uint8_t>(full.blue * step / 21)};
            ASSERT_EQ(dac_at_wait[step - 1][entry], expected) << "step " << step << ", entry " << entry;
        }
    }
}

// One row of the paging table; each inner vector holds the raw keyboard bytes of one key, pressed
// and released.
struct PagingCase {
    const char* name;
    std::vector<std::vector<std::uint8_t>> keys;  // one a second from 1 s on
    const char* shown;
};

void PrintTo(const PagingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShowPaging : public ShowTest, public ::testing::WithParamInterface<PagingCase> {};

// The bytes of a key in the grey block: the E0 prefix comes before both the press and the release,
// and the release has the top bit set. Code 0x48 gives E0 48 E0 C8.
std::vector<std::uint8_t> grey(std::uint8_t code)
{
    return {0xE0, code, 0xE0, static_cast<std::uint8_t>(code | 0x80)};
}

// The same without the prefix. The keypad shares its codes with the grey keys, so plain(key_right)
// is the keypad's right arrow.
std::vector<std::uint8_t> plain(std::uint8_t code)
{
    return {code, static_cast<std::uint8_t>(code | 0x80)};
}

TEST_P(ShowPaging, ShowsThePictureTheKeysLeadTo)
{
    // The first key comes at 1000 ms, after the opening fade ends at 420. A change begun then is
    // over at 1840, before the next key at 2000. schedule takes microseconds, hence the factor of
    // 1000.
    std::uint64_t at_ms = 1000;
    for (const auto& bytes : GetParam().keys) {
        host.schedule(at_ms * 1000, bytes);
        at_ms += 1000;
    }
    // The run stops once the keys are used up and the viewer waits again, so the last picture has
    // finished fading in.
    const Outcome result = show(four);
    EXPECT_TRUE(result.stopped);
    expect_showing(GetParam().shown);
}

using namespace examples_test;

// Covers both arrow blocks, the wrap at either end and keys that must be ignored. The case names
// become the test names, so they have to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShowPaging,
    ::testing::Values(PagingCase{"Right", {grey(key_right)}, "checks"},
                      PagingCase{"RightRight", {grey(key_right), grey(key_right)}, "rings"},
                      PagingCase{"RightLeft", {grey(key_right), grey(key_left)}, "sunset"},
                      PagingCase{"LeftWrapsToTheLast", {grey(key_left)}, "letters"},
                      PagingCase{"RightFromTheLastWraps", {grey(key_left), grey(key_right)}, "sunset"},
                      PagingCase{"KeypadRight", {plain(key_right)}, "checks"},
                      PagingCase{"PageDown", {grey(key_page_down)}, "checks"},
                      PagingCase{"PageUp", {grey(key_page_up)}, "letters"},
                      PagingCase{"Space", {plain(key_space)}, "checks"},
                      PagingCase{"Backspace", {plain(key_backspace)}, "letters"},
                      PagingCase{"OtherKeysChangeNothing", {plain(key_x), plain(key_enter), grey(0x48)}, "sunset"}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuitCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShowQuitting : public ShowTest, public ::testing::WithParamInterface<QuitCase> {};

// The clock checks that quitting costs exactly one fade: a key at 1000 ms ends the run at 1420.
// Unlike the paging tests, the program must return by itself, so stopped is false.
TEST_P(ShowQuitting, FadesOutAndLeavesInTextMode)
{
    host.schedule(1'000'000, GetParam().bytes);
    const Outcome result = show(four);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(pc::machine().now_us, (1000 + fade_ms) * 1000);
    EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::text_80x25);
}

// ShiftQ is written out because the keys overlap: shift down, q down, q up (0x90), shift up
// (0xAA). The viewer therefore gets a capital Q.
INSTANTIATE_TEST_SUITE_P(Keys, ShowQuitting,
                         ::testing::Values(QuitCase{"Escape", plain(key_escape)}, QuitCase{"q", plain(key_q)},
                                           QuitCase{"ShiftQ", {key_left_shift, key_q, 0x90, 0xAA}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With empty bytes nothing is written, so the name refers either to a file SetUp copied, such as
// cut-short.pcx, or to none at all.
struct BadFile {
    const char* file;
    Bytes bytes;  // written to the file unless it is a picture of the tree or meant missing
    const char* reason;
};

void PrintTo(const BadFile& c, std::ostream* out)
{
    *out << c.file;
}

// Reads from the pictures folder and not from the test's copy, because the table of cases is built
// before any SetUp has run.
Bytes sunset_bytes()
{
    return examples_test::read_file(examples_test::pictures / "sunset.pcx");
}

// Works on its own copy, so calls can be nested to change several fields. The offset isn't checked
// and must lie inside the bytes.
Bytes with(Bytes bytes, std::size_t offset, std::uint8_t value)
{
    bytes[offset] = value;
    return bytes;
}

// A 16-bit field of the header, little-endian.
Bytes with16(Bytes bytes, std::size_t offset, std::uint16_t value)
{
    // The low byte goes first: 399 is 0x018F, stored as 8F at offset and 01 at offset + 1.
    return with(with(std::move(bytes), offset, value & 0xFF), offset + 1, value >> 8);
}

// Keeps the leading count bytes. A count above the size would add zeros instead of cutting.
Bytes first(Bytes bytes, std::size_t count)
{
    bytes.resize(count);
    return bytes;
}

class ShowBadFiles : public ShowTest, public ::testing::WithParamInterface<BadFile> {};

// The bad file stands between two good ones, so the test sees the viewer reach it from a picture
// and leave it for the next. The first run has no key after the message and stops there, with the
// text still on the screen.
TEST_P(ShowBadFiles, AreNamedWithTheReasonAndTheViewerGoesOn)
{
    const BadFile& bad = GetParam();
    // The bare name puts the file in the current folder, where the viewer will look for it.
    if (!bad.bytes.empty()) {
        examples_test::write_file(bad.file, bad.bytes);
    }
    const std::vector<std::string> files = {"sunset.pcx", bad.file, "checks.pcx"};
    host.tap_grey(1000, key_right);

    Outcome result = show(files);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(pc::machine().adapter.mode, pc::VideoMode::text_80x25);
    EXPECT_EQ(text_row(0), padded(std::string("show: ") + bad.file + ": " + bad.reason));
    EXPECT_EQ(text_row(1), padded("Press a key to go on, Esc to quit."));
    EXPECT_EQ(text_row(2), padded(""));
    // The columns follow from the text: "show: " is six characters, so the file name starts at 6,
    // and "Press a key to go on, " is 22, so "Esc" starts at 22. Attributes 12 and 15 are light
    // red and white on black.
    EXPECT_EQ(examples_test::text_attribute(0, 0), 12);   // "show:"
    EXPECT_EQ(examples_test::text_attribute(0, 6), 15);   // the file
    EXPECT_EQ(examples_test::text_attribute(1, 22), 15);  // "Esc"

    // Any key goes on to the next file.
    power_on_again();
    host.tap_grey(1000, key_right);
    host.tap(2000, key_enter);
    result = show(files);
    EXPECT_TRUE(result.stopped);
    expect_showing("checks");
}

// Sizes come from the window's corners, both inclusive: a right edge of 318 gives 318 - 0 + 1 =
// 319, and a left edge of 10 gives 319 - 10 + 1 = 310. In vga640 and moved the line length stays
// 320, so the size has to be reported ahead of it. Cutting 768 bytes takes off the whole palette,
// and 60 bytes end inside the 128-byte header.
INSTANTIATE_TEST_SUITE_P(
    Files, ShowBadFiles,
    ::testing::Values(
        BadFile{"missing.pcx", {}, "cannot be opened"}, BadFile{"cut-short.pcx", {}, "cut short inside the picture"},
        BadFile{"no-palette.pcx", first(sunset_bytes(), sunset_bytes().size() - 768), "cut short before its palette"},
        BadFile{"header.pcx", first(sunset_bytes(), 60), "cut short inside its header"},
        BadFile{"notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a PCX picture"},
        // As a common converter writes them: the resolution fields 0 (no
        // dots per inch given), or the window of another size.
        BadFile{"no-dpi.pcx", with16(with16(sunset_bytes(), 12, 0), 14, 0),
                "its resolution fields say 0 x 0, not 320 x 200"},
        BadFile{"dpi.pcx", with16(with16(sunset_bytes(), 12, 72), 14, 72),
                "its resolution fields say 72 x 72, not 320 x 200"},
        BadFile{"narrow.pcx", with16(with16(sunset_bytes(), 8, 318), 66, 319), "319 x 200 pixels, not 320 x 200"},
        BadFile{"vga640.pcx", with16(with16(sunset_bytes(), 8, 639), 10, 399), "640 x 400 pixels, not 320 x 200"},
        BadFile{"moved.pcx", with16(sunset_bytes(), 4, 10), "310 x 200 pixels, not 320 x 200"},
        BadFile{"padded.pcx", with16(sunset_bytes(), 66, 322), "its lines are 322 bytes long, not 320"},
        BadFile{"raw.pcx", with(sunset_bytes(), 2, 0), "not run-length coded"},
        BadFile{"mono.pcx", with(sunset_bytes(), 3, 1), "not a picture of 256 colours"},
        BadFile{"rgb.pcx", with(sunset_bytes(), 65, 3), "not a picture of 256 colours"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so no-dpi.pcx becomes
        // no_dpi_pcx. New file names must still differ after this. The cast keeps isalnum from
        // getting a negative value.
        std::string name = info.param.file;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The viewer has to remember its direction while a message is up. Had Enter always meant forward,
// the first run would end on sunset.pcx; a key with a direction of its own, as in the second run,
// overrides the remembered one.
TEST_F(ShowTest, AnyKeyOnAMessageGoesOnTheWayTheViewerWent)
{
    host.tap_grey(1000, key_left);  // checks.pcx wraps round to sunset.pcx
    host.tap_grey(2000, key_left);  // the message
    host.tap(3000, key_enter);      // on to the left: checks.pcx again
    const Outcome result = show({"checks.pcx", "cut-short.pcx", "sunset.pcx"});
    EXPECT_TRUE(result.stopped);
    expect_showing("checks");

    power_on_again();
    host.tap_grey(1000, key_right);  // the message
    host.tap_grey(2000, key_left);   // back
    EXPECT_TRUE(show({"checks.pcx", "cut-short.pcx", "sunset.pcx"}).stopped);
    expect_showing("checks");

    power_on_again();
    host.tap_grey(1000, key_right);
    host.tap(2000, key_escape);
    // Escape on a message quits with status 0 and leaves the message standing on the text screen.
    const Outcome quit = show({"checks.pcx", "cut-short.pcx", "sunset.pcx"});
    EXPECT_FALSE(quit.stopped);
    EXPECT_EQ(quit.exit_status, 0);
    EXPECT_EQ(text_row(0), padded("show: cut-short.pcx: cut short inside the picture"));
}

// With only the program name there is nothing to show, so the viewer prints its usage and returns
// 1 without waiting for a key.
TEST_F(ShowTest, WithoutAPictureSaysHowToCallIt)
{
    const Outcome result = show({});
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(host.output, "usage: show PICTURE.PCX...\n");
}

}  // namespace
