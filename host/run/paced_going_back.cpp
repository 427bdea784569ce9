// The paced host going back: the course of a rewind or a load carried at
// once up to its point, the run paused there, and the journals that a
// rewind, a load and a save are made of (the overview is in
// paced_clock.cpp).
#include <string>
#include <utility>

#include "host/run/paced_clock.h"
#include "platform/machine.h"

namespace host {

// While the course of a rewind is played: the clock carried at once.
// Returns true when the carry is done; false when there is none to play,
// or when it reached the point, the rest to be carried paced.
bool PacedHost::fast_forward(std::uint64_t limit_us, bool events_at_limit)
{
    Timeline& timeline = run_.timeline;
    if (!timeline.fast_forwarding()) {
        return false;
    }
    timeline.carry_clock_to(limit_us, events_at_limit);
    if (timeline.fast_forwarding()) {
        return true;
    }
    arrived();
    return false;
}

// At the point a rewind or a load went back to: paused there, with the
// keys the program holds there let go when the game goes on (unless a
// script or a journal plays the keys).
void PacedHost::arrived()
{
    const std::uint64_t now_us = pc::machine().now_us;
    const bool was_replaying = player_.replaying;
    player_ = PlayerKeys{};
    player_.replaying = run_.timeline.replaying();
    if (!scripted_ && !player_.replaying) {
        player_.held_releases = keys_left_down(run_.log.course().key_bytes());
    }
    presents_ = PresentLimit{};
    if (was_replaying && !player_.replaying) {
        wall_.taken_over();
    }
    wall_.went_back(went_back_, now_us);
    player_.paused = true;
    stay_paused();
    stop_if_closed();
}

void PacedHost::restarting()
{
    program_over_ = false;
    key_delivered_ = false;
    next_pump_us_ = 0;
}

std::string PacedHost::rewind_pressed()
{
    const std::uint64_t now_us = pc::machine().now_us;
    const std::optional<CoursePoint> point =
        run_.log.course().point_at_or_before(now_us - std::min<std::uint64_t>(now_us, 5'000'000));
    if (!point) {
        return "the run has not begun";
    }
    went_back_ = WentBack::rewound;
    return run_.go_back_to(run_.log.course().up_to(*point, "rewound"), false);
}

std::string PacedHost::load(Journal saved)
{
    went_back_ = WentBack::loaded;
    return run_.go_back_to(std::move(saved), true);
}

Journal PacedHost::saved_game() const
{
    const Course& course = run_.log.course();
    const pc::Machine& machine = pc::machine();
    if (!player_.program_running) {
        return course.ended({false, run_.log.call(), machine.now_us, run_.result.exit_status, {}, 0});
    }
    const CoursePoint point = course.present_point().value_or(CoursePoint{1, 0});
    return course.up_to(point, "the game was saved at " + game_time_text(point.time_us));
}

}  // namespace host
