// Pacing the virtual clock against the wall.
//
// The program's time is the virtual clock, and it moves only inside the
// machine's waits. The window maps virtual time onto the wall through an
// anchor: virtual instant A is shown at wall instant W, so virtual T is due
// at W + (T - A). A wait to T sleeps until the wall gets there; on the way
// it delivers the keys typed meanwhile at the virtual instant the wall has
// reached (the clock set forward to it, never past T), plays the scripted
// events at their own virtual instants, presents when a present is due and
// keeps the audio queue fed. So the program never runs ahead of real time,
// and a frame loop paced by delay() runs at the speed it had on a PC.
//
// Sleeping is done by SDL_WaitEventTimeout, which wakes at once when the
// player presses a key or the window needs drawing, and for the last
// fraction of a millisecond by a precise sleep; nothing spins. Waits that end
// less than lead_allowance ahead of the wall (a read of the retrace port
// moves the clock by a microsecond) return at once: the program may lead the
// wall by that much, which is far below what anyone can see or hear.
//
// When the program falls behind (a stall of the host, or a stretch of work
// with no wait at all), the wall runs ahead of the virtual clock. Up to
// stall_limit the next waits are shortened to catch up; beyond it the
// anchor moves to the present instead, so that the game does not rush
// through a burst of frames.
//
// kbhit answers at once and looks at the host's events at most every
// pump_interval; getch with an empty buffer waits, the virtual clock
// following the wall, until some key byte has come.
//
// Presents: at most 70 a second, and only when the rendered screen differs
// from the one shown (Display::show compares). The picture cannot change
// inside a wait, so a wait renders it at most once.
//
// Audio: the speaker's log is final up to the end of the present wait, so
// each wait tells the device's callback so, with the wall's instant; while
// getch waits the log is final as far as the wall goes (see pulled_sound.h).
//
// Keys: the window's own keys (F11 and Alt+Enter the full screen, F12 a
// screenshot, Pause, F9 mute, F7 and F8 the volume) never reach the PC;
// every other key of the PC keyboard does, and so do the game controllers'
// arrows and fire button. All of it goes through the input log, which
// records a journal when asked. A replay plays its journal's keys instead:
// the player's own keys then reach nothing, the window's still work.
//
// Pause stops the program where it is, inside the host call it is in: the
// virtual clock stands, the speaker is held, nothing is delivered, so the
// program's course is the same as without the pause. Keys pressed while
// paused are dropped; a key that the program saw go down and that is
// released while paused has its release delivered when the game goes on, at
// the instant it stopped, so that no key stays held in the game. The pacing
// takes up again from that instant.
#include "host/window/window_host.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "host/headless/key_script.h"
#include "host/media/image.h"
#include "host/window/scan_codes.h"
#include "host/window/screenshot.h"
#include "platform/machine.h"

namespace host {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr microseconds lead_allowance{1000};
constexpr microseconds stall_limit{100'000};
constexpr microseconds pump_interval{2000};
constexpr microseconds present_interval{1'000'000 / 70};
// The longest sleep: the clock follows the wall in getch in steps of it.
constexpr microseconds longest_sleep{20'000};
// Virtual instants more than a day ahead (a script done, no --until) map to
// the end of wall time: nothing waits for them.
constexpr std::uint64_t horizon_us = 86'400'000'000;
// How long the title shows the volume after a change.
constexpr milliseconds volume_shown{2000};
constexpr int volume_step = 10;
constexpr ScanCode left_shift{0x2A};
constexpr ScanCode right_shift{0x36};
// Drawn over the presented picture only, never into the machine's screen.
constexpr const char* paused_hint = "Paused: Pause goes on";
constexpr const char* final_screen_hint = "Any key closes the window";

}  // namespace

WindowHost::WindowHost(const WindowOptions& options, RunOutputs& outputs, InputLog& log, Display& display,
                       AudioOut& audio)
    : timeline_(run_timeline(options.run, outputs, log)),
      scripted_(!options.run.keys.empty()),
      until_us_(us_from_ms(options.run.until_ms)),
      echo_(options.run.standard_output_echo),
      log_(log),
      display_(display),
      audio_(audio),
      settings_(options.settings),
      saved_(options.saved),
      settings_path_(options.settings_path)
{
    show_title();
}

WindowHost::Wall::time_point WindowHost::wall_at(std::uint64_t virtual_us) const
{
    if (virtual_us <= anchor_us_) {
        return anchor_wall_;
    }
    if (virtual_us - anchor_us_ > horizon_us) {
        return Wall::time_point::max();
    }
    return anchor_wall_ + microseconds(virtual_us - anchor_us_);
}

std::uint64_t WindowHost::virtual_at(Wall::time_point wall) const
{
    if (wall <= anchor_wall_) {
        return anchor_us_;
    }
    return anchor_us_ + static_cast<std::uint64_t>(duration_cast<microseconds>(wall - anchor_wall_).count());
}

void WindowHost::reanchor_after_stall(Wall::time_point wall)
{
    const std::uint64_t now_us = pc::machine().now_us;
    if (wall - wall_at(now_us) > stall_limit) {
        anchor_us_ = now_us;
        anchor_wall_ = wall;
    }
}

void WindowHost::advance_to(std::uint64_t target_us)
{
    stop_if_closed();
    picture_may_have_changed_ = true;
    if (target_us >= until_us_) {
        cut_at_until();
    }
    carry_paced(target_us, true);
}

void WindowHost::cut_at_until()
{
    carry_paced(until_us_, false);
    throw pc::ProgramStopped{3, "the run reached --until at " + std::to_string(until_us_ / 1000) + " ms"};
}

void WindowHost::carry_paced(std::uint64_t limit_us, bool events_at_limit)
{
    pc::Machine& machine = pc::machine();
    Wall::time_point wall = Wall::now();
    reanchor_after_stall(wall);
    feed_audio(limit_us);
    if (wall_at(limit_us) - wall <= lead_allowance) {
        if (wall >= next_pump_) {
            handle_events();
            stop_if_closed();
        }
        present_if_due(wall);
    } else {
        for (;;) {
            const std::uint64_t present_us = std::clamp(virtual_at(wall), machine.now_us, limit_us);
            timeline_.carry_clock_to(present_us, present_us < limit_us || events_at_limit);
            handle_events();
            stop_if_closed();
            present_if_due(wall);
            feed_audio(limit_us);
            // A pause inside handle_events moves the anchor: the wall
            // instant of the wait's end is taken anew each time round.
            const Wall::time_point due = wall_at(limit_us);
            if (wall >= due) {
                break;
            }
            Wall::time_point deadline = std::min(due, wall + longest_sleep);
            if (timeline_.next_event_us() < limit_us) {
                deadline = std::min(deadline, wall_at(timeline_.next_event_us()));
            }
            if (picture_may_have_changed_) {
                deadline = std::min(deadline, next_present_);
            }
            sleep_until(deadline);
            wall = Wall::now();
        }
    }
    timeline_.carry_clock_to(limit_us, events_at_limit);
}

void WindowHost::kbhit_poll()
{
    stop_if_closed();
    picture_may_have_changed_ = true;
    const Wall::time_point wall = Wall::now();
    reanchor_after_stall(wall);
    const std::uint64_t now_us = pc::machine().now_us;
    timeline_.carry_clock_to(now_us);
    if (wall >= next_pump_) {
        handle_events();
        stop_if_closed();
        feed_audio(now_us);
    }
    present_if_due(wall);
}

void WindowHost::wait_for_input()
{
    stop_if_closed();
    picture_may_have_changed_ = true;
    key_delivered_ = false;
    pc::Machine& machine = pc::machine();
    for (;;) {
        if (timeline_.replaying() && timeline_.next_event_us() == never_us) {
            timeline_.no_input_for_wait();  // the player's keys do not count in a replay
        }
        const Wall::time_point wall = Wall::now();
        reanchor_after_stall(wall);
        // A scripted key stops the clock at its own instant, so that a
        // scripted run keeps the times it has headless.
        const std::uint64_t present_us =
            std::max(std::min(virtual_at(wall), timeline_.next_event_us()), machine.now_us);
        if (present_us >= until_us_) {
            cut_at_until();
        }
        // The sound no further than the instant a key may come at.
        feed_audio(present_us);
        if (timeline_.carry_clock_to(present_us)) {
            key_delivered_ = true;
        }
        handle_events();
        stop_if_closed();
        if (key_delivered_) {
            return;
        }
        present_if_due(wall);
        audio_.feed_waiting(machine.speaker.calls, virtual_at(Wall::now()));
        Wall::time_point deadline =
            std::min({wall + longest_sleep, wall_at(timeline_.next_event_us()), wall_at(until_us_)});
        if (picture_may_have_changed_) {
            deadline = std::min(deadline, next_present_);
        }
        sleep_until(deadline);
    }
}

void WindowHost::standard_output(std::string_view text)
{
    if (echo_ != nullptr) {
        echo_->write(text.data(), static_cast<std::streamsize>(text.size()));
        echo_->flush();
    }
}

void WindowHost::show_final_screen()
{
    program_running_ = false;
    picture_may_have_changed_ = true;
    show_title();
    display_.set_overlay(final_screen_hint);
    for (;;) {
        const Wall::time_point wall = Wall::now();
        handle_events();
        if (closed_ || key_pressed_after_end_) {
            return;
        }
        Wall::time_point deadline = wall + longest_sleep;
        if (scripted_) {
            const Wall::time_point next_key = wall_at(timeline_.next_event_us());
            if (timeline_.script_done() || wall >= next_key) {
                return;
            }
            deadline = std::min(deadline, next_key);
        }
        present_if_due(wall);
        if (picture_may_have_changed_) {
            deadline = std::min(deadline, next_present_);
        }
        sleep_until(deadline);
    }
}

void WindowHost::handle_events()
{
    poll_events();
    if (paused_) {
        stay_paused();
    }
}

void WindowHost::poll_events()
{
    next_pump_ = Wall::now() + pump_interval;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT:
                display_.needs_repaint();
                picture_may_have_changed_ = true;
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
                handle_key(event.key);
                break;
            default:
                for (const Gamepads::Key& key : gamepads_.handle(event)) {
                    player_key(key.scan, key.make);
                }
                break;
        }
    }
    if (volume_shown_until_ != Wall::time_point{} && Wall::now() >= volume_shown_until_) {
        volume_shown_until_ = {};
        show_title();
    }
}

void WindowHost::handle_key(const SDL_KeyboardEvent& key)
{
    if (handle_host_key(key)) {
        return;
    }
    const std::optional<PcKey> pc = pc_key(key.keysym.scancode, key.keysym.sym);
    if (!pc) {
        return;
    }
    // Make on every press and on every repeat, as the keyboard's typematic
    // does; break on release. A symbol that needs Shift on a US keyboard
    // gets one around its make, unless a Shift is down already.
    const bool make = key.type == SDL_KEYDOWN;
    const bool shift_down = down_[left_shift.code] || down_[right_shift.code];
    player_key(pc->scan, make, make && pc->needs_shift && !shift_down);
}

// The window's own keys: acted on (on their first press; F7 and F8 repeat)
// and kept from the PC. Returns whether the key was one of them.
bool WindowHost::handle_host_key(const SDL_KeyboardEvent& key)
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
            if (pressed && program_running_) {
                paused_ = !paused_;  // handle_events holds the program while it is set
            }
            return true;
        case SDL_SCANCODE_F9:
            if (pressed) {
                Settings changed = settings_;
                changed.mute = !changed.mute;
                remember(changed);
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

void WindowHost::player_key(ScanCode scan, bool make, bool shifted)
{
    if (!program_running_) {
        key_pressed_after_end_ = key_pressed_after_end_ || make;
        return;
    }
    if (timeline_.replaying()) {
        return;
    }
    const std::size_t key = scan.code + (scan.extended ? 128u : 0u);
    if (paused_) {
        if (!make && down_[key]) {
            held_releases_.push_back(scan);
            down_[key] = false;
        }
        return;
    }
    std::vector<std::uint8_t> bytes = scan_code_bytes(scan, make);
    if (shifted) {
        bytes.insert(bytes.begin(), left_shift.code);
        bytes.push_back(static_cast<std::uint8_t>(left_shift.code | 0x80));
    }
    log_.deliver(bytes);
    down_[key] = make;
    key_delivered_ = true;
}

// Inside the host call that was running when Pause came; returns when Pause
// comes again or the window closes.
void WindowHost::stay_paused()
{
    audio_.set_paused(true);
    show_title();
    display_.set_overlay(paused_hint);
    while (paused_ && !closed_) {
        display_.show(render_screen(pc::machine()));
        SDL_WaitEventTimeout(nullptr, static_cast<int>(duration_cast<milliseconds>(longest_sleep).count()));
        poll_events();
    }
    paused_ = false;
    audio_.set_paused(false);
    show_title();
    display_.set_overlay("");
    anchor_us_ = pc::machine().now_us;
    anchor_wall_ = Wall::now();
    if (closed_) {
        return;
    }
    for (ScanCode scan : held_releases_) {
        log_.deliver(scan_code_bytes(scan, false));
        key_delivered_ = true;
    }
    held_releases_.clear();
}

void WindowHost::change_volume(int step)
{
    Settings changed = settings_;
    changed.volume = std::clamp(changed.volume + step, 0, 100);
    volume_shown_until_ = Wall::now() + volume_shown;
    remember(changed);
}

// Applies a setting the player changed and saves it, leaving the settings
// that only the command line gave as the file has them.
void WindowHost::remember(const Settings& changed)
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
        save_settings(settings_path_, saved_, std::cerr);
    }
}

void WindowHost::show_title()
{
    std::string title = "Quadrovex";
    if (timeline_.replaying()) {
        title += " - replay";
    }
    if (paused_) {
        title += " - paused (Pause goes on)";
    }
    if (!program_running_) {
        title += " - any key closes the window";
    }
    if (settings_.mute) {
        title += " - muted (F9)";
    }
    if (volume_shown_until_ != Wall::time_point{}) {
        title += " - volume " + std::to_string(settings_.volume);
    }
    display_.set_title(title);
}

void WindowHost::take_screenshot()
{
    const Image native = render_screen(pc::machine());
    display_.show(native);
    save_screenshot(native, display_.capture(), std::cerr);
}

void WindowHost::present_if_due(Wall::time_point wall)
{
    if (!picture_may_have_changed_ || wall < next_present_) {
        return;
    }
    display_.show(render_screen(pc::machine()));
    picture_may_have_changed_ = false;
    next_present_ = wall + present_interval;
}

void WindowHost::feed_audio(std::uint64_t known_us)
{
    audio_.feed(pc::machine().speaker.calls, known_us, virtual_at(Wall::now()));
}

void WindowHost::stop_if_closed() const
{
    if (closed_) {
        throw pc::ProgramStopped{0, "the window was closed"};
    }
}

void WindowHost::sleep_until(Wall::time_point deadline) const
{
    const Wall::time_point now = Wall::now();
    if (deadline <= now) {
        return;
    }
    const auto whole_ms = duration_cast<milliseconds>(deadline - now).count();
    if (whole_ms >= 1) {
        // Returns early when an event comes.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(whole_ms));
    } else {
        std::this_thread::sleep_until(deadline);
    }
}

}  // namespace host
