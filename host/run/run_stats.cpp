/*
 * Measures the process's time and memory and renders a run's figures as a JSON text. write_stats
 * passes a RunStats through stats_json, whose small helpers format each kind of value and write
 * null for a figure that is absent, so the keys stay the same whatever the run had.
 * add_process_figures fills in the process's own numbers and has to be called before the stats are
 * written if they are to appear. The clock functions give microseconds of a steady clock, useful
 * only as differences.
 */
#include "host/run/run_stats.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "host/media/file_output.h"

namespace host {

namespace {

// Set while the program's globals are initialized, normally before main. Until then it reads 0, so
// another global's initializer must not rely on it.
const std::uint64_t started_us = steady_now_us();

// For example, 2 s and 500,000 us give 2.5.
double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::string number(std::optional<double> value)
{
    // JSON has no way to write NaN or infinity, so they become null like a missing value.
    if (!value || !std::isfinite(*value)) {
        return "null";
    }
    char text[32];
    // Six significant digits: 1234567 comes out as 1.23457e+06, which is still valid JSON. The
    // longest result fits easily in 32 bytes.
    std::snprintf(text, sizeof text, "%.6g", *value);
    return text;
}

// For counts, which keep all their digits here where number would round them.
std::string whole(std::optional<std::uint64_t> value)
{
    return value ? std::to_string(*value) : "null";
}

// Quotes a string for JSON. Bytes from 0x80 up pass through unchanged, so UTF-8 text stays as it
// is.
std::string text(const std::string& value)
{
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Tells two cases apart: null when there was no audio, and an empty list when there was audio and
// the device was never lost.
std::string device_losses(const std::optional<AudioFigures>& audio)
{
    if (!audio) {
        return "null";
    }
    std::string list = "[";
    for (const DeviceLoss& loss : audio->device_lost) {
        // The list starts as "[" alone, so a size above 1 means an entry is already there and a
        // comma is due.
        list += std::string(list.size() > 1 ? ", " : "") + "{\"at_s\": " + number(loss.at_s) +
                ", \"back_after_s\": " + number(loss.back_after_s) +
                ", \"buffers_missed\": " + std::to_string(loss.buffers_missed) + "}";
    }
    return list + "]";
}

}  // namespace

// The steady clock does not follow changes to the calendar time, so a later reading is never
// smaller than an earlier one. Its zero point is arbitrary.
std::uint64_t steady_now_us()
{
    using std::chrono::steady_clock;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t process_start_us()
{
    return started_us;
}

// User and system time together, summed over the process's threads, so it can grow faster than
// real time. A failed query gives 0.0.
double process_cpu_s()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return 0.0;
    }
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// When the query fails, the figures in stats are left as they were.
void add_process_figures(RunStats& stats)
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return;
    }
    stats.process_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // So 51,200 KiB is stored as 50 MiB.
    stats.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux counts it in KiB
}

std::string stats_json(const RunStats& stats)
{
    const std::optional<PresentFigures>& present = stats.present;
    const std::optional<AudioFigures>& audio = stats.audio;
    // These lambdas let a missing section and a percentile without a value end alike, as nullopt
    // and so as null. The fraction runs from 0 to 1, 0.5 being the median.
    const auto present_lateness = [&](double fraction) {
        return present ? present->lateness.percentile_ms(fraction) : std::nullopt;
    };
    const auto audio_latency = [&](double fraction) {
        return audio ? audio->latency.percentile_ms(fraction) : std::nullopt;
    };
    std::string json = "{\n";
    json += "  \"front_end\": " + text(stats.front_end) + ",\n";
    // The ratio is virtual time over wall time: 59.4 s in 60 s gives 0.99. A wall time of zero
    // gives null instead of a division by zero.
    json +=
        "  \"pacing\": {\"wall_s\": " + number(stats.wall_s) + ", \"virtual_s\": " + number(stats.virtual_s) +
        ", \"ratio\": " + number(stats.wall_s > 0.0 ? std::optional(stats.virtual_s / stats.wall_s) : std::nullopt) +
        ", \"paused_s\": " + number(stats.paused_s) + "},\n";
    // vsync has three outcomes: true, false, and null when there was no presenting or the setting
    // is not known.
    json += "  \"present\": {\"count\": " + whole(present ? std::optional(present->count) : std::nullopt) +
            ", \"vsync\": " + (present && present->vsync ? (*present->vsync ? "true" : "false") : "null") +
            ", \"lead_ms\": " + number(present ? std::optional(present->lead_ms) : std::nullopt) +
            ", \"first_after_start_ms\": " + number(present ? present->first_after_start_ms : std::nullopt) +
            ", \"lateness_ms\": {\"p50\": " + number(present_lateness(0.5)) +
            ", \"p99\": " + number(present_lateness(0.99)) +
            ", \"max\": " + number(present ? present->lateness_max_ms : std::nullopt) + "}},\n";
    json += "  \"audio\": {\"device\": " + (audio ? text(audio->device) : "null") +
            ", \"rate_hz\": " + whole(audio ? std::optional<std::uint64_t>(audio->rate_hz) : std::nullopt) +
            ", \"latency_ms\": {\"p50\": " + number(audio_latency(0.5)) + ", \"p99\": " + number(audio_latency(0.99)) +
            "}, \"empty_buffers\": " + whole(audio ? audio->empty_buffers : std::nullopt) +
            ", \"short_buffers\": " + whole(audio ? audio->short_buffers : std::nullopt) +
            ", \"device_ratio\": " + number(audio ? audio->device_ratio : std::nullopt) +
            ", \"device_lost\": " + device_losses(audio) + "},\n";
    json += "  \"cpu\": {\"process_share\": " + number(stats.process_share) +
            ", \"process_s\": " + number(stats.process_s) + "},\n";
    // The last member, so no comma follows it; a member added after it needs one here.
    json += "  \"peak_rss_mib\": " + number(stats.peak_rss_mib) + "\n}\n";
    return json;
}

void write_stats(const std::string& path, const RunStats& stats)
{
    // commit comes last, after the whole text has been handed over; an exception from write leaves
    // before reaching it.
    OutputFile file(path);
    file.write(stats_json(stats));
    file.commit();
}

}  // namespace host
