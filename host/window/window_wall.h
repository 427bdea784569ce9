// The window as the paced clock's wall: the steady clock, sleeps that wake
// when an event comes, the SDL events (the player's keys and game
// controllers, the window's own keys), the picture and the sound.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/media/image.h"
#include "host/run/paced_clock.h"
#include "host/window/audio_out.h"
#include "host/window/display.h"
#include "host/window/gamepads.h"
#include "host/window/window.h"

namespace host {

// The window wall's clock and sleeps: the steady clock, SDL's wait for
// events and a precise sleep. A test gives fake ones.
class WallTime {
public:
    virtual ~WallTime() = default;
    virtual std::uint64_t now_us() = 0;
    // Returns after timeout_ms, or earlier when an event comes.
    virtual void wait_events_ms(int timeout_ms) = 0;
    virtual void sleep_us(std::uint64_t duration_us) = 0;
};

class SteadyWallTime final : public WallTime {
public:
    std::uint64_t now_us() override;
    void wait_events_ms(int timeout_ms) override;
    void sleep_us(std::uint64_t duration_us) override;
};

// One sleep towards wall_us: while a whole millisecond is left, a wait for
// events that ends at the last whole millisecond before it (or when an
// event comes); with less left, a precise sleep for the rest. Returns at
// once when wall_us has come.
void sleep_towards(WallTime& time, std::uint64_t wall_us);

class WindowWall final : public Wall {
public:
    WindowWall(const WindowOptions& options, Display& display, AudioOut& audio);

    std::uint64_t now_us() override;
    void sleep_until(std::uint64_t wall_us) override;
    // SDL_WaitEventTimeout wakes at the whole millisecond before the
    // instant; the wait ends there.
    std::uint64_t wait_tolerance_us() const override { return lead_allowance_us; }
    void pump_events(PacedHost& host) override;
    std::optional<std::uint64_t> present() override;
    void feed_audio(std::uint64_t known_us, std::uint64_t wall_virtual_us) override;
    void feed_audio_waiting(std::uint64_t wall_virtual_us) override;
    void silence() override { audio_.silence(); }
    void pause_changed(bool paused) override;
    void program_ended() override;
    bool shows_final_screen() const override { return true; }
    void went_back(WentBack how, std::uint64_t instant_us) override;
    void taken_over() override;

private:
    void handle_key(PacedHost& host, const SDL_KeyboardEvent& key);
    bool handle_host_key(PacedHost& host, const SDL_KeyboardEvent& key);
    void change_volume(int step);
    void remember(const Settings& changed);
    void show_title();
    void take_screenshot();
    void save_game(PacedHost& host);
    void load_newest(PacedHost& host);
    void show_note(std::string note);

    SteadyWallTime time_;
    WindowNames names_;

    Display& display_;
    AudioOut& audio_;
    Gamepads gamepads_;
    bool replaying_;
    bool paused_ = false;
    bool program_ended_ = false;
    bool presented_ = false;           // a picture was shown: the audio device may be opened
    bool enter_kept_by_host_ = false;  // Alt+Enter went to the window; so does its release

    Settings settings_;  // as they are now
    Settings saved_;     // as the settings file has them
    SettingsFile settings_file_;
    std::uint64_t volume_shown_until_us_ = 0;  // the title shows the volume until then; 0: not shown
    std::filesystem::path saves_folder_;
    std::string note_;                       // what was done ("Saved 2:10.5"), in the title
    std::uint64_t note_shown_until_us_ = 0;  // until then; 0: not shown
    std::string paused_note_;                // the overlay of a pause after going back
    bool presents_on_refresh_;
    ScreenInputs shown_inputs_;  // what the picture shown was drawn from
};

}  // namespace host
