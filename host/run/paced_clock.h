// The paced clock: the host of every real-time front end (the window, the
// page), the virtual clock paced against a wall clock that the front end
// gives through a small interface (the overview is in paced_clock.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/key_script.h"
#include "host/run/player_keys.h"
#include "host/run/run.h"
#include "host/run/run_stats.h"

namespace host {

class PacedHost;

// How the run came to the instant it stands paused at: a rewind, or a
// saved game loaded.
enum class WentBack { rewound, loaded };

// a + b, or the largest instant when that does not fit.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// What a real-time front end gives the paced clock: its wall clock, its
// sleep, its events, its picture and its sound. Wall instants are
// microseconds on the front end's own clock.
class Wall {
public:
    virtual ~Wall() = default;

    virtual std::uint64_t now_us() = 0;
    // Sleeps until the wall reads wall_us; may return early when an event
    // comes.
    virtual void sleep_until(std::uint64_t wall_us) = 0;
    // How long a sleep may be when nothing is due: a front end whose sound
    // plays from what was fed needs feeding that often; one whose device
    // pulls its sound sleeps until something is due (never_us).
    virtual std::uint64_t longest_sleep_us() const { return never_us; }
    // How early a wait may end: a front end whose sleeps wake in whole
    // milliseconds ends a wait with less than this left, where sleeping
    // for the rest would wake it a second time. At most lead_allowance_us.
    virtual std::uint64_t wait_tolerance_us() const { return 0; }
    // Hands what happened since the last pump to host: the player's keys
    // (PacedHost::player_key), Pause, a close, a picture to draw again.
    virtual void pump_events(PacedHost& host) = 0;
    // Shows the machine's screen as it is now, unless it is what is shown
    // already. Returns how long showing it took, in microseconds of the
    // wall: what presents are started that much ahead of their instants
    // for; nullopt when nothing new was shown.
    virtual std::optional<std::uint64_t> present() = 0;
    // The speaker's log is final up to known_us; the wall has reached
    // virtual instant wall_virtual_us.
    virtual void feed_audio(std::uint64_t known_us, std::uint64_t wall_virtual_us) = 0;
    // The program waits for a key (getch with an empty buffer) and can make
    // no speaker call before the wait returns: the log stays final as far as
    // the wall goes, until the next feed_audio, which comes before the
    // program goes on. A front end whose sound is rendered only up to what
    // feed_audio says is final has nothing to do.
    virtual void feed_audio_waiting([[maybe_unused]] std::uint64_t wall_virtual_us) {}
    // The program has been stopped: the sound falls silent.
    virtual void silence() = 0;
    // The program was paused, or goes on.
    virtual void pause_changed([[maybe_unused]] bool paused) {}
    // main has returned: the speaker's log is final for good, and the
    // screen shown is the last one.
    virtual void program_ended() {}
    // Whether the last screen stays up after main has returned, until a key
    // is pressed or the front end closes (a page keeps it up itself).
    virtual bool shows_final_screen() const { return false; }
    // The run went back and stands paused at virtual instant instant_us (the
    // pause follows): the sound starts again there, with the speaker's log
    // as far as the clock is.
    virtual void went_back([[maybe_unused]] WentBack how, [[maybe_unused]] std::uint64_t instant_us) {}
    // A replay was handed to the player: the player's keys count from now.
    virtual void taken_over() {}
};

// Presents of the screen: at most 70 a second, and only after the program
// may have changed it (the picture cannot change inside a wait).
class PresentLimit {
public:
    static constexpr std::uint64_t interval_us = 1'000'000 / 70;

    void may_have_changed() { owed_ = true; }
    bool owed() const { return owed_; }
    bool due(std::uint64_t wall_us) const { return owed_ && wall_us >= next_us_; }
    std::uint64_t next_us() const { return next_us_; }
    void presented(std::uint64_t wall_us)
    {
        owed_ = false;
        next_us_ = saturating_add(wall_us, interval_us);
    }
    // A present found the picture as it is shown: it counts for nothing, so
    // that what the program draws next goes up as soon as it waits (a
    // program that waits for the retrace before drawing would otherwise see
    // each new frame held back by the interval).
    void unchanged() { owed_ = false; }

private:
    bool owed_ = true;
    std::uint64_t next_us_ = 0;
};

// How far ahead of its instant a present is started, so that the picture
// is on the screen at its instant: a high quantile of what the last
// presents took, so that one slow present (the window resized) moves it
// little, and never more than longest_us.
class PresentLead {
public:
    static constexpr int remembered = 32;
    static constexpr std::uint64_t longest_us = 8000;

    void took(std::uint64_t cost_us);
    std::uint64_t lead_us() const { return lead_us_; }

private:
    std::array<std::uint64_t, remembered> costs_us_{};
    int count_ = 0;
    int next_ = 0;
    std::uint64_t lead_us_ = 0;
};

// How far the program may lead the wall: waits that end less than this
// ahead of it need no sleep.
inline constexpr std::uint64_t lead_allowance_us = 1000;

class PacedHost final : public FrontEndHost {
public:
    PacedHost(Run& run, Wall& wall);

    void advance_to(std::uint64_t target_us) override;
    void kbhit_poll() override;
    void wait_for_input() override;
    void standard_output(std::string_view text) override { run_.standard_output(text); }
    void program_returned() override
    {
        program_over_ = true;
        wall_.program_ended();
    }
    void program_stopped() override
    {
        program_over_ = true;
        wall_.silence();
    }
    std::uint64_t wall_us() override { return wall_now_us(); }
    std::uint64_t paused_us() const override { return paused_us_; }

    void restarting() override;
    // With a wall that shows it, the last screen stays up until a key is
    // pressed or the front end closes; with a key script, until the script's
    // next event, or not at all when it has none left. Backspace and a load
    // go back from there.
    bool after_end() override;

    // What the front end's events were, from Wall::pump_events. A key of the
    // PC keyboard: make on every press and on every repeat, as the
    // keyboard's typematic does; break on release. needs_shift: the US
    // keyboard types the key's symbol with Shift (see player_keys.h).
    void player_key(ScanCode scan, bool make, bool needs_shift = false);
    void pause_pressed();
    // Backspace: 5 seconds of play back from the present instant, to the
    // point of the course there (down to the first host call), and paused
    // there. Returns why not, when it cannot; else empty.
    std::string rewind_pressed();
    // A saved game (a journal) to go on from: its course played to its end,
    // and paused there; the player's keys from there.
    std::string load(Journal saved);
    // The run as it stands, as a journal: the course to the start of the
    // present host call, with a stop record there; after main has returned,
    // the whole course with its exit.
    Journal saved_game() const;
    // In a replay: the player has the game from now (and the pause ends);
    // the keys the journal holds down are let go as the game goes on.
    void take_over_pressed();
    bool replaying() const { return player_.replaying; }
    // The front end is gone (the window closed): the program is stopped with
    // status 0 and this message.
    void close(std::string why);
    // The front end's picture needs drawing again, though the screen has not
    // changed (a window uncovered or resized).
    void needs_present() { presents_.may_have_changed(); }

    // The program's presents: how many, how late (lateness, lead_ms,
    // count). Those of the final screen, after the program's end, are not
    // the run's and do not count.
    const PresentFigures& present_figures() const { return present_figures_; }
    // The front end's wall reading when the first present had ended.
    std::optional<std::uint64_t> first_present_wall_us() const { return first_present_wall_us_; }

private:
    std::uint64_t wall_now_us();
    void sleep_until(std::uint64_t deadline_us);
    std::uint64_t wall_at(std::uint64_t virtual_us) const;
    std::uint64_t virtual_at(std::uint64_t wall_us) const;
    std::uint64_t paced_wall_at(std::uint64_t virtual_us) const;
    std::uint64_t paced_virtual_at(std::uint64_t wall_us) const;
    void reanchor_after_stall(std::uint64_t wall_us);
    void carry_paced(std::uint64_t limit_us, bool events_at_limit);
    [[noreturn]] void cut_at_until();
    void handle_events();
    void pump_events();
    void stay_paused();
    void apply(const PlayerEvent& event);
    void deliver(const std::vector<KeyStroke>& strokes);
    void present_if_due(std::uint64_t wall_us);
    void feed_audio(std::uint64_t known_us);
    void stop_if_closed() const;
    bool fast_forward(std::uint64_t limit_us, bool events_at_limit);
    void arrived();
    void show_final_screen();

    Run& run_;
    Wall& wall_;
    bool scripted_;

    // The wall as the pacing counts it, which never goes back: the front
    // end's reading, less every step back it ever took.
    std::uint64_t front_end_wall_us_ = 0;  // the front end's last reading
    std::uint64_t wall_us_ = 0;

    // Virtual instant anchor_us_ is shown at wall instant anchor_wall_us_.
    std::uint64_t anchor_us_ = 0;
    std::uint64_t anchor_wall_us_ = 0;
    std::uint64_t next_pump_us_ = 0;
    PresentLimit presents_;
    PresentLead lead_;
    PresentFigures present_figures_;
    std::optional<std::uint64_t> first_present_wall_us_;

    std::uint64_t paused_us_ = 0;  // on the pacing's wall
    bool program_over_ = false;

    PlayerKeys player_;
    WentBack went_back_ = WentBack::rewound;
    bool key_delivered_ = false;
    bool closed_ = false;
    std::string closed_why_;
};

}  // namespace host
