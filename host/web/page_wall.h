// The page's hosts: the page as the paced clock's wall (the page's clock,
// waits that hand control back to the browser, the keys typed on the page,
// Pause, the runs the page asks for, the canvas, Web Audio), and the host of
// the page's fast runs, which is the headless host with the page kept alive
// (the overview is in page_wall.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "host/media/image.h"
#include "host/media/speaker_synth.h"
#include "host/run/paced_clock.h"

namespace host {

class PageWall final : public Wall {
public:
    // The page's sound plays from a queue that each wait tops up.
    static constexpr std::uint64_t fed_every_us = 20'000;

    // Why a run with these arguments cannot start; nothing when it can.
    using RunCheck = std::function<std::optional<std::string>(std::span<const std::string> arguments)>;

    // A run the page asks for while the program runs stops the program when
    // check_run finds nothing against it; otherwise the page is told why not
    // and the program goes on.
    explicit PageWall(RunCheck check_run) : check_run_(std::move(check_run)) {}

    std::uint64_t now_us() override;
    void sleep_until(std::uint64_t wall_us) override;
    void pump_events(PacedHost& host) override;
    std::optional<std::uint64_t> present() override;
    std::uint64_t longest_sleep_us() const override { return fed_every_us; }
    // Browser timers wake in whole milliseconds, never sooner than asked: a
    // wait that has less left ends, rather than yielding to the browser
    // over and over until the wall is there.
    std::uint64_t wait_tolerance_us() const override { return lead_allowance_us; }
    void feed_audio(std::uint64_t known_us, std::uint64_t wall_virtual_us) override;
    void silence() override;
    void pause_changed(bool paused) override;
    void went_back(WentBack how, std::uint64_t instant_us) override;

private:
    bool show_mode13h(const pc::Machine& machine);

    RunCheck check_run_;
    bool slept_ = false;  // control went back to the browser since the last pump
    Image shown_;         // a picture drawn as it is, the text screen's
    // The mode 13h screen as last shown, when it was the last: the page
    // keeps a view of shown_colours_.
    bool indexed_shown_ = false;
    std::vector<std::uint8_t> shown_pixels_;
    Mode13hColours shown_colours_{};
    ScreenInputs shown_inputs_;          // what the last look rendered from
    std::optional<SpeakerSynth> synth_;  // made when the page's audio starts, at its rate
    std::vector<std::int16_t> samples_;
};

// Virtual time as headless has it, only the script typing; the browser
// gets control back every so often, and the canvas shows the run as it
// goes.
class FastPageHost final : public FrontEndHost {
public:
    FastPageHost(HeadlessHost& headless, PageWall& wall) : headless_(headless), wall_(wall) {}

    void advance_to(std::uint64_t target_us) override;
    void kbhit_poll() override;
    void wait_for_input() override;
    void standard_output(std::string_view text) override { headless_.standard_output(text); }

private:
    void keep_page_alive();

    HeadlessHost& headless_;
    PageWall& wall_;
    PresentLimit presents_;
    std::uint64_t next_yield_us_ = 0;
};

}  // namespace host
