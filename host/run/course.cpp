/*
 * Keeps the inputs of a run in memory and builds journals from them that end at a chosen point.
 * call_begins() samples the points and delivered() appends the key bytes, both in the order of
 * play, so both lists stay sorted. point_at_or_before() searches the points, and up_to() cuts the
 * keys where the chosen point's call begins.
 */
#include "host/run/course.h"

#include <algorithm>

namespace host {

Course::Course(std::uint32_t clock_s, std::span<const std::string> arguments)
    : clock_s_(clock_s), arguments_(arguments.begin(), arguments.end())
{
}

void Course::call_begins(std::uint64_t call, std::uint64_t now_us)
{
    present_ = CoursePoint{call, now_us};
    // Dividing gives the tenth's index: calls at 120'000 and 180'000 us both fall in tenth 1, so
    // the second adds no point, while one at 200'000 does. Points thus stay in ascending time, as
    // the binary search below needs.
    if (points_.empty() || now_us / course_point_spacing_us > points_.back().time_us / course_point_spacing_us) {
        points_.push_back(*present_);
    }
}

void Course::delivered(std::uint64_t call, std::uint64_t time_us, std::span<const std::uint8_t> bytes)
{
    keys_.push_back(
        {call, time_us, 0, static_cast<std::uint32_t>(key_bytes_.size()), static_cast<std::uint32_t>(bytes.size())});
    key_bytes_.insert(key_bytes_.end(), bytes.begin(), bytes.end());
}

std::optional<CoursePoint> Course::point_at_or_before(std::uint64_t instant_us) const
{
    if (points_.empty()) {
        return std::nullopt;
    }
    const auto after = std::upper_bound(points_.begin(), points_.end(), instant_us,
                                        [](std::uint64_t us, const CoursePoint& point) { return us < point.time_us; });
    return after == points_.begin() ? points_.front() : *(after - 1);
}

Journal Course::up_to(const CoursePoint& point, const std::string& message) const
{
    Journal journal;
    journal.clock_s = clock_s_;
    journal.arguments = arguments_;
    for (const JournalKeys& keys : keys_) {
        // A point is the start of its call, so keys that came during that call lie after it and
        // are left out.
        if (keys.call >= point.call) {
            break;
        }
        journal.keys.push_back(keys);
    }
    if (!journal.keys.empty()) {
        const JournalKeys& last = journal.keys.back();
        journal.key_bytes.assign(key_bytes_.begin(), key_bytes_.begin() + last.first_byte + last.byte_count);
    }
    journal.end = {true, point.call, point.time_us, 0, message, 0};
    return journal;
}

Journal Course::ended(const JournalEnd& end) const
{
    return {clock_s_, arguments_, keys_, key_bytes_, end};
}

void Course::clear(std::uint32_t clock_s)
{
    clock_s_ = clock_s;
    keys_.clear();
    key_bytes_.clear();
    points_.clear();
    present_.reset();
}

// Cuts to the tenth without rounding: 83'456'000 us is 834 tenths, so 834 / 600 = 1 minute, 83 %
// 60 = 23 seconds and tenth 4, "1:23.4".
std::string game_time_text(std::uint64_t instant_us)
{
    const std::uint64_t tenths = instant_us / 100'000;
    const std::uint64_t seconds = tenths / 10 % 60;
    return std::to_string(tenths / 600) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds) + "." +
           std::to_string(tenths % 10);
}

}  // namespace host
