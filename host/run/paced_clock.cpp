// Pacing the virtual clock against the wall.
//
// The program's time is the virtual clock, and it moves only inside the
// machine's waits. The paced clock maps virtual time onto the wall through
// an anchor: virtual instant A is shown at wall instant W, so virtual T is
// due at W + (T - A). A wait to T sleeps until the wall gets there; on the
// way it delivers the keys typed meanwhile at the virtual instant the wall
// has reached (the clock set forward to it, never past T), plays the
// scripted events at their own virtual instants, presents when a present is
// due and keeps the audio fed. So the program never runs ahead of real
// time, and a frame loop paced by delay() runs at the speed it had on a PC.
//
// The front end sleeps (the window in SDL_WaitEventTimeout, which wakes at
// once when the player presses a key; the page by handing control back to
// the browser), and nothing spins. A sleep lasts until the next thing due:
// the wait's end, a scripted key, an owed present, --until, and for a front
// end whose sound is fed rather than pulled its next feed; else until an
// event comes. Waits that end less than lead_allowance
// ahead of the wall (a read of the retrace port moves the clock by a
// microsecond) return at once: the program may lead the wall by that much,
// which is far below what anyone can see or hear. A front end whose sleeps
// wake only in whole milliseconds ends a wait at the wake that leaves less
// than its tolerance (at most that allowance), rather than waking again.
//
// When the program falls behind (a stall of the host, a page in the
// background, or a stretch of work with no wait at all), the wall runs
// ahead of the virtual clock. Up to stall_limit the next waits are
// shortened to catch up; beyond it the anchor moves to the present instead,
// so that the game does not rush through a burst of frames. A wall that
// steps back (a clock set back) is counted as standing still for that step.
//
// kbhit answers at once and looks at the front end's events at most every
// pump_interval; getch with an empty buffer waits, the virtual clock
// following the wall, until some key byte has come, scripted or typed.
// --until cuts the first wait that would reach it, as headless.
//
// Presents: at most 70 a second, and only when the program may have changed
// the screen since the last one (the front end also compares with what it
// shows). The picture cannot change inside a wait, so a wait presents at
// most once. A present takes time (drawing, handing the picture to the
// display), and the picture of virtual instant T exists only once the
// program has run up to T; so that it is on the screen at T, the program is
// paced that much ahead: T's wait ends at its wall instant less the
// present's learnt cost (PresentLead), the present that follows ends at
// the instant. The sound keeps the true mapping, and so does the lateness
// each present is measured by.
//
// Audio: the speaker's log is final up to the end of the present wait, so
// each wait feeds the front end's sound up to its end. While getch waits the
// log is final as far as the wall goes; the last feed before a key is
// delivered fixes where the sound may have got to.
//
// A stop signal (host/run/stop_signals.h) is taken as the front end
// closing, at the next look at its events.
//
// Going back (a rewind, a load; host/run/course.h): the host call in
// progress ends in RunRestart, the machine powers on again, and the host
// calls carry the clock at once, with no sleep, no present and no sound,
// until the timeline reaches the point; there the run is paused, the
// front end shown where it stands, and the pacing takes up from there
// (paced_going_back.cpp).
//
// The player's keys and Pause come from the front end's events; the rules
// of what reaches the program are in player_keys.h. Pause stops the program
// where it is, inside the host call it is in: the virtual clock stands, the
// sound is held, nothing is delivered. The pacing takes up again from that
// instant. All keys go through the input log, which records a journal when
// asked; a replay plays its journal's keys instead (paced_player.cpp).
#include "host/run/paced_clock.h"

#include <algorithm>

#include "platform/machine.h"

namespace host {

namespace {

constexpr std::uint64_t stall_limit_us = 100'000;
// Virtual instants more than a day ahead (a script done, no --until) map to
// the end of wall time: nothing waits for them.
constexpr std::uint64_t horizon_us = 86'400'000'000;

}  // namespace

PacedHost::PacedHost(Run& run, Wall& wall) : run_(run), wall_(wall), scripted_(!run.options.keys.empty())
{
    front_end_wall_us_ = wall_.now_us();
    wall_us_ = front_end_wall_us_;
    anchor_wall_us_ = wall_us_;
    player_.replaying = run_.timeline.replaying();
}

std::uint64_t PacedHost::wall_now_us()
{
    const std::uint64_t reading_us = wall_.now_us();
    if (reading_us > front_end_wall_us_) {
        wall_us_ = saturating_add(wall_us_, reading_us - front_end_wall_us_);
    }
    front_end_wall_us_ = reading_us;
    return wall_us_;
}

void PacedHost::sleep_until(std::uint64_t deadline_us)
{
    const std::uint64_t now_us = wall_now_us();
    if (deadline_us <= now_us) {
        return;
    }
    wall_.sleep_until(saturating_add(front_end_wall_us_, deadline_us - now_us));
}

std::uint64_t PacedHost::wall_at(std::uint64_t virtual_us) const
{
    if (virtual_us <= anchor_us_) {
        return anchor_wall_us_;
    }
    if (virtual_us - anchor_us_ > horizon_us) {
        return never_us;
    }
    return saturating_add(anchor_wall_us_, virtual_us - anchor_us_);
}

std::uint64_t PacedHost::virtual_at(std::uint64_t wall_us) const
{
    return wall_us <= anchor_wall_us_ ? anchor_us_ : saturating_add(anchor_us_, wall_us - anchor_wall_us_);
}

// The program's pacing: the mapping moved earlier by the presents' lead.
std::uint64_t PacedHost::paced_wall_at(std::uint64_t virtual_us) const
{
    const std::uint64_t wall_us = wall_at(virtual_us);
    return wall_us == never_us ? never_us : wall_us - std::min(wall_us, lead_.lead_us());
}

std::uint64_t PacedHost::paced_virtual_at(std::uint64_t wall_us) const
{
    return virtual_at(saturating_add(wall_us, lead_.lead_us()));
}

void PresentLead::took(std::uint64_t cost_us)
{
    costs_us_[static_cast<std::size_t>(next_)] = cost_us;
    next_ = (next_ + 1) % remembered;
    count_ = std::min(count_ + 1, remembered);
    std::array<std::uint64_t, remembered> sorted = costs_us_;
    const auto end = sorted.begin() + count_;
    const auto quantile = sorted.begin() + (count_ * 7) / 8;
    std::nth_element(sorted.begin(), quantile, end);
    lead_us_ = std::min(*quantile, longest_us);
}

void PacedHost::reanchor_after_stall(std::uint64_t wall_us)
{
    const std::uint64_t now_us = pc::machine().now_us;
    const std::uint64_t due_us = paced_wall_at(now_us);
    if (wall_us > due_us && wall_us - due_us > stall_limit_us) {
        anchor_us_ = now_us;
        anchor_wall_us_ = wall_us;
    }
}

void PacedHost::advance_to(std::uint64_t target_us)
{
    stop_if_closed();
    run_.timeline.note_host_call();
    presents_.may_have_changed();
    if (target_us >= run_.until_us()) {
        cut_at_until();
    }
    if (fast_forward(target_us, true)) {
        return;
    }
    carry_paced(target_us, true);
}

void PacedHost::cut_at_until()
{
    if (!fast_forward(run_.until_us(), false)) {
        carry_paced(run_.until_us(), false);
    }
    run_.stop_at_until();
}

void PacedHost::carry_paced(std::uint64_t limit_us, bool events_at_limit)
{
    pc::Machine& machine = pc::machine();
    Timeline& timeline = run_.timeline;
    std::uint64_t wall_us = wall_now_us();
    reanchor_after_stall(wall_us);
    feed_audio(limit_us);
    if (paced_wall_at(limit_us) <= saturating_add(wall_us, lead_allowance_us)) {
        if (wall_us >= next_pump_us_) {
            handle_events();
            stop_if_closed();
        }
        present_if_due(wall_us);
    } else {
        for (;;) {
            const std::uint64_t present_us = std::clamp(paced_virtual_at(wall_us), machine.now_us, limit_us);
            timeline.carry_clock_to(present_us, present_us < limit_us || events_at_limit);
            handle_events();
            stop_if_closed();
            present_if_due(wall_us);
            feed_audio(limit_us);
            // A pause inside handle_events moves the anchor: the wall
            // instant of the wait's end is taken anew each time round.
            const std::uint64_t due_us = paced_wall_at(limit_us);
            if (saturating_add(wall_us, std::min(wall_.wait_tolerance_us(), lead_allowance_us)) >= due_us) {
                break;
            }
            std::uint64_t deadline_us = std::min(due_us, saturating_add(wall_us, wall_.longest_sleep_us()));
            if (timeline.next_event_us() < limit_us) {
                deadline_us = std::min(deadline_us, paced_wall_at(timeline.next_event_us()));
            }
            if (presents_.owed()) {
                deadline_us = std::min(deadline_us, presents_.next_us());
            }
            sleep_until(deadline_us);
            wall_us = wall_now_us();
        }
    }
    timeline.carry_clock_to(limit_us, events_at_limit);
}

void PacedHost::kbhit_poll()
{
    stop_if_closed();
    run_.timeline.note_host_call();
    presents_.may_have_changed();
    const std::uint64_t wall_us = wall_now_us();
    reanchor_after_stall(wall_us);
    const std::uint64_t now_us = pc::machine().now_us;
    if (fast_forward(now_us, true)) {
        return;
    }
    run_.timeline.carry_clock_to(now_us);
    if (wall_us >= next_pump_us_) {
        handle_events();
        stop_if_closed();
        feed_audio(now_us);
    }
    present_if_due(wall_us);
}

void PacedHost::wait_for_input()
{
    stop_if_closed();
    presents_.may_have_changed();
    key_delivered_ = false;
    pc::Machine& machine = pc::machine();
    Timeline& timeline = run_.timeline;
    while (timeline.fast_forwarding()) {
        const std::uint64_t next_us = timeline.next_event_us();
        if (next_us == never_us) {
            timeline.no_input_for_wait();
        }
        if (timeline.carry_clock_to(next_us)) {
            if (!timeline.fast_forwarding()) {
                arrived();  // the keys of the point's call are the program's already
            }
            return;
        }
        if (!timeline.fast_forwarding()) {
            arrived();
        }
    }
    // A program that comes to getch late is behind; once it waits here, the
    // clock follows the wall, however long the sleeps in between.
    reanchor_after_stall(wall_now_us());
    for (;;) {
        if (timeline.replaying() && timeline.next_event_us() == never_us) {
            timeline.no_input_for_wait();  // the player's keys do not count in a replay
        }
        const std::uint64_t wall_us = wall_now_us();
        // A scripted key stops the clock at its own instant, so that a
        // scripted run keeps the times it has headless.
        const std::uint64_t present_us =
            std::max(std::min(paced_virtual_at(wall_us), timeline.next_event_us()), machine.now_us);
        // The wall has reached the cut: the clock, which follows it here,
        // goes there at once (paced again, the wait slept through would
        // count as a stall of the program's, and the cut come as late
        // again).
        if (present_us >= run_.until_us()) {
            timeline.carry_clock_to(run_.until_us(), false);
            run_.stop_at_until();
        }
        // The sound no further than the instant a key may come at.
        feed_audio(present_us);
        if (timeline.carry_clock_to(present_us)) {
            key_delivered_ = true;
        }
        handle_events();
        stop_if_closed();
        if (key_delivered_) {
            return;
        }
        present_if_due(wall_us);
        wall_.feed_audio_waiting(virtual_at(wall_now_us()));
        std::uint64_t deadline_us = std::min({saturating_add(wall_us, wall_.longest_sleep_us()),
                                              paced_wall_at(timeline.next_event_us()), paced_wall_at(run_.until_us())});
        if (presents_.owed()) {
            deadline_us = std::min(deadline_us, presents_.next_us());
        }
        sleep_until(deadline_us);
    }
}

bool PacedHost::after_end()
{
    if (!wall_.shows_final_screen()) {
        return false;
    }
    show_final_screen();
    return run_.going_back();
}

void PacedHost::show_final_screen()
{
    apply({PlayerEvent::Kind::program_ended, {}, false});
    presents_.may_have_changed();
    const Timeline& timeline = run_.timeline;
    for (;;) {
        const std::uint64_t wall_us = wall_now_us();
        handle_events();
        if (closed_ || player_.pressed_after_end || run_.going_back()) {
            return;
        }
        std::uint64_t deadline_us = saturating_add(wall_us, wall_.longest_sleep_us());
        if (scripted_) {
            const std::uint64_t next_key_us = paced_wall_at(timeline.next_event_us());
            if (timeline.script_done() || wall_us >= next_key_us) {
                return;
            }
            deadline_us = std::min(deadline_us, next_key_us);
        }
        present_if_due(wall_us);
        if (presents_.owed()) {
            deadline_us = std::min(deadline_us, presents_.next_us());
        }
        sleep_until(deadline_us);
    }
}

void PacedHost::present_if_due(std::uint64_t wall_us)
{
    if (!presents_.due(wall_us)) {
        return;
    }
    const std::uint64_t instant_us = wall_at(pc::machine().now_us);
    const std::optional<std::uint64_t> cost_us = wall_.present();
    if (!cost_us) {
        presents_.unchanged();
        return;
    }
    presents_.presented(wall_us);
    const std::uint64_t shown_us = wall_now_us();
    lead_.took(*cost_us);
    if (program_over_) {
        return;
    }
    PresentFigures& figures = present_figures_;
    ++figures.count;
    figures.lead_ms = static_cast<double>(lead_.lead_us()) / 1000.0;
    const std::int64_t lateness_us = static_cast<std::int64_t>(shown_us - instant_us);
    figures.lateness.add(lateness_us);
    const double lateness_ms = static_cast<double>(lateness_us) / 1000.0;
    figures.lateness_max_ms = std::max(figures.lateness_max_ms.value_or(lateness_ms), lateness_ms);
    if (!first_present_wall_us_) {
        first_present_wall_us_ = front_end_wall_us_;
    }
}

void PacedHost::feed_audio(std::uint64_t known_us)
{
    wall_.feed_audio(known_us, virtual_at(wall_now_us()));
}

void PacedHost::stop_if_closed() const
{
    if (closed_) {
        throw pc::ProgramStopped{0, closed_why_};
    }
    if (run_.going_back()) {
        throw RunRestart{};
    }
}

}  // namespace host
