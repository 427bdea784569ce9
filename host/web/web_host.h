// The browser's host: the virtual clock paced against the page's clock, the
// screen on the canvas, the speaker through Web Audio, the keys typed on the
// page (the overview is in web_host.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "host/media/image.h"
#include "host/media/speaker_synth.h"
#include "platform/host.h"

namespace host {

struct WebOptions {
    std::vector<KeyEvent> keys;            // the scripted keyboard, empty for none
    std::uint32_t clock_s = 0;             // calendar time at power-on
    bool fast = false;                     // virtual time as fast as the machine runs, as headless
    std::uint64_t snapshot_us = never_us;  // the instant whose screen the page publishes
};

class WebHost final : public pc::Host {
public:
    explicit WebHost(const WebOptions& options);

    void advance_to(std::uint64_t target_us) override;
    void kbhit_poll() override;
    void wait_for_input() override;
    void standard_output(std::string_view text) override;

    // The program has ended (main returned, or it was stopped): the
    // snapshot if the run reached its instant, and the last screen shown
    // at once; it stays on the canvas.
    void end_run(bool main_returned);

private:
    std::uint64_t wall_at(std::uint64_t virtual_us) const;
    std::uint64_t virtual_at(std::uint64_t wall_us) const;
    void reanchor_after_stall(std::uint64_t wall_us);
    bool carry_clock_to(std::uint64_t limit_us);
    std::uint64_t next_event_us() const;
    bool script_done() const { return next_event_ == keys_.size(); }
    void advance_paced(std::uint64_t target_us);
    void wait_paced();
    void sleep_until(std::uint64_t deadline_us);
    void yield_if_due(std::uint64_t wall_us);
    bool take_typed_keys();
    void present_if_due(std::uint64_t wall_us);
    void present();
    void feed_audio(std::uint64_t known_us);

    std::vector<KeyEvent> keys_;
    std::size_t next_event_ = 0;
    bool fast_;
    std::uint64_t snapshot_us_;

    // Virtual instant anchor_us_ is shown at wall instant anchor_wall_us_.
    std::uint64_t anchor_us_ = 0;
    std::uint64_t anchor_wall_us_ = 0;
    std::uint64_t next_yield_us_ = 0;
    std::uint64_t next_present_us_ = 0;
    bool picture_may_have_changed_ = true;
    Image shown_;

    std::optional<SpeakerSynth> synth_;  // made when the page's audio starts, at its rate
    std::vector<std::int16_t> samples_;

    // Fast runs stop a program that polls the keyboard forever, as headless.
    std::uint64_t polled_at_us_ = never_us;
    int polls_at_one_reading_ = 0;
};

}  // namespace host
