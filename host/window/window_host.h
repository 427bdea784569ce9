// The window's host: the virtual clock paced against the wall clock (the
// overview is in window_host.cpp).
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "host/headless/headless.h"
#include "host/headless/run_outputs.h"
#include "host/headless/timeline.h"
#include "host/window/audio_out.h"
#include "host/window/display.h"
#include "platform/host.h"

namespace host {

class WindowHost final : public pc::Host {
public:
    WindowHost(const HeadlessOptions& run, RunOutputs& outputs, Display& display, AudioOut& audio);

    void advance_to(std::uint64_t target_us) override;
    void kbhit_poll() override;
    void wait_for_input() override;
    void standard_output(std::string_view text) override;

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
    void handle_key(const SDL_KeyboardEvent& key);
    void present_if_due(Wall::time_point wall);
    void feed_audio(std::uint64_t known_us);
    void stop_if_closed() const;
    void sleep_until(Wall::time_point deadline) const;

    Timeline timeline_;
    bool scripted_;
    std::uint64_t until_us_;
    std::ostream* echo_;
    Display& display_;
    AudioOut& audio_;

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
};

}  // namespace host
