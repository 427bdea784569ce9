#include "bench/played_game.h"

#include <stdexcept>

#include "game/quadrovex.h"
#include "platform/machine.h"
#include "tests/game/autopilot.h"

namespace bench {

namespace {

// The frame loop is the only caller of kbhit, so the first poll is the first
// frame.
class FirstFrameWatch final : public test::Autopilot {
public:
    FirstFrameWatch() : Autopilot(Aim::score, 3'600'000) {}

    void kbhit_poll() override
    {
        if (first_frame_us == 0) {
            first_frame_us = pc::machine().now_us;
        }
        Autopilot::kbhit_poll();
    }

    std::uint64_t first_frame_us = 0;
};

}  // namespace

PlayedGame play_game()
{
    FirstFrameWatch pilot;
    pc::machine().power_on(pilot, game_clock_s);
    try {
        game::run_program();
    } catch (const pc::ProgramStopped& stopped) {
        throw std::runtime_error("the autopilot's game did not end: " + stopped.message);
    }
    return {pilot.script, pilot.first_frame_us, pc::machine().now_us};
}

}  // namespace bench
