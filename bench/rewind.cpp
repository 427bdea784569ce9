// A rewind's cost: from Backspace to the first present of the rewound
// instant. The long game (bench/played_game.h) is played on the paced clock
// against a wall that moves only when the pacing sleeps, so that the figure
// is the machine's own work: powering on, replaying the course to the point
// without pacing, and rendering the picture there. Backspace is pressed at
// the game's end, then again at each landing, 5 s further back each time.
//
// A game of this program ends when its phases do (about two and a half
// minutes of good play); the cost of a replay grows with the course's host
// calls, in proportion to its play. So the figures for 10 minutes and an
// hour of play are the long game's, per second of play, times those
// lengths: what a course as dense as the long game's would take. Prints
// "NAME VALUE" lines, milliseconds and seconds, for tools/perf-report.py.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/played_game.h"
#include "game/quadrovex.h"
#include "host/media/image.h"
#include "host/run/paced_clock.h"
#include "platform/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rewinds = 15;

// Backspace at the game's last instant, then again after each landing;
// each present renders the machine's screen as the window does.
class RewindWall final : public host::Wall {
public:
    explicit RewindWall(std::uint64_t press_at_us) : press_at_us_(press_at_us) {}

    std::vector<double> key_to_present_ms;

    std::uint64_t now_us() override { return now_; }
    void sleep_until(std::uint64_t wall_us) override
    {
        if (!pressed_) {
            wall_us = std::min(wall_us, press_at_us_);
        }
        now_ = std::max(now_ + 1, wall_us);
    }
    void pump_events(host::PacedHost& host) override
    {
        if (!pressed_ && now_ >= press_at_us_) {
            press(host);
        } else if (landed_ && !owed_present_) {
            if (key_to_present_ms.size() == rewinds) {
                host.close("measured");
            } else {
                press(host);
            }
        }
    }
    std::optional<std::uint64_t> present() override
    {
        const host::Image picture = host::render_screen(pc::machine());
        if (owed_present_) {
            owed_present_ = false;
            const std::chrono::duration<double, std::milli> taken = Clock::now() - pressed_at_;
            key_to_present_ms.push_back(taken.count());
        }
        return picture.rgb.empty() ? std::nullopt : std::optional<std::uint64_t>(0);
    }
    void feed_audio(std::uint64_t, std::uint64_t) override {}
    void silence() override {}
    void went_back(host::WentBack, std::uint64_t) override
    {
        landed_ = true;
        owed_present_ = true;
    }

private:
    void press(host::PacedHost& host)
    {
        pressed_ = true;
        landed_ = false;
        pressed_at_ = Clock::now();
        if (const std::string why = host.rewind_pressed(); !why.empty()) {
            throw std::runtime_error("no rewind: " + why);
        }
    }

    std::uint64_t press_at_us_;
    std::uint64_t now_ = 0;
    bool pressed_ = false;
    bool landed_ = false;
    bool owed_present_ = false;
    Clock::time_point pressed_at_;
};

void measure()
{
    const bench::PlayedGame game = bench::play_game();
    host::RunOptions options;
    options.keys = host::parse_key_script(game.script).events;
    options.clock_s = bench::game_clock_s;
    options.until_ms = host::when_end;
    host::Run run(options);
    RewindWall wall(game.end_us);
    host::PacedHost host(run, wall);
    host::run_program(run, host, game::run_program);
    std::vector<double> ms = wall.key_to_present_ms;
    if (ms.size() != rewinds) {
        throw std::runtime_error(std::to_string(ms.size()) + " rewinds landed");
    }
    // The first lands 5 s before the end; each further one 5 s earlier.
    const double played_s = static_cast<double>(game.end_us) / 1e6 - 5.0;
    std::vector<double> per_s;  // each rewind's cost per second of the course it replayed
    for (std::size_t i = 0; i < ms.size(); ++i) {
        per_s.push_back(ms[i] / (played_s - 5.0 * static_cast<double>(i)));
    }
    std::sort(per_s.begin(), per_s.end());
    std::sort(ms.begin(), ms.end());
    const double median_ms = ms[ms.size() / 2];
    std::printf("played_s %.1f\nrewinds %d\nmedian_ms %.3f\nmost_ms %.3f\nten_minutes_ms %.3f\nhour_ms %.3f\n",
                played_s, rewinds, median_ms, ms.back(), per_s[per_s.size() / 2] * 600, per_s[per_s.size() / 2] * 3600);
}

}  // namespace

int main()
{
    try {
        measure();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_rewind: %s\n", error.what());
        return 1;
    }
    return 0;
}
