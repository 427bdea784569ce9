// The window's host: the virtual clock paced against the wall clock, and the
// keys of the window (the overview is in window_host.cpp).
#pragma once

#include <SDL.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <vector>

#include "host/headless/run_outputs.h"
#include "host/headless/timeline.h"
#include "host/journal/input_log.h"
#include "host/window/audio_out.h"
#include "host/window/display.h"
#include "host/window/gamepads.h"
#include "host/window/window.h"
#include "platform/host.h"

namespace host {

class WindowHost final : public pc::Host {
public:
    WindowHost(const WindowOptions& options, RunOutputs& outputs, InputLog& log, Display& display, AudioOut& audio);

    void advance_to(std::uint64_t target_us) override;
    void kbhit_poll() override;
    void wait_for_input() override;
    void standard_output(std::string_view text) override;

    // main has returned: a replay checks that the recording ended so too
    // (throws pc::ProgramStopped if not).
    void program_returned(int exit_status) const { timeline_.program_returned(exit_status); }

    // After main has returned: the last screen stays up until a key is
    // pressed or the window closed; with a key script, until the script's
    // next event, or not at all when it has none left.
    void show_final_screen();

private:
    using Wall = std::chrono::steady_clock;

    Wall::time_point wall_at(std::uint64_t virtual_us) const;
    std::uint64_t virtual_at(Wall::time_point wall) const;
    void reanchor_after_stall(Wall::time_point wall);
    void carry_paced(std::uint64_t limit_us, bool events_at_limit);
    [[noreturn]] void cut_at_until();
    void handle_events();
    void poll_events();
    void handle_key(const SDL_KeyboardEvent& key);
    bool handle_host_key(const SDL_KeyboardEvent& key);
    void player_key(ScanCode scan, bool make, bool shifted = false);
    void stay_paused();
    void change_volume(int step);
    void remember(const Settings& changed);
    void show_title();
    void take_screenshot();
    void present_if_due(Wall::time_point wall);
    void feed_audio(std::uint64_t known_us);
    void stop_if_closed() const;
    void sleep_until(Wall::time_point deadline) const;

    Timeline timeline_;
    bool scripted_;
    std::uint64_t until_us_;
    std::ostream* echo_;
    InputLog& log_;
    Display& display_;
    AudioOut& audio_;
    Gamepads gamepads_;

    // Virtual instant anchor_us_ is shown at wall instant anchor_wall_.
    std::uint64_t anchor_us_ = 0;
    Wall::time_point anchor_wall_ = Wall::now();
    Wall::time_point next_present_{};
    Wall::time_point next_pump_{};
    bool picture_may_have_changed_ = true;

    bool program_running_ = true;
    bool closed_ = false;
    bool key_delivered_ = false;
    bool key_pressed_after_end_ = false;
    bool enter_kept_by_host_ = false;  // Alt+Enter went to the window; so does its release

    bool paused_ = false;
    std::bitset<256> down_;                // keys the program saw go down and not yet up: code + 128 if grey
    std::vector<ScanCode> held_releases_;  // released while paused, delivered when the game goes on

    Settings settings_;  // as they are now
    Settings saved_;     // as the settings file has them
    std::filesystem::path settings_path_;
    Wall::time_point volume_shown_until_{};  // the title shows the volume until then
};

}  // namespace host
