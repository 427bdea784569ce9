// A player for whole-game tests: a host that looks at the play screen at
// the start of every frame (the moment the frame asks kbhit), decides which
// keys to press, presses them at that instant and writes them down as a key
// script. Since a run depends only on the calendar time and on the keys and
// their instants, the script replays the same game through the headless
// runner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace test {

class Autopilot : public pc::Host {
public:
    enum class Aim {
        crash,  // stand under falling boxes, never fire
        score,  // shoot falling boxes, dodge, catch bonus letters
    };

    // With stop_at_score >= 0, once the score has reached it in the first
    // phase: stop firing, let the shots in flight leave, then press "t" and
    // nothing after it.
    Autopilot(Aim aim, std::uint64_t limit_ms, int stop_at_score = -1)
        : aim_(aim), limit_ms_(limit_ms), stop_at_score_(stop_at_score)
    {
    }

    void advance_to(std::uint64_t target_us) override;
    void kbhit_poll() override;
    void wait_for_input() override;
    void standard_output(std::string_view text) override { output.append(text); }

    std::string script;              // every key pressed, as a key script
    std::string output;              // the program's standard output
    std::uint64_t t_pressed_ms = 0;  // when "t" went down (stop_at_score)

private:
    struct Thing {
        int left = 0, top = 0, right = 0, bottom = 0;
        int colour = 0;
        bool letter = false;   // the bonus "B"
        bool falling = false;  // it came down two rows since the last frame
    };

    struct Scene {
        int ship_x = -1;  // the ship's origin (its first pixel less ship_front)
        std::vector<Thing> things;
        std::vector<int> shot_columns;  // one entry per shot in flight
        std::vector<int> shot_rows;
        bool weapons_down = false;
    };

    Scene look() const;
    int choose_x(const Scene& scene, bool& fire) const;
    void hold(bool left, bool right);
    void press(const char* action, const char* key);

    Aim aim_;
    std::uint64_t limit_ms_;
    int stop_at_score_;
    bool stopped_firing_ = false;
    bool done_ = false;
    bool left_held_ = false;
    bool right_held_ = false;
    std::vector<Thing> last_things_;
};

}  // namespace test
