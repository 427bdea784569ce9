// Pacing the virtual clock against the page's clock.
//
// The program runs on the browser's main thread, and the browser only gets
// on with its work (events, painting, timers) when the program gives control
// back. The build makes the program's waits able to do that: a sleep here
// unwinds the program's stack to the browser and rewinds it when the timer
// fires (ASYNCIFY), so the game keeps its plain loops and blocking calls.
//
// Virtual time maps onto the page's clock through an anchor: virtual instant
// A is shown at wall instant W, so virtual T is due at W + (T - A). A wait
// to T sleeps until the wall gets there; on the way it delivers the keys
// typed meanwhile at the virtual instant the wall has reached, plays the
// scripted events at their own instants, presents when a present is due and
// keeps the audio queue fed. The program never runs ahead of real time by
// more than lead_allowance; a wait shorter than that returns at once.
// Browser timers fire late by a few milliseconds, so a wait often ends
// behind the wall and the next ones are shorter; behind by more than
// stall_limit (a background tab, a long stretch of work), the anchor moves
// to the present instead, so that the game does not rush through a burst
// of frames.
//
// A program that does not wait (kbhit in a loop, a frame delay of 0, a run
// of retrace reads a microsecond each) still gives control back at least
// every yield_interval, so that the page stays alive and keys come in.
//
// Fast runs (the test page's ?fast=1) are the headless runner's time: a
// wait ends at once, the script is the only input, getch with nothing left
// to type and a keyboard polled forever with the clock standing still stop
// the program, as headless does.
//
// Scripted keys and the snapshot are taken in the headless order: at one
// instant the keys first, then the snapshot, so that a snapshot here and
// the headless runner's --snapshot at the same instant show the same screen.
//
// Audio: the speaker's log is final up to the end of the present wait, so
// each wait renders the sound up to its end, at the page's audio rate,
// keeping no more than about 100 ms queued.
#include "host/web/web_host.h"

#include <algorithm>
#include <string>

#include "host/web/page.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr std::uint64_t lead_allowance_us = 1000;
constexpr std::uint64_t stall_limit_us = 100'000;
constexpr std::uint64_t yield_interval_us = 4000;
constexpr std::uint64_t present_interval_us = 1'000'000 / 70;
// The longest sleep: keeps the audio queue fed while the clock follows the
// wall in getch.
constexpr std::uint64_t longest_sleep_us = 20'000;
// Virtual times further ahead than this are never reached while anyone
// watches; their wall instant is "never".
constexpr std::uint64_t horizon_us = 86'400'000'000;
// The loudness the native front ends play the speaker at.
constexpr int speaker_amplitude = 8000;
// kbhit calls in a row with the clock at one reading before a fast run is cut.
constexpr int polls_without_progress = 10'000;

}  // namespace

WebHost::WebHost(const WebOptions& options)
    : keys_(options.keys), fast_(options.fast), snapshot_us_(options.snapshot_us), anchor_wall_us_(page::wall_us())
{
}

std::uint64_t WebHost::wall_at(std::uint64_t virtual_us) const
{
    if (virtual_us <= anchor_us_) {
        return anchor_wall_us_;
    }
    if (virtual_us - anchor_us_ > horizon_us) {
        return never_us;
    }
    return anchor_wall_us_ + (virtual_us - anchor_us_);
}

std::uint64_t WebHost::virtual_at(std::uint64_t wall_us) const
{
    return wall_us <= anchor_wall_us_ ? anchor_us_ : anchor_us_ + (wall_us - anchor_wall_us_);
}

void WebHost::reanchor_after_stall(std::uint64_t wall_us)
{
    const std::uint64_t now_us = pc::machine().now_us;
    const std::uint64_t due_us = wall_at(now_us);
    if (wall_us > due_us && wall_us - due_us > stall_limit_us) {
        anchor_us_ = now_us;
        anchor_wall_us_ = wall_us;
    }
}

std::uint64_t WebHost::next_event_us() const
{
    return script_done() ? never_us : us_from_ms(keys_[next_event_].time_ms);
}

bool WebHost::carry_clock_to(std::uint64_t limit_us)
{
    pc::Machine& machine = pc::machine();
    bool delivered = false;
    for (;;) {
        const std::uint64_t event_us = next_event_us();
        const bool event_due = event_us <= limit_us;
        if (snapshot_us_ <= limit_us && (!event_due || snapshot_us_ < event_us)) {
            machine.set_clock(std::max(snapshot_us_, machine.now_us));
            page::publish_snapshot(render_screen(machine));
            snapshot_us_ = never_us;
        } else if (event_due) {
            machine.set_clock(std::max(event_us, machine.now_us));
            for (std::uint8_t byte : keys_[next_event_].bytes) {
                pc::deliver_key_byte(byte);
            }
            ++next_event_;
            delivered = true;
        } else {
            break;
        }
    }
    machine.set_clock(limit_us);
    return delivered;
}

void WebHost::advance_to(std::uint64_t target_us)
{
    picture_may_have_changed_ = true;
    if (!fast_) {
        advance_paced(target_us);
        return;
    }
    carry_clock_to(target_us);
    const std::uint64_t wall_us = page::wall_us();
    yield_if_due(wall_us);
    present_if_due(wall_us);
}

void WebHost::advance_paced(std::uint64_t target_us)
{
    pc::Machine& machine = pc::machine();
    std::uint64_t wall_us = page::wall_us();
    reanchor_after_stall(wall_us);
    feed_audio(target_us);
    const std::uint64_t due_us = wall_at(target_us);
    if (due_us <= wall_us + lead_allowance_us) {
        yield_if_due(wall_us);
        present_if_due(wall_us);
    } else {
        for (;;) {
            const std::uint64_t present_us = std::clamp(virtual_at(wall_us), machine.now_us, target_us);
            carry_clock_to(present_us);
            take_typed_keys();
            present_if_due(wall_us);
            feed_audio(target_us);
            if (wall_us >= due_us) {
                break;
            }
            std::uint64_t deadline_us = std::min(due_us, wall_us + longest_sleep_us);
            if (next_event_us() < target_us) {
                deadline_us = std::min(deadline_us, wall_at(next_event_us()));
            }
            if (picture_may_have_changed_) {
                deadline_us = std::min(deadline_us, next_present_us_);
            }
            sleep_until(deadline_us);
            wall_us = page::wall_us();
        }
    }
    carry_clock_to(target_us);
}

void WebHost::kbhit_poll()
{
    picture_may_have_changed_ = true;
    pc::Machine& machine = pc::machine();
    const std::uint64_t wall_us = page::wall_us();
    if (!fast_) {
        reanchor_after_stall(wall_us);
    }
    carry_clock_to(machine.now_us);
    if (fast_) {
        if (machine.now_us != polled_at_us_) {
            polled_at_us_ = machine.now_us;
            polls_at_one_reading_ = 0;
        }
        if (++polls_at_one_reading_ >= polls_without_progress) {
            throw pc::ProgramStopped{3, "the program polled the keyboard " + std::to_string(polls_without_progress) +
                                            " times while the clock stood at " + std::to_string(machine.now_us / 1000) +
                                            " ms; the run was cut"};
        }
    }
    yield_if_due(wall_us);
    present_if_due(wall_us);
}

void WebHost::wait_for_input()
{
    picture_may_have_changed_ = true;
    if (!fast_) {
        wait_paced();
        return;
    }
    if (script_done()) {
        throw pc::ProgramStopped{3, "the input ended while the program waited for a key"};
    }
    advance_to(std::max(next_event_us(), pc::machine().now_us));
}

void WebHost::wait_paced()
{
    pc::Machine& machine = pc::machine();
    for (;;) {
        const std::uint64_t wall_us = page::wall_us();
        reanchor_after_stall(wall_us);
        // A scripted key stops the clock at its own instant, so that a
        // scripted run keeps the times it has headless.
        const std::uint64_t present_us = std::max(std::min(virtual_at(wall_us), next_event_us()), machine.now_us);
        const bool scripted = carry_clock_to(present_us);
        const bool typed = take_typed_keys();
        if (scripted || typed) {
            return;
        }
        present_if_due(wall_us);
        feed_audio(machine.now_us);
        std::uint64_t deadline_us = std::min(wall_us + longest_sleep_us, wall_at(next_event_us()));
        if (picture_may_have_changed_) {
            deadline_us = std::min(deadline_us, next_present_us_);
        }
        sleep_until(deadline_us);
    }
}

void WebHost::standard_output(std::string_view text)
{
    page::append_standard_output(text);
}

void WebHost::end_run(bool main_returned)
{
    pc::Machine& machine = pc::machine();
    if (snapshot_us_ <= machine.now_us) {
        page::publish_snapshot(render_screen(machine));
        snapshot_us_ = never_us;
    }
    if (main_returned) {
        feed_audio(machine.now_us);
    } else {
        page::drop_queued_audio();
    }
    present();
}

void WebHost::sleep_until(std::uint64_t deadline_us)
{
    page::sleep_until(deadline_us);
    next_yield_us_ = page::wall_us() + yield_interval_us;
}

void WebHost::yield_if_due(std::uint64_t wall_us)
{
    if (wall_us < next_yield_us_) {
        return;
    }
    sleep_until(0);
    if (!fast_) {
        take_typed_keys();
        feed_audio(pc::machine().now_us);
    }
}

bool WebHost::take_typed_keys()
{
    bool delivered = false;
    while (const std::optional<page::TypedKey> key = page::next_typed_key()) {
        // Make on every press and on every repeat, as the keyboard's
        // typematic does; break on release.
        for (std::uint8_t byte : scan_code_bytes(key->scan, key->down)) {
            pc::deliver_key_byte(byte);
        }
        delivered = true;
    }
    return delivered;
}

void WebHost::present_if_due(std::uint64_t wall_us)
{
    if (!picture_may_have_changed_ || wall_us < next_present_us_) {
        return;
    }
    present();
    picture_may_have_changed_ = false;
    next_present_us_ = wall_us + present_interval_us;
}

void WebHost::present()
{
    Image frame = render_screen(pc::machine());
    if (frame.width != shown_.width || frame.height != shown_.height || frame.rgb != shown_.rgb) {
        page::show(frame);
        shown_ = std::move(frame);
    }
}

void WebHost::feed_audio(std::uint64_t known_us)
{
    const int rate_hz = page::audio_rate_hz();
    if (fast_ || rate_hz == 0) {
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

}  // namespace host
