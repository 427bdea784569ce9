// The paced host and the player: the front end's events (keys, Pause,
// taking over a replay, a close, a stop signal) turned into what reaches
// the program, and the pause itself (the overview is in paced_clock.cpp).
#include <string>
#include <utility>
#include <vector>

#include "host/run/paced_clock.h"
#include "host/run/stop_signals.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr std::uint64_t pump_interval_us = 2000;

}  // namespace

void PacedHost::player_key(ScanCode scan, bool make, bool needs_shift)
{
    apply({PlayerEvent::Kind::key, scan, make, needs_shift});
}

void PacedHost::pause_pressed()
{
    apply({PlayerEvent::Kind::pause, {}, false});
}

void PacedHost::take_over_pressed()
{
    if (!player_.replaying || !player_.program_running) {
        return;
    }
    run_.timeline.take_over();
    player_.replaying = false;
    player_.paused = false;
    // The journal's keys held there are not the player's: let go as the game goes on.
    player_.held_releases = keys_left_down(run_.log.course().key_bytes());
    wall_.taken_over();
}

void PacedHost::close(std::string why)
{
    closed_ = true;
    closed_why_ = std::move(why);
}

void PacedHost::apply(const PlayerEvent& event)
{
    PlayerStep step = next_player_step(std::move(player_), event);
    player_ = std::move(step.keys);
    deliver(step.deliver);
}

void PacedHost::deliver(const std::vector<KeyStroke>& strokes)
{
    for (const KeyStroke& stroke : strokes) {
        run_.log.deliver(scan_code_bytes(stroke.scan, stroke.make));
        key_delivered_ = true;
    }
}

void PacedHost::handle_events()
{
    if (player_.replaying && !run_.timeline.replaying() && !run_.timeline.fast_forwarding()) {
        // The replay reached the instant it hands over at; the journal's
        // keys held there are let go.
        player_.replaying = false;
        std::vector<KeyStroke> releases;
        for (const ScanCode& scan : keys_left_down(run_.log.course().key_bytes())) {
            releases.push_back({scan, false});
        }
        deliver(releases);
        wall_.taken_over();
    }
    pump_events();
    if (player_.paused) {
        stay_paused();
    }
}

// A stop signal closes the front end, as a closed window does.
void PacedHost::pump_events()
{
    next_pump_us_ = saturating_add(wall_now_us(), pump_interval_us);
    wall_.pump_events(*this);
    if (const int signal = stop_signal(); signal != 0 && !closed_) {
        close(signal_stop_message(signal));
    }
}

// Inside the host call that was running when Pause came; returns when Pause
// comes again or the front end closes.
void PacedHost::stay_paused()
{
    const std::uint64_t paused_at_us = wall_now_us();
    wall_.pause_changed(true);
    while (player_.paused && !closed_ && !run_.going_back()) {
        wall_.present();
        sleep_until(saturating_add(wall_now_us(), wall_.longest_sleep_us()));
        pump_events();
    }
    paused_us_ += wall_now_us() - paused_at_us;
    PlayerStep step = next_player_step(std::move(player_), {PlayerEvent::Kind::resumed, {}, false});
    player_ = std::move(step.keys);
    wall_.pause_changed(false);
    run_.timeline.held();
    anchor_us_ = pc::machine().now_us;
    anchor_wall_us_ = wall_now_us();
    if (!closed_ && !run_.going_back()) {
        deliver(step.deliver);  // a closed front end stops the program where it stood
    }
}

}  // namespace host
