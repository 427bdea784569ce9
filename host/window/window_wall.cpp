// The window's side of the paced clock (host/run/paced_clock.cpp has the
// pacing).
//
// Sleeping is done by SDL_WaitEventTimeout, which wakes at once when the
// player presses a key or the window needs drawing. A wait of the program
// ends at its whole millisecond, less than a millisecond early (within the
// lead the pacing allows), so that each wait wakes once; a present or a
// scripted key is slept to for the last fraction by a precise sleep.
//
// Keys: the window's own keys (F11 and Alt+Enter the full screen, F12 a
// screenshot, Pause, F9 mute, F7 and F8 the volume, Backspace a rewind, F5
// a quick save, F6 the newest save loaded, and Space while a replay is
// paused, which takes it over) never reach the PC;
// every other key of the PC keyboard does, and so do the game controllers'
// arrows and fire button.
//
// Audio: the speaker's log is final up to the end of the present wait, so
// each wait tells the device's callback so, with the wall's instant; while
// getch waits the log is final as far as the wall goes (see pulled_sound.h).
#include "host/window/window_wall.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <thread>

#include "host/media/image.h"
#include "host/run/course.h"
#include "host/window/saves.h"
#include "host/window/scan_codes.h"
#include "host/window/screenshot.h"
#include "host/window/x_faults.h"
#include "platform/machine.h"

namespace host {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

// How long the title shows the volume after a change.
constexpr std::uint64_t volume_shown_us = 2'000'000;
constexpr int volume_step = 10;
// Drawn over the presented picture only, never into the machine's screen.
constexpr const char* paused_hint = "Paused: Pause goes on";
constexpr const char* replay_paused_hint = "Paused: Pause goes on \xFA Space takes over";
constexpr std::uint64_t note_shown_us = 3'000'000;
constexpr const char* final_screen_hint = "Any key closes the window";

}  // namespace

WindowWall::WindowWall(const WindowOptions& options, Display& display, AudioOut& audio)
    : names_(options.names),
      display_(display),
      audio_(audio),
      replaying_(options.run.replay.has_value()),
      settings_(options.settings),
      saved_(options.saved),
      settings_file_(options.settings_file),
      saves_folder_(saves_folder(options.names.program)),
      presents_on_refresh_(display.presents_on_refresh())
{
    show_title();
}

std::uint64_t SteadyWallTime::now_us()
{
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void SteadyWallTime::wait_events_ms(int timeout_ms)
{
    SDL_WaitEventTimeout(nullptr, timeout_ms);
}

void SteadyWallTime::sleep_us(std::uint64_t duration_us)
{
    std::this_thread::sleep_for(microseconds(duration_us));
}

void sleep_towards(WallTime& time, std::uint64_t wall_us)
{
    const std::uint64_t now = time.now_us();
    if (wall_us <= now) {
        return;
    }
    const std::uint64_t remaining_us = wall_us - now;
    if (remaining_us >= 1000) {
        time.wait_events_ms(static_cast<int>(std::min<std::uint64_t>(remaining_us / 1000, INT32_MAX)));
    } else {
        time.sleep_us(remaining_us);
    }
}

std::uint64_t WindowWall::now_us()
{
    return time_.now_us();
}

void WindowWall::sleep_until(std::uint64_t wall_us)
{
    if (volume_shown_until_us_ != 0) {
        wall_us = std::min(wall_us, volume_shown_until_us_);  // the title changes then
    }
    if (note_shown_until_us_ != 0) {
        wall_us = std::min(wall_us, note_shown_until_us_);  // and when the note goes
    }
    sleep_towards(time_, wall_us);
}

void WindowWall::pump_events(PacedHost& host)
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                host.close("the window was closed");
                break;
            case SDL_WINDOWEVENT:
                display_.needs_repaint();
                host.needs_present();
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    if (const std::optional<int> scale = display_.window_scale(); scale && *scale != settings_.scale) {
                        Settings changed = settings_;
                        changed.scale = *scale;
                        remember(changed);
                    }
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                handle_key(host, event.key);
                break;
            case SDL_SYSWMEVENT:
                note_window_event(event);
                break;
            default:
                for (const Gamepads::Key& key : gamepads_.handle(event)) {
                    host.player_key(key.scan, key.make);
                }
                break;
        }
    }
    if (const std::string lost = window_lost(); !lost.empty()) {
        host.close(lost + " at " + std::to_string(pc::machine().now_us / 1000) + " ms");
        return;
    }
    if (volume_shown_until_us_ != 0 && now_us() >= volume_shown_until_us_) {
        volume_shown_until_us_ = 0;
        show_title();
    }
    if (note_shown_until_us_ != 0 && now_us() >= note_shown_until_us_) {
        note_shown_until_us_ = 0;
        show_title();
    }
}

void WindowWall::handle_key(PacedHost& host, const SDL_KeyboardEvent& key)
{
    if (handle_host_key(host, key)) {
        return;
    }
    const std::optional<PcKey> pc = pc_key(key.keysym.scancode, typed_symbol(display_.window(), key.keysym));
    if (!pc) {
        return;
    }
    host.player_key(pc->scan, key.type == SDL_KEYDOWN, pc->needs_shift);
}

// The window's own keys: acted on (on their first press; F7 and F8 repeat)
// and kept from the PC. Returns whether the key was one of them.
bool WindowWall::handle_host_key(PacedHost& host, const SDL_KeyboardEvent& key)
{
    const bool down = key.type == SDL_KEYDOWN;
    const bool pressed = down && key.repeat == 0;
    switch (key.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
            if (!enter_kept_by_host_ && !(down && (key.keysym.mod & KMOD_ALT) != 0)) {
                return false;
            }
            enter_kept_by_host_ = down;  // its release is the window's too
            [[fallthrough]];
        case SDL_SCANCODE_F11:
            if (pressed) {
                Settings changed = settings_;
                changed.fullscreen = display_.toggle_fullscreen();
                remember(changed);
            }
            return true;
        case SDL_SCANCODE_F12:
            if (pressed) {
                take_screenshot();
            }
            return true;
        case SDL_SCANCODE_PAUSE:
            if (pressed) {
                host.pause_pressed();
            }
            return true;
        case SDL_SCANCODE_F9:
            if (pressed) {
                Settings changed = settings_;
                changed.mute = !changed.mute;
                remember(changed);
            }
            return true;
        case SDL_SCANCODE_BACKSPACE:
            if (pressed) {
                if (const std::string why = host.rewind_pressed(); !why.empty()) {
                    show_note("No rewind: " + why);
                }
            }
            return true;
        case SDL_SCANCODE_F5:
            if (pressed) {
                save_game(host);
            }
            return true;
        case SDL_SCANCODE_F6:
            if (pressed) {
                load_newest(host);
            }
            return true;
        case SDL_SCANCODE_SPACE:
            if (!paused_ || !host.replaying()) {
                return false;
            }
            if (pressed) {
                host.take_over_pressed();
            }
            return true;
        case SDL_SCANCODE_F7:
        case SDL_SCANCODE_F8:
            if (down) {
                change_volume(key.keysym.scancode == SDL_SCANCODE_F8 ? volume_step : -volume_step);
            }
            return true;
        default:
            return false;
    }
}

std::optional<std::uint64_t> WindowWall::present()
{
    if (!window_lost().empty()) {
        return std::nullopt;  // nowhere to show it; the run stops at the next look at the events
    }
    const std::uint64_t started_us = now_us();
    const pc::Machine& machine = pc::machine();
    // The game waits for the retrace before it draws: the first look of a
    // frame finds the screen as it was, and drawing it would show nothing new.
    if (!display_.repaint_owed() && shown_inputs_.same_as(machine)) {
        return std::nullopt;
    }
    shown_inputs_.take(machine);
    if (!display_.show(render_screen(machine))) {
        return std::nullopt;
    }
    // A present that waits for the refresh lands on it however early it
    // starts: nothing to learn.
    const std::uint64_t cost_us = presents_on_refresh_ ? 0 : now_us() - started_us;
    // Opening a device never delays the first picture, nor counts in what
    // a present costs.
    presented_ = true;
    audio_.settle();
    return cost_us;
}

void WindowWall::feed_audio(std::uint64_t known_us, std::uint64_t wall_virtual_us)
{
    if (presented_) {
        audio_.settle();
    }
    audio_.feed(pc::machine().speaker.calls, known_us, wall_virtual_us);
}

void WindowWall::feed_audio_waiting(std::uint64_t wall_virtual_us)
{
    if (presented_) {
        audio_.settle();
    }
    audio_.feed_waiting(pc::machine().speaker.calls, wall_virtual_us);
}

void WindowWall::pause_changed(bool paused)
{
    paused_ = paused;
    audio_.set_paused(paused);
    show_title();
    if (!paused) {
        paused_note_.clear();
        display_.set_overlay(program_ended_ ? final_screen_hint : "");
    } else {
        display_.set_overlay(!paused_note_.empty() ? paused_note_ : replaying_ ? replay_paused_hint : paused_hint);
    }
}

void WindowWall::went_back(WentBack how, std::uint64_t instant_us)
{
    program_ended_ = false;
    audio_.restart_at(pc::machine().speaker.calls, instant_us);
    const std::string instant = game_time_text(instant_us);
    paused_note_ = how == WentBack::rewound
                       ? "Rewound to " + instant + " \xFA Pause goes on \xFA Backspace goes further back"
                       : "Loaded " + instant + " \xFA Pause goes on";
    show_note(how == WentBack::rewound ? "rewound to " + instant : "loaded " + instant);
}

void WindowWall::taken_over()
{
    replaying_ = false;
    show_note("taken over");
}

void WindowWall::save_game(PacedHost& host)
{
    if (saves_folder_.empty()) {
        show_note("not saved: neither XDG_DATA_HOME nor HOME is set");
        return;
    }
    const Journal save = host.saved_game();
    try {
        const std::filesystem::path path = write_save(saves_folder_, save);
        std::cerr << names_.program << ": saved " << path.string() << '\n';
        show_note("saved " + game_time_text(save.end.time_us));
    } catch (const std::runtime_error& error) {
        std::cerr << names_.program << ": " << error.what() << '\n';
        show_note("not saved");
    }
}

// A save that is refused leaves the game as it was.
void WindowWall::load_newest(PacedHost& host)
{
    const std::optional<std::filesystem::path> newest = newest_save(saves_folder_);
    if (!newest) {
        show_note("no save to load");
        return;
    }
    std::variant<Journal, std::string> save = read_save(*newest);
    if (const std::string* why = std::get_if<std::string>(&save)) {
        std::cerr << names_.program << ": " << *why << '\n';
        show_note("not loaded");
        return;
    }
    if (const std::string why = host.load(std::get<Journal>(std::move(save))); !why.empty()) {
        show_note("not loaded: " + why);
    }
}

void WindowWall::show_note(std::string note)
{
    note_ = std::move(note);
    note_shown_until_us_ = now_us() + note_shown_us;
    show_title();
}

void WindowWall::program_ended()
{
    program_ended_ = true;
    audio_.program_ended();
    show_title();
    display_.set_overlay(final_screen_hint);
}

void WindowWall::change_volume(int step)
{
    Settings changed = settings_;
    changed.volume = std::clamp(changed.volume + step, 0, 100);
    volume_shown_until_us_ = now_us() + volume_shown_us;
    remember(changed);
}

// Applies a setting the player changed and saves it, leaving the settings
// that only the command line gave as the file has them.
void WindowWall::remember(const Settings& changed)
{
    audio_.set_volume(changed.volume);
    audio_.set_muted(changed.mute);
    const Settings saved_before = saved_;
    if (changed.fullscreen != settings_.fullscreen) {
        saved_.fullscreen = changed.fullscreen;
    }
    if (changed.scale != settings_.scale) {
        saved_.scale = changed.scale;
    }
    if (changed.volume != settings_.volume) {
        saved_.volume = changed.volume;
    }
    if (changed.mute != settings_.mute) {
        saved_.mute = changed.mute;
    }
    settings_ = changed;
    show_title();
    if (saved_ != saved_before) {
        save_settings(settings_file_, saved_, std::cerr, names_.program);
    }
}

void WindowWall::show_title()
{
    std::string title = names_.title;
    if (replaying_) {
        title += " - replay";
    }
    if (paused_) {
        title += replaying_ ? " - paused (Pause goes on, Space takes over)" : " - paused (Pause goes on)";
    }
    if (program_ended_) {
        title += " - any key closes the window";
    }
    if (settings_.mute) {
        title += " - muted (F9)";
    }
    if (volume_shown_until_us_ != 0) {
        title += " - volume " + std::to_string(settings_.volume);
    }
    if (note_shown_until_us_ != 0) {
        title += " - " + note_;
    }
    display_.set_title(title);
}

void WindowWall::take_screenshot()
{
    const pc::Machine& machine = pc::machine();
    shown_inputs_.take(machine);
    const Image native = render_screen(machine);
    display_.show(native);
    save_screenshot(native, display_.capture(), names_.program, std::cerr);
}

}  // namespace host
