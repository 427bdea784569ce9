// The course of a run: what was played so far, the two inputs as the
// program took them (the clock at power-on, the arguments, every keyboard
// delivery with its point), and the points it can go back to. Because the
// inputs decide everything, the state of the run at any of those points is
// the course up to it: going back (a rewind, a saved game loaded) is
// powering on and replaying the course to the point, in virtual time
// without pacing, then going on from there.
//
// A point is the start of a host call: its ordinal and the clock as it
// began, before anything of it happened. The course keeps one for each
// tenth of a second the clock reached (the first host call that began in
// it), so that a rewind lands on a point the run really passed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/run/journal.h"

namespace host {

struct CoursePoint {
    std::uint64_t call = 0;  // the host call, 1 for the first since power-on
    std::uint64_t time_us = 0;
    friend bool operator==(const CoursePoint&, const CoursePoint&) = default;
};

// How far apart the points a rewind can land on are, at least.
inline constexpr std::uint64_t course_point_spacing_us = 100'000;

class Course {
public:
    Course(std::uint32_t clock_s, std::span<const std::string> arguments);

    // Host call `call` begins with the clock at now_us.
    void call_begins(std::uint64_t call, std::uint64_t now_us);
    void delivered(std::uint64_t call, std::uint64_t time_us, std::span<const std::uint8_t> bytes);

    // The latest point at or before instant_us; the first host call's when
    // none is (or when no call began yet: nullopt).
    std::optional<CoursePoint> point_at_or_before(std::uint64_t instant_us) const;
    // The point the present host call began at; nullopt before the first.
    std::optional<CoursePoint> present_point() const { return present_; }

    // The course up to point as a journal that ends there: a `stop` record
    // at the point with status 0 and message. Replayed, it goes exactly as
    // this run went up to the point.
    Journal up_to(const CoursePoint& point, const std::string& message) const;
    // The whole course of a run whose main returned, ended so.
    Journal ended(const JournalEnd& end) const;

    // Everything forgotten, for a run that powers on again at clock_s.
    void clear(std::uint32_t clock_s);

    // Every byte delivered so far, in order.
    const std::vector<std::uint8_t>& key_bytes() const { return key_bytes_; }
    std::uint32_t clock_s() const { return clock_s_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    std::uint32_t clock_s_;
    std::vector<std::string> arguments_;
    std::vector<JournalKeys> keys_;
    std::vector<std::uint8_t> key_bytes_;
    std::vector<CoursePoint> points_;
    std::optional<CoursePoint> present_;
};

// An instant of the game as the player reads it: minutes, seconds and the
// tenth, "1:23.4".
std::string game_time_text(std::uint64_t instant_us);

}  // namespace host
