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
// each wait feeds the device up to its end (see audio_out.h).
#include "host/window/window_host.h"

#include <algorithm>
#include <thread>

#include "host/headless/key_script.h"
#include "host/media/image.h"
#include "host/window/scan_codes.h"
#include "platform/keyboard_controller.h"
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
// The longest sleep: keeps the audio queue fed while the clock follows
// the wall in getch.
constexpr microseconds longest_sleep{20'000};
// Virtual instants more than a day ahead (a script done, no --until) map to
// the end of wall time: nothing waits for them.
constexpr std::uint64_t horizon_us = 86'400'000'000;

}  // namespace

WindowHost::WindowHost(const HeadlessOptions& run, RunOutputs& outputs, Display& display, AudioOut& audio)
    : timeline_(run.keys, outputs),
      scripted_(!run.keys.empty()),
      until_us_(us_from_ms(run.until_ms)),
      echo_(run.standard_output_echo),
      display_(display),
      audio_(audio)
{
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
    const Wall::time_point due = wall_at(limit_us);
    if (due - wall <= lead_allowance) {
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
        const Wall::time_point wall = Wall::now();
        reanchor_after_stall(wall);
        // A scripted key stops the clock at its own instant, so that a
        // scripted run keeps the times it has headless.
        const std::uint64_t present_us =
            std::max(std::min(virtual_at(wall), timeline_.next_event_us()), machine.now_us);
        if (present_us >= until_us_) {
            cut_at_until();
        }
        if (timeline_.carry_clock_to(present_us)) {
            key_delivered_ = true;
        }
        handle_events();
        stop_if_closed();
        if (key_delivered_) {
            return;
        }
        present_if_due(wall);
        feed_audio(machine.now_us);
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
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                handle_key(event.key);
                break;
            default:
                break;
        }
    }
}

void WindowHost::handle_key(const SDL_KeyboardEvent& key)
{
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    // The window's own keys never reach the PC keyboard.
    if (code == SDL_SCANCODE_F11) {
        if (down && key.repeat == 0) {
            display_.toggle_fullscreen();
        }
        return;
    }
    if (code == SDL_SCANCODE_RETURN && (enter_kept_by_host_ || (down && (key.keysym.mod & KMOD_ALT) != 0))) {
        if (down && key.repeat == 0) {
            display_.toggle_fullscreen();
        }
        enter_kept_by_host_ = down;
        return;
    }
    if (!program_running_) {
        key_pressed_after_end_ = key_pressed_after_end_ || down;
        return;
    }
    const std::optional<ScanCode> scan = pc_scan_code(code);
    if (!scan) {
        return;
    }
    // Make on every press and on every repeat, as the keyboard's typematic
    // does; break on release.
    for (std::uint8_t byte : scan_code_bytes(*scan, down)) {
        pc::deliver_key_byte(byte);
    }
    key_delivered_ = true;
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
    audio_.feed(pc::machine().speaker.calls, known_us);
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
