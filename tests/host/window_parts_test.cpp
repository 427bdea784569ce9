// The window's parts that need no display: the game controllers as keys,
// the settings file and the screenshots' names, and mode 13h drawn straight
// into a surface.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/input/limits.h"
#include "host/window/gamepads.h"
#include "host/window/saves.h"
#include "host/window/screenshot.h"
#include "host/window/settings.h"
#include "host/window/surface_drawing.h"
#include "host/window/window_wall.h"
#include "tests/support/file_modes.h"
#include "tests/support/files.h"

namespace {

using Key = host::Gamepads::Key;
// The second value marks an extended code. The arrows carry it and space does not; without it 0x48
// is the 8 of the numeric keypad, so same_key() compares it as well.
constexpr host::ScanCode up{0x48, true};
constexpr host::ScanCode left{0x4B, true};
constexpr host::ScanCode right{0x4D, true};
constexpr host::ScanCode space{0x39};

SDL_Event button(SDL_JoystickID pad, SDL_GameControllerButton which, bool pressed)
{
    // The event starts zeroed, so fields not set here have a known value. The type and the state
    // both tell pressed from released and are kept in agreement.
    SDL_Event event{};
    event.type = pressed ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = pad;
    event.cbutton.button = static_cast<Uint8>(which);
    event.cbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event axis(SDL_JoystickID pad, SDL_GameControllerAxis which, int value)
{
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = pad;
    event.caxis.axis = static_cast<Uint8>(which);
    // SDL's axes run from -32768 to 32767; a value outside that would not survive the cast.
    event.caxis.value = static_cast<Sint16>(value);
    return event;
}

SDL_Event removed(SDL_JoystickID pad)
{
    SDL_Event event{};
    event.type = SDL_CONTROLLERDEVICEREMOVED;
    event.cdevice.which = pad;
    return event;
}

bool same_key(const Key& a, const Key& b)
{
    // The make flag counts too: pressing and releasing the same key are different events.
    return a.scan.code == b.scan.code && a.scan.extended == b.scan.extended && a.make == b.make;
}

void expect_keys(const std::vector<Key>& got, const std::vector<Key>& wanted, const char* what)
{
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, and the calling test goes on with its next step. An empty wanted list means that the
    // event must give no key at all.
    ASSERT_EQ(got.size(), wanted.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(same_key(got[i], wanted[i])) << what << ": key " << i;
    }
}

// The display's own enlargement against SDL's nearest-neighbour blit, which
// the software renderer draws with: every pixel and the black bars the same,
// at whole and fractional scales, in both of the window system's orders.
TEST(DrawNearest, GivesEveryPixelSdlsStretchGives)
{
    host::Image frame{320, 200, std::vector<std::uint8_t>(320 * 200 * 3)};
    for (std::size_t i = 0; i < frame.rgb.size(); ++i) {
        // i / 960 is the row, as a row has 320 * 3 = 960 bytes. By i * 7 alone a row differs from
        // the one above by 6720, which is 64 in a byte, so every fourth row would be the same. The
        // row number makes the step 65, which repeats only after 256 rows, more than the 200 here,
        // so a wrongly chosen row shows.
        frame.rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 960);
    }
    // The pictures cover whole scales (960 x 720 has three pixels to a column), fractional ones,
    // and shrinking to a single pixel. Bars may be uneven: the picture at 17, 45 of 667 x 500 in
    // 700 x 600 leaves 17 pixels on the left, 16 on the right, 45 above and 55 below.
    const struct {
        Uint32 format;
        int width, height;
        host::PictureRect picture;
    } cases[] = {
        {SDL_PIXELFORMAT_RGB888, 960, 720, {0, 0, 960, 720}},
        {SDL_PIXELFORMAT_RGB888, 1280, 1024, {0, 32, 1280, 960}},
        {SDL_PIXELFORMAT_ARGB8888, 333, 250, {0, 0, 333, 250}},
        {SDL_PIXELFORMAT_BGR888, 700, 600, {17, 45, 667, 500}},
        {SDL_PIXELFORMAT_RGB888, 320, 240, {0, 0, 320, 240}},
        {SDL_PIXELFORMAT_RGB888, 1, 1, {0, 0, 1, 1}},
        {SDL_PIXELFORMAT_RGB888, 1, 300, {0, 149, 1, 1}},
    };
    for (const auto& c : cases) {
        // This surface uses the frame's bytes in place, 960 to a row, so the frame must outlive
        // it; freeing the surface does not free them.
        SDL_Surface* source =
            SDL_CreateRGBSurfaceWithFormatFrom(frame.rgb.data(), 320, 200, 24, 320 * 3, SDL_PIXELFORMAT_RGB24);
        // With the source already in the target's format, the stretch only has to pick pixels and
        // does no colour conversion.
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(source, c.format, 0);
        SDL_Surface* expected = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, c.format);
        SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, c.format);
        ASSERT_TRUE(converted && expected && drawn) << SDL_GetError();
        // The bars are opaque black. In the ARGB format that is 0xff000000, not 0, so
        // draw_nearest() has to write the alpha byte as well.
        SDL_FillRect(expected, nullptr, SDL_MapRGBA(expected->format, 0, 0, 0, 255));
        SDL_FillRect(drawn, nullptr, 0x12345678);  // stale pixels everywhere
        // SDL gives surfaces with an alpha channel a blending mode by default; a plain copy is
        // what is compared here.
        SDL_SetSurfaceBlendMode(converted, SDL_BLENDMODE_NONE);
        SDL_Rect place{c.picture.x, c.picture.y, c.picture.width, c.picture.height};
        ASSERT_EQ(SDL_BlitScaled(converted, nullptr, expected, &place), 0) << SDL_GetError();
        host::draw_nearest(frame, *drawn, c.picture);
        int differing = 0;
        for (int y = 0; y < c.height; ++y) {
            const auto* want =
                reinterpret_cast<const Uint32*>(static_cast<std::uint8_t*>(expected->pixels) + y * expected->pitch);
            const auto* got =
                reinterpret_cast<const Uint32*>(static_cast<std::uint8_t*>(drawn->pixels) + y * drawn->pitch);
            for (int x = 0; x < c.width; ++x) {
                // The whole 32-bit value is compared, including the byte that holds alpha or
                // nothing.
                differing += want[x] != got[x];
            }
        }
        EXPECT_EQ(differing, 0) << c.width << " x " << c.height << " in " << SDL_GetPixelFormatName(c.format);
        for (SDL_Surface* surface : {source, converted, expected, drawn}) {
            SDL_FreeSurface(surface);
        }
    }
}

TEST(Gamepads, StickHasADeadZoneWithHysteresis)
{
    // One object is used throughout, as each step depends on what the earlier ones left held. The
    // key goes down somewhere above 16000 and at 16384 at the latest, and comes up somewhere below
    // 13000 and at 12000 at the latest, so a stick trembling around one value does not repeat the
    // key.
    host::Gamepads pads;
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, 16000)), {}, "inside the dead zone");
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, 16384)), {{right, true}}, "past half way");
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, 13000)), {}, "back a little: still held");
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, 12000)), {{right, false}}, "back inside");
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, -32768)), {{left, true}}, "full left");
    // The order matters: left is let go before right is pressed, so the two opposite keys are
    // never down together.
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, 32767)), {{left, false}, {right, true}},
                "across in one move");
    // SDL's vertical axis is negative upwards. Right is still held from the step before, and
    // moving the other axis must not release it or press it again.
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTY, -20000)), {{up, true}}, "up");
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_RIGHTX, 32767)), {}, "the right stick does nothing");
}

TEST(Gamepads, DpadStickAndPadsActTogether)
{
    host::Gamepads pads;
    expect_keys(pads.handle(button(1, SDL_CONTROLLER_BUTTON_A, true)), {{space, true}}, "south button");
    expect_keys(pads.handle(button(1, SDL_CONTROLLER_BUTTON_A, false)), {{space, false}}, "south button up");
    expect_keys(pads.handle(button(1, SDL_CONTROLLER_BUTTON_B, true)), {}, "another button");
    expect_keys(pads.handle(button(1, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true)), {{left, true}}, "D-pad");
    // Left now has two holders, the D-pad and the stick. The key goes down with the first and
    // comes up with the last, so this step and the next give nothing, and the release comes only
    // when the stick returns to 0.
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, -30000)), {}, "the stick too: already down");
    expect_keys(pads.handle(button(1, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false)), {}, "the stick still holds it");
    expect_keys(pads.handle(button(2, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true)), {{right, true}}, "a second pad");
    expect_keys(pads.handle(axis(1, SDL_CONTROLLER_AXIS_LEFTX, 0)), {{left, false}}, "stick back");
    // A pad unplugged lets go of what it held.
    expect_keys(pads.handle(removed(2)), {{right, false}}, "second pad removed");
    // Events of other kinds may be handed in as well; they give no keys.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    expect_keys(pads.handle(key), {}, "not a controller event");
}

// The window's sleeps on a fake clock that moves by exactly what each sleep
// asks for.
class FakeWallTime final : public host::WallTime {
public:
    std::uint64_t now_us() override { return now; }
    void wait_events_ms(int timeout_ms) override
    {
        waits_ms.push_back(timeout_ms);
        // The cast comes before the multiplication: the longest wait, INT32_MAX ms, times 1000
        // does not fit an int.
        now += static_cast<std::uint64_t>(timeout_ms) * 1000;
    }
    void sleep_us(std::uint64_t duration_us) override
    {
        sleeps_us.push_back(duration_us);
        now += duration_us;
    }

    // The clock starts well above zero so that an instant in the past, now - 1, does not wrap
    // round.
    std::uint64_t now = 5'000'000;
    std::vector<int> waits_ms;
    std::vector<std::uint64_t> sleeps_us;
};

// A sleep never ends past its instant: SDL's wait for whole milliseconds
// ends at the last one before it, less than a millisecond early (what the
// window's tolerance lets the paced clock accept), and a fraction left is
// slept precisely.
TEST(WindowWallSleep, EndsAtItsInstantOrLessThanAMillisecondBefore)
{
    // A call sleeps at most once. 2500 us ahead gives a wait of 2 ms and leaves 500 us unslept,
    // while 500 us ahead would be slept exactly. The last case is longer than an int of
    // milliseconds can say: the wait is cut to INT32_MAX and ends 5 s early.
    const struct {
        std::uint64_t ahead_us;
        std::vector<int> waits_ms;
        std::vector<std::uint64_t> sleeps_us;
    } cases[] = {
        {0, {}, {}},        {1, {}, {1}},
        {999, {}, {999}},   {1000, {1}, {}},
        {1999, {1}, {}},    {2500, {2}, {}},
        {16'667, {16}, {}}, {std::uint64_t{INT32_MAX} * 1000 + 5'000'000, {INT32_MAX}, {}},
    };
    for (const auto& c : cases) {
        FakeWallTime time;
        const std::uint64_t instant_us = time.now + c.ahead_us;
        host::sleep_towards(time, instant_us);
        EXPECT_EQ(time.waits_ms, c.waits_ms) << c.ahead_us << " us ahead";
        EXPECT_EQ(time.sleeps_us, c.sleeps_us) << c.ahead_us << " us ahead";
        EXPECT_LE(time.now, instant_us) << c.ahead_us << " us ahead: ended late";
        // The cut-off wait ends far more than the allowance early, so only the check against
        // ending late applies to it.
        if (c.ahead_us <= std::uint64_t{INT32_MAX} * 1000) {
            EXPECT_LT(instant_us - time.now, host::lead_allowance_us) << c.ahead_us << " us ahead: ended early";
        }
    }
    FakeWallTime time;
    // The times are unsigned, so a plain subtraction here would give an enormous sleep instead of
    // none.
    host::sleep_towards(time, time.now - 1);
    EXPECT_TRUE(time.waits_ms.empty() && time.sleeps_us.empty()) << "slept for an instant gone by";
}

class SettingsFile : public testing::Test {
protected:
    // A file that cannot be opened reads as an empty string, so a comparison with the expected
    // text also shows that the file is there.
    std::string read(const std::string& name) const
    {
        std::ifstream file(dir.file(name));
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next line runs.
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir.file(name)) << text; }

    test::TempDir dir;
};

TEST_F(SettingsFile, WhatIsSavedIsLoaded)
{
    // The fields are fullscreen, scale, volume and mute. Each differs from its default (false, 3,
    // 50, false), so one that is not saved or not loaded shows up.
    const host::Settings changed{true, 5, 80, true};
    // Nothing here makes the folder quadrovex; save_settings() has to create what is missing on
    // the way to the file.
    const std::filesystem::path path = std::filesystem::path(dir.file("config")) / "quadrovex" / "settings.ini";
    std::ostringstream err;
    host::save_settings(path, changed, err, "quadrovex");
    EXPECT_EQ(host::load_settings(path, err, "quadrovex").settings, changed);
    EXPECT_EQ(err.str(), "");
    // None yet: the defaults, silently, and the file may be written.
    const host::LoadedSettings none = host::load_settings(dir.file("none.ini"), err, "quadrovex");
    EXPECT_EQ(none.settings, host::Settings{});
    EXPECT_EQ(none.file.unreadable, "");
    EXPECT_EQ(err.str(), "");
}

// The ends of each range are values like any other: saved, they load as
// they were; one past them is refused, and the default stands.
TEST_F(SettingsFile, TheEndsOfEachRangeAreKeptAndOnePastThemRefused)
{
    const host::Settings ends[] = {
        {false, 1, 0, false},
        {true, host::largest_scale, 100, true},
        {false, host::largest_scale, 0, true},
    };
    // The same path is used each time, so a save must also replace what an earlier one wrote.
    for (const host::Settings& saved : ends) {
        const std::filesystem::path path = dir.file("settings.ini");
        std::ostringstream err;
        host::save_settings(path, saved, err, "quadrovex");
        EXPECT_EQ(host::load_settings(path, err, "quadrovex").settings, saved) << read("settings.ini");
        EXPECT_EQ(err.str(), "");
    }
    // The whole value decides: scale = 16 is kept, while 17 leaves the default 3 and one damage
    // line, which begins with the number of the line at fault. An empty settings initialiser means
    // the defaults.
    const struct {
        const char* text;
        host::Settings settings;
        std::vector<std::string> damage;
    } read_cases[] = {
        {"volume = 0\n", {false, 3, 0, false}, {}},
        {"volume = 100\n", {false, 3, 100, false}, {}},
        {"volume = -1\n", {}, {"1: '-1' is not a value of volume"}},
        {"scale = 1\n", {false, 1, 50, false}, {}},
        {"scale = 16\n", {false, 16, 50, false}, {}},
        {"scale = 17\n", {}, {"1: '17' is not a value of scale"}},
    };
    for (const auto& c : read_cases) {
        const host::SettingsText read = host::parse_settings(c.text);
        EXPECT_EQ(read.damage, c.damage) << c.text;
        EXPECT_EQ(read.settings, c.settings) << c.text;
    }
}

TEST_F(SettingsFile, ReadsWhatAPlayerMightWrite)
{
    // The text mixes both line endings, an empty line, both comment signs, spaces around a key and
    // an equals sign without spaces. Mute is not mentioned and keeps its default.
    const host::SettingsText read =
        host::parse_settings("# mine\r\n\n; volume low\r\n  volume=20  \r\nscale = 2\nfullscreen = true\n");
    EXPECT_TRUE(read.damage.empty());
    // The extra parentheses are for the preprocessor, which would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(read.settings, (host::Settings{true, 2, 20, false}));
}

TEST_F(SettingsFile, ABadLineIsReportedAndSkippedAndTheGoodOnesKept)
{
    const struct {
        const char* text;
        host::Settings settings;
        std::vector<std::string> damage;
    } cases[] = {
        {"scale = 3\nvolume = 101\n", {false, 3, 50, false}, {"2: '101' is not a value of volume"}},
        {"scale = 0\nmute = true\n", {false, 3, 50, true}, {"1: '0' is not a value of scale"}},
        {"mute = yes\nvolume = 20\nscale = huge\n",
         {false, 3, 20, false},
         {"1: 'yes' is not a value of mute", "3: 'huge' is not a value of scale"}},
        {"colour = blue\nfullscreen = true\n", {true, 3, 50, false}, {"1: unknown setting 'colour'"}},
        {"\x7f\x45LF\x02\x01", {}, {"1: '\\x7fELF\\x02\\x01' is not 'key = value'"}},
        {"volume = 7\x1b]0;owned\x07\n", {}, {"1: '7\\x1b]0;owned\\x07' is not a value of volume"}},
    };
    for (const auto& c : cases) {
        const host::SettingsText read = host::parse_settings(c.text);
        EXPECT_EQ(read.damage, c.damage) << c.text;
        EXPECT_EQ(read.settings, c.settings) << c.text;
    }
    const std::string text = "volume = 20\nscale = huge\n";
    write("settings.ini", text);
    std::ostringstream err;
    // The last argument is the program's name and begins the message, so a different one is used
    // here than in the other tests.
    const host::LoadedSettings loaded = host::load_settings(dir.file("settings.ini"), err, "show");
    EXPECT_EQ(loaded.settings, (host::Settings{false, 3, 20, false}));
    EXPECT_EQ(loaded.file.unreadable, "");
    EXPECT_TRUE(err.str().starts_with("show: ")) << err.str();
    EXPECT_NE(err.str().find("settings.ini:2: 'huge' is not a value of scale"), std::string::npos) << err.str();
    EXPECT_EQ(read("settings.ini"), text) << "loading changed the file";
}

// A settings file that is not one the window can read (a pipe, a
// directory, an endless device, a file it may not read, a line past the
// limit) is reported and left as it is: no setting the player changes
// is saved over it.
TEST_F(SettingsFile, AFileThatCannotBeReadIsLeftAsItIs)
{
    // Readable by all but the locked file: they are read with file modes
    // binding (as the user nobody, when the test runs as root).
    std::filesystem::permissions(dir.file(""), std::filesystem::perms(0755));
    // Opening a named pipe to read normally waits for a writer, and none ever comes here; a loader
    // that opened it that way would hang.
    const std::filesystem::path fifo = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("folder.ini"));
    write("long.ini", "volume = 20\n" + std::string(host::longest_line_bytes + 1, '#') + "\n");
    write("locked.ini", "volume = 20\n");
    std::filesystem::permissions(dir.file("locked.ini"), std::filesystem::perms::none);
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {dir.file("folder.ini"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {dir.file("long.ini"), "2: the line is longer than 4096 bytes"},
        {dir.file("locked.ini"), "Permission denied"},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        // The lambda limits the life of modes_bind to the load alone, so that saving and the
        // checks below run with the test's own rights again.
        const host::LoadedSettings loaded = [&] {
            const test::FileModesBind modes_bind;
            EXPECT_TRUE(test::FileModesBind::in_force()) << "file modes cannot be made to bind root here";
            return host::load_settings(c.path, err, "quadrovex");
        }();
        EXPECT_EQ(loaded.settings, host::Settings{}) << c.path;
        EXPECT_EQ(loaded.file.unreadable, c.reason) << c.path;
        EXPECT_NE(err.str().find("cannot read the settings " + c.path.string() + ": " + c.reason), std::string::npos)
            << err.str();
        std::ostringstream save_err;
        // The save is given what the load found out about the file, not just its path; that is how
        // it knows to refuse.
        host::save_settings(loaded.file, host::Settings{true, 5, 80, true}, save_err, "quadrovex");
        EXPECT_NE(save_err.str().find("the settings were not saved"), std::string::npos) << save_err.str();
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder.ini")));
    // The owner's read permission was taken away above and has to come back before the contents
    // can be compared.
    std::filesystem::permissions(dir.file("locked.ini"), std::filesystem::perms::owner_read);
    EXPECT_EQ(read("locked.ini"), "volume = 20\n");
}

TEST_F(SettingsFile, LiveUnderTheXdgConfigFolder)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv() may invalidate the pointer that getenv() returned.
    const std::string saved_config = config != nullptr ? config : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(host::settings_path("quadrovex"), "/somewhere/config/quadrovex/settings.ini");
    EXPECT_EQ(host::settings_path("show"), "/somewhere/config/show/settings.ini");
    const char* home = std::getenv("HOME");
    // An empty and a relative value both fall back to .config under HOME, which can be checked
    // only if the test's surroundings have a HOME.
    for (const char* ignored : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", ignored, 1);
        if (home != nullptr && *home != 0) {
            EXPECT_EQ(host::settings_path("quadrovex"), std::filesystem::path(home) / ".config/quadrovex/settings.ini")
                << ignored;
        }
    }
    // Unset first and set again only if there was a value, so a variable that did not exist does
    // not come back as an empty one.
    unsetenv("XDG_CONFIG_HOME");
    if (config != nullptr) {
        setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    }
}

// The XDG rules for the window's own files: a variable that is unset, empty
// or relative counts as unset, and HOME, which they fall back on, alike.
TEST(XdgFolders, ARelativeVariableOrHomeCountsAsUnset)
{
    // In the variables a null pointer means unset, which differs from an empty string. An empty
    // expected path means that there is no place for the file.
    struct Case {
        const char* home;
        const char* config;
        const char* data;
        std::filesystem::path settings;
        std::filesystem::path saves;
    };
    // HOME matters only as the fallback: in the last case it is relative, yet both paths are found
    // because the two XDG variables are absolute.
    const Case cases[] = {
        {"/home/ada", nullptr, nullptr, "/home/ada/.config/quadrovex/settings.ini",
         "/home/ada/.local/share/quadrovex/saves"},
        {"/home/ada", "/etc/ada", "/srv/ada", "/etc/ada/quadrovex/settings.ini", "/srv/ada/quadrovex/saves"},
        {"/home/ada", "rel/config", "", "/home/ada/.config/quadrovex/settings.ini",
         "/home/ada/.local/share/quadrovex/saves"},
        {"rel", nullptr, nullptr, "", ""},
        {"", nullptr, nullptr, "", ""},
        {nullptr, nullptr, nullptr, "", ""},
        {"rel", "/etc/ada", "/srv/ada", "/etc/ada/quadrovex/settings.ini", "/srv/ada/quadrovex/saves"},
    };
    // The optional keeps unset apart from empty, so each variable is put back exactly as it was
    // found.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    const auto set = [](const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        set("HOME", c.home);
        set("XDG_CONFIG_HOME", c.config);
        set("XDG_DATA_HOME", c.data);
        const std::string name = std::string("HOME=") + (c.home != nullptr ? c.home : "(unset)");
        EXPECT_EQ(host::settings_path("quadrovex"), c.settings) << name;
        EXPECT_EQ(host::saves_folder("quadrovex"), c.saves) << name;
    }
    for (const auto& [name, value] : saved) {
        set(name, value ? value->c_str() : nullptr);
    }
}

TEST(Screenshots, GoToTheXdgPicturesFolder)
{
    // The entry wanted is indented and comes after a comment and another folder's entry. $HOME in
    // it stands for the second argument, not for the variable of this process.
    const std::string user_dirs =
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(host::pictures_folder_in(user_dirs, "/home/ada"), "/home/ada/Bilder");
    EXPECT_EQ(host::pictures_folder_in("XDG_PICTURES_DIR=\"/srv/shots\"\n", "/home/ada"), "/srv/shots");
    EXPECT_EQ(host::pictures_folder_in("XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/ada"), "");
    // An empty path is the answer both for a relative entry and for a missing one, leaving the
    // caller to fall back on something else.
    EXPECT_EQ(host::pictures_folder_in("XDG_PICTURES_DIR=\"relative\"\n", "/home/ada"), "");
}

// The XDG rules: a relative $XDG_PICTURES_DIR or $XDG_CONFIG_HOME is
// ignored, whatever folder it would name from where the program stands.
TEST(Screenshots, IgnoreRelativeXdgFolders)
{
    const test::TempDir dir;
    const std::filesystem::path root = std::filesystem::path(dir.file("pictures")).parent_path();
    std::filesystem::create_directories(root / "pictures");
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "home");
    std::ofstream(root / "config" / "user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"" << (root / "pictures").string() << "\"\n";
    const std::filesystem::path was = std::filesystem::current_path();
    // The relative names used below exist under this folder. If they were followed, pictures and
    // config would be found, so the test can tell ignoring them from failing to find them.
    std::filesystem::current_path(root);
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value != nullptr ? value : "");
    }
    // An empty home keeps the user-dirs.dirs of whoever runs the test out of the answer.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_PICTURES_DIR", "pictures", 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    EXPECT_EQ(host::pictures_folder(), root / "pictures") << "through user-dirs.dirs";
    setenv("XDG_CONFIG_HOME", "config", 1);
    // With config ignored, user-dirs.dirs is looked for under the empty home, where there is none,
    // and the current folder is what remains.
    EXPECT_EQ(host::pictures_folder(), root) << "the current folder: nothing else counts";
    for (const auto& [name, value] : saved) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // The current folder belongs to the whole process, so later tests would otherwise start inside
    // this test's temporary folder.
    std::filesystem::current_path(was);
}

// pictures_folder() in a child process, so that a read that never ends
// fails the test rather than hanging it: the folder, or nullopt when none
// came within the deadline.
std::optional<std::string> pictures_folder_in_a_child(std::chrono::seconds deadline)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    // The child inherits the environment and current folder and so gets the answer the parent
    // would. It leaves by _exit(), which runs none of the test program's exit handlers and does
    // not flush buffers copied from the parent.
    if (child == 0) {
        ::close(ends[0]);
        const std::string folder = host::pictures_folder().string();
        const bool written = ::write(ends[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    std::string folder;
    // Set when the pipe reaches its end, which happens only once no process holds the writing end.
    // That is why the parent closes its own copy first.
    bool ended = false;
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    while (child > 0 && !ended && std::chrono::steady_clock::now() < give_up) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        pollfd ready{ends[0], POLLIN, 0};
        // The wait is at least 1 ms: less than a millisecond left is cut to 0, which would spin,
        // and a negative time would make poll() wait without limit. After a timeout or an
        // interruption the loop looks at the deadline again.
        if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) {
            continue;
        }
        std::array<char, 512> bytes{};
        const ssize_t count = ::read(ends[0], bytes.data(), bytes.size());
        // Both the end of the pipe (0) and an error (-1) finish the loop; the append below then
        // adds no bytes.
        ended = count <= 0;
        folder.append(bytes.data(), static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    }
    ::close(ends[0]);
    int status = 0;
    if (child > 0) {
        // A child still running has to be killed first, or waitpid() would hang just as the read
        // it was meant to guard against. It is waited for in either case so that no zombie stays
        // behind.
        if (!ended) {
            ::kill(child, SIGKILL);
        }
        ::waitpid(child, &status, 0);
    }
    // The text counts only if the child closed the pipe, ended by itself and reported the whole
    // path written; a part of a path is never returned.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::optional(folder) : std::nullopt;
}

// user-dirs.dirs is read as the settings file is: a named pipe in its place
// (or a device, as a link to /dev/zero would be) names no folder and is not
// waited on.
TEST(Screenshots, ANamedPipeForUserDirsIsNotWaitedOn)
{
    const test::TempDir dir;
    const std::filesystem::path root = std::filesystem::path(dir.file("config")).parent_path();
    std::filesystem::create_directories(root / "config");
    ASSERT_EQ(::mkfifo((root / "config" / "user-dirs.dirs").c_str(), 0600), 0);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config = config != nullptr ? config : "";
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    const std::string saved_pictures = pictures != nullptr ? pictures : "";
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // A folder named by this variable could settle the question before the pipe is looked at.
    unsetenv("XDG_PICTURES_DIR");

    const std::optional<std::string> folder = pictures_folder_in_a_child(std::chrono::seconds(30));
    // Without a usable entry the answer is the current folder, which the child shares with this
    // process. No answer at all is nullopt and equals no path.
    EXPECT_EQ(folder, std::filesystem::current_path().string())
        << "no folder came within 30 s: the named pipe was waited on";

    for (const auto& [name, value] :
         {std::pair{"XDG_CONFIG_HOME", saved_config}, {"XDG_PICTURES_DIR", saved_pictures}}) {
        if (value.empty()) {
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
    }
}

TEST(Screenshots, AreNamedByTheirTimeAndNeverOverwrite)
{
    const test::TempDir dir;
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 0;
    noon.tm_mday = 2;
    noon.tm_hour = 12;
    noon.tm_min = 34;
    noon.tm_sec = 56;
    // mktime() works out itself whether summer time applies. The time is built as local time, so
    // the name reads 123456 in whatever zone the test runs.
    noon.tm_isdst = -1;
    const std::time_t taken = std::mktime(&noon);
    const std::filesystem::path folder = dir.file("");
    const host::ScreenshotPaths first = host::screenshot_paths(folder, taken, "quadrovex");
    EXPECT_EQ(first.native, folder / "quadrovex-20260102-123456.png");
    EXPECT_EQ(first.scaled, folder / "quadrovex-20260102-123456-scaled.png");
    // Only the native file is created, and that is enough to move both names on to -2, so the two
    // pictures of one shot keep matching names.
    std::ofstream(first.native) << "taken";
    const host::ScreenshotPaths second = host::screenshot_paths(folder, taken, "quadrovex");
    EXPECT_EQ(second.native, folder / "quadrovex-20260102-123456-2.png");
    EXPECT_EQ(second.scaled, folder / "quadrovex-20260102-123456-2-scaled.png");
    EXPECT_EQ(host::screenshot_paths(folder, taken, "show").native, folder / "show-20260102-123456.png");
}

}  // namespace
