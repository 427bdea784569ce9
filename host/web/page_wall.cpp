// The page's side of the paced clock (host/run/paced_clock.cpp has the
// pacing).
//
// The program runs on the browser's main thread, and the browser only gets
// on with its work (events, painting, timers) when the program gives control
// back. The build makes the program's waits able to do that: a sleep here
// unwinds the program's stack to the browser and rewinds it when the timer
// fires (ASYNCIFY), so the game keeps its plain loops and blocking calls.
// Browser timers fire late by a few milliseconds, so a wait often ends
// behind the wall and the paced clock shortens the next ones; a page in
// the background is a long stall, after which the pacing takes up from the
// present.
//
// The keys typed on the page, and Pause, are queued by the page script while
// the program sleeps; a hidden page comes as Pause, and so does its showing
// again, so that a page out of sight is paused as the window's Pause pauses
// (the rules are in host/run/player_keys.h). A program that does not sleep
// (kbhit in a loop, a frame delay of 0, a run of retrace reads a microsecond
// each) still gives the browser a moment at each pump of the events, so that
// the page stays alive and keys come in.
//
// A run the page asks for while the program runs (Replay) is checked at the
// next pump: one that can start stops the program, which gives way to it;
// one that cannot is refused, and the program goes on as if nothing came.
//
// Fast runs (the test page's ?fast=1) are the headless host's: a wait ends
// at once, the script is the only input, getch with nothing left to type
// and a keyboard polled forever with the clock standing still stop the
// program, as headless does. They give the browser a moment every
// yield_interval and show the screen as they go.
//
// Audio: each wait renders the sound up to its end, at the page's audio
// rate, keeping no more than about 100 ms queued.
#include "host/web/page_wall.h"

#include <algorithm>
#include <string>

#include "host/run/course.h"
#include "host/web/page.h"
#include "host/web/page_saves.h"
#include "platform/machine.h"

namespace host {

namespace {

// The loudness the native front ends play the speaker at.
constexpr int speaker_amplitude = 8000;
// How often a fast run gives the browser a moment.
constexpr std::uint64_t yield_interval_us = 4000;

}  // namespace

std::uint64_t PageWall::now_us()
{
    return page::wall_us();
}

void PageWall::sleep_until(std::uint64_t wall_us)
{
    page::sleep_until(wall_us);
    slept_ = true;
}

void PageWall::pump_events(PacedHost& host)
{
    if (!slept_) {
        page::sleep_until(0);
    }
    slept_ = false;
    while (const std::optional<page::PageEvent> event = page::next_event()) {
        if (event->kind == page::PageEvent::Kind::pause) {
            host.pause_pressed();
        } else if (event->kind == page::PageEvent::Kind::rewind) {
            if (const std::string why = host.rewind_pressed(); !why.empty()) {
                page::say("No rewind: " + why);
            }
        } else if (event->kind == page::PageEvent::Kind::save) {
            save_game(host);
        } else if (event->kind == page::PageEvent::Kind::load) {
            load_staged(host);
        } else if (event->kind == page::PageEvent::Kind::keep_course) {
            keep_course(host);
        } else {
            host.player_key(event->scan, event->down);
        }
    }
    page::events_taken(pc::machine().now_us);
    if (const std::optional<std::vector<std::string>> asked = page::run_asked()) {
        if (const std::optional<std::string> refusal = check_run_(*asked)) {
            page::refuse_run(*refusal);
        } else {
            host.close("the page started another run");
        }
    }
}

std::optional<std::uint64_t> PageWall::present()
{
    const std::uint64_t started_us = now_us();
    const pc::Machine& machine = pc::machine();
    // The game waits for the retrace before it draws: the first look of a
    // frame finds the screen drawn from what the last one was.
    if (shown_inputs_.same_as(machine)) {
        return std::nullopt;
    }
    shown_inputs_.take(machine);
    if (machine.adapter.mode == pc::VideoMode::graphics_320x200) {
        if (!show_mode13h(machine)) {
            return std::nullopt;
        }
    } else {
        Image frame = render_screen(machine);
        if (frame.width == shown_.width && frame.height == shown_.height && frame.rgb == shown_.rgb) {
            return std::nullopt;
        }
        page::show(frame);
        shown_ = std::move(frame);
        indexed_shown_ = false;
    }
    return now_us() - started_us;
}

// The page draws mode 13h from its indices and colours, each sent only when
// it changed: a fade sends 768 bytes a frame, a frame of play the indices.
bool PageWall::show_mode13h(const pc::Machine& machine)
{
    const std::span<const std::uint8_t> pixels = mode13h_pixels(machine);
    const Mode13hColours colours = mode13h_colours(machine.adapter.dac, machine.adapter.pixel_mask);
    const bool new_pixels = !indexed_shown_ || !std::equal(pixels.begin(), pixels.end(), shown_pixels_.begin());
    const bool new_colours = !indexed_shown_ || colours != shown_colours_;
    if (!new_pixels && !new_colours) {
        return false;
    }
    if (new_pixels) {
        shown_pixels_.assign(pixels.begin(), pixels.end());
    }
    shown_colours_ = colours;
    page::show_indexed(new_pixels ? pixels : std::span<const std::uint8_t>{},
                       new_colours ? std::span<const std::uint8_t>(shown_colours_) : std::span<const std::uint8_t>{});
    indexed_shown_ = true;
    shown_ = Image{};
    return true;
}

void PageWall::feed_audio(std::uint64_t known_us, [[maybe_unused]] std::uint64_t wall_virtual_us)
{
    const int rate_hz = page::audio_rate_hz();
    if (rate_hz == 0) {
        return;
    }
    const std::span<const pc::SpeakerCall> calls = pc::machine().speaker.calls;
    if (!synth_) {
        // The page's audio has just started: what the speaker did before
        // now is past, but the synth renders from power-on so that every
        // later tone lands on its own sample.
        synth_.emplace(speaker_amplitude, rate_hz);
        const std::uint64_t start_sample = sample_at_us(pc::machine().now_us, rate_hz);
        while (synth_->position() < start_sample) {
            samples_.clear();
            synth_->render(calls, std::min(start_sample, synth_->position() + static_cast<std::uint64_t>(rate_hz)),
                           samples_);
        }
    }
    const std::uint64_t known_sample = sample_at_us(known_us, rate_hz);
    const std::uint64_t queue_limit_frames = static_cast<std::uint64_t>(rate_hz) / 10;
    const std::uint64_t queued_frames = page::audio_queued_frames();
    if (known_sample <= synth_->position() + SpeakerSynth::lookahead_samples || queued_frames >= queue_limit_frames) {
        return;
    }
    const std::uint64_t end_sample = std::min(known_sample - SpeakerSynth::lookahead_samples,
                                              synth_->position() + (queue_limit_frames - queued_frames));
    samples_.clear();
    synth_->render(calls, end_sample, samples_);
    page::queue_audio(samples_);
}

void PageWall::silence()
{
    page::drop_queued_audio();
}

void PageWall::pause_changed(bool paused)
{
    page::pause_changed(paused);
}

void PageWall::went_back(WentBack how, std::uint64_t instant_us)
{
    // The speaker's log from the instant on is another: the sound is
    // rendered again from there.
    page::drop_queued_audio();
    synth_.reset();
    const std::string instant = game_time_text(instant_us);
    page::went_back(how == WentBack::rewound
                        ? "Rewound to " + instant + " \u00b7 Pause goes on \u00b7 Backspace goes further back"
                        : "Loaded " + instant + " \u00b7 Pause goes on");
}

void FastPageHost::advance_to(std::uint64_t target_us)
{
    headless_.advance_to(target_us);
    keep_page_alive();
}

void FastPageHost::kbhit_poll()
{
    headless_.kbhit_poll();
    keep_page_alive();
}

void FastPageHost::wait_for_input()
{
    headless_.wait_for_input();
    keep_page_alive();
}

void FastPageHost::keep_page_alive()
{
    presents_.may_have_changed();
    const std::uint64_t wall_us = page::wall_us();
    if (wall_us >= next_yield_us_) {
        page::sleep_until(0);
        next_yield_us_ = page::wall_us() + yield_interval_us;
    }
    if (presents_.due(wall_us)) {
        wall_.present();
        presents_.presented(wall_us);
    }
}

}  // namespace host
