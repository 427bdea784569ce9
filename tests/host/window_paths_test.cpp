// The window front end run in process on SDL's offscreen video driver: a
// game controller (SDL's virtual joystick) typing into the machine, and the
// volume's glide heard on SDL's disk audio driver, which writes what the
// device is given to a file.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/run/key_script.h"
#include "host/window/window.h"
#include "platform/dos.h"
#include "tests/support/files.h"

namespace {

std::vector<int> keys_read;
std::string never_came;  // what a program below waited for in vain

// Waits, the window pumping its events meanwhile, until done() holds; on a
// deadline of the window's time that a loaded machine meets with room to
// spare, notes what never came and returns false.
template <typename Condition>
bool wait_until(Condition done, const char* what)
{
    constexpr int deadline_ms = 30'000;
    for (int waited_ms = 0; !done(); ++waited_ms) {
        if (waited_ms == deadline_ms) {
            never_came = what;
            return false;
        }
        dos::delay(1);
    }
    return true;
}

// The window has taken what the pad did: SDL has read the pad's state and
// the window has handled the events that came of it (none is queued).
bool window_took(bool state_read)
{
    return state_read && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0;
}

bool set_button(SDL_Joystick* pad, SDL_GameControllerButton button, bool down)
{
    SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
    return wait_until([&] { return window_took((SDL_JoystickGetButton(pad, button) != 0) == down); },
                      down ? "the window never took a button's press" : "the window never took a button's release");
}

bool set_axis(SDL_Joystick* pad, SDL_GameControllerAxis axis, Sint16 value)
{
    SDL_JoystickSetVirtualAxis(pad, axis, value);
    return wait_until([&] { return window_took(SDL_JoystickGetAxis(pad, axis) == value); },
                      "the window never took the stick's move");
}

bool press(SDL_Joystick* pad, SDL_GameControllerButton button)
{
    return set_button(pad, button, true) && set_button(pad, button, false);
}

int play_the_pad()
{
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    if (pad == nullptr) {
        never_came = "the virtual controller did not open";
        return 1;
    }
    // The window opens the controller as it comes.
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
    const bool played = wait_until([&] { return SDL_GameControllerFromInstanceID(id) != nullptr; },
                                   "the window never opened the controller") &&
                        press(pad, SDL_CONTROLLER_BUTTON_A) && press(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) &&
                        set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000) &&
                        set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0) &&
                        press(pad, SDL_CONTROLLER_BUTTON_B);  // not one of the game's
    while (dos::kbhit() != 0) {
        keys_read.push_back(dos::getch());
    }
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    return played ? 0 : 1;
}

constexpr int tone_hz = 440;
constexpr unsigned mute_after_ms = 200;

int mute_a_tone()
{
    dos::sound(tone_hz);
    dos::delay(mute_after_ms);
    SDL_Event f9{};
    f9.type = SDL_KEYDOWN;
    f9.key.state = SDL_PRESSED;
    f9.key.keysym.scancode = SDL_SCANCODE_F9;
    f9.key.keysym.sym = SDLK_F9;
    SDL_PushEvent(&f9);
    if (!wait_until([] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN) == 0; },
                    "the window never took F9")) {
        return 1;
    }
    dos::delay(200);
    dos::nosound();
    dos::delay(20);
    return 0;
}

class WindowPaths : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("QUADROVEX_RENDERER", "software", 1);
        // An offscreen window never has the focus, without which SDL drops
        // a controller's events.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dir.file("device.raw").c_str(), 1);
        // A script keeps the final screen from waiting for a key.
        host::KeyScript script = host::parse_key_script("0 up LShift\n");
        ASSERT_FALSE(script.error) << "the test's key script: " << script.error->reason;
        options.run.keys = std::move(script.events);
        options.run.clock_s = 0;
        options.run.record_path = dir.file("journal.qvxj");
    }

    std::vector<std::string> journal_bytes() const
    {
        std::ifstream journal(dir.file("journal.qvxj"));
        std::vector<std::string> bytes;
        for (std::string line; std::getline(journal, line);) {
            std::istringstream fields(line);
            std::string kind;
            std::string time;
            std::string point;
            fields >> kind >> time >> point;
            if (kind == "key") {
                std::copy(std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>(),
                          std::back_inserter(bytes));
            }
        }
        return bytes;
    }

    test::TempDir dir;
    host::WindowOptions options;
};

TEST_F(WindowPaths, AControllersPressesReachTheMachineAsPresses)
{
    keys_read.clear();
    never_came.clear();
    const host::RunResult result = host::run_window(options, play_the_pad);
    ASSERT_EQ(result.exit_status, 0) << result.message << never_came;
    // One entry for each press: the south button is the space bar, the
    // D-pad's left and the stick's right the grey arrows (0, then the scan
    // code); releases and other buttons type nothing.
    EXPECT_EQ(keys_read, (std::vector<int>{' ', 0, 0x4B, 0, 0x4D}));
    const std::vector<std::string> scripted{"aa"};
    const std::vector<std::string> typed{"39", "b9", "e0", "4b", "e0", "cb", "e0", "4d", "e0", "cd"};
    std::vector<std::string> expected = scripted;
    expected.insert(expected.end(), typed.begin(), typed.end());
    EXPECT_EQ(journal_bytes(), expected);
}

TEST_F(WindowPaths, MuteGlidesTheSoundOutOverFiveMilliseconds)
{
    options.settings.volume = 50;
    never_came.clear();
    const host::RunResult result = host::run_window(options, mute_a_tone);
    ASSERT_EQ(result.exit_status, 0) << result.message << never_came;
    std::ifstream device(dir.file("device.raw"), std::ios::binary);
    std::vector<std::int16_t> heard;
    for (std::int16_t sample = 0; device.read(reinterpret_cast<char*>(&sample), sizeof sample);) {
        heard.push_back(sample);
    }
    const auto last_sound = std::find_if(heard.rbegin(), heard.rend(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(last_sound, heard.rend()) << "the device was given no sound";
    const auto end = static_cast<std::ptrdiff_t>(heard.rend() - last_sound);
    // Volume 50: the square's peak is 8000; over the last 240 frames (5 ms
    // at 48 kHz) it falls in a straight line to nothing.
    constexpr int peak = 8000;
    constexpr std::ptrdiff_t glide = 240;
    ASSERT_GT(end, 4 * glide);
    int before = 0;
    for (std::ptrdiff_t i = end - 2 * glide; i < end - glide; ++i) {
        before = std::max(before, std::abs(int{heard[static_cast<std::size_t>(i)]}));
    }
    EXPECT_NEAR(before, peak, peak / 50) << "full volume until the glide";
    for (std::ptrdiff_t k = 0; k < glide; ++k) {
        const int sample = std::abs(int{heard[static_cast<std::size_t>(end - glide + k)]});
        const double left = static_cast<double>(glide - k) / glide;
        EXPECT_LE(sample, peak * left + 40) << "frame " << k << " of the glide";
    }
    int halfway = 0;
    for (std::ptrdiff_t k = glide / 4; k < glide / 2 - 20; ++k) {
        halfway = std::max(halfway, std::abs(int{heard[static_cast<std::size_t>(end - glide + k)]}));
    }
    EXPECT_GT(halfway, peak / 2) << "the glide is not over before 5 ms";
}

}  // namespace
