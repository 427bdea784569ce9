// A run's real-time figures (--stats FILE), as JSON a player can send with a
// bug report and the performance report reads:
//
//   {"front_end": "headless",
//    "pacing": {"wall_s", "virtual_s", "ratio", "paused_s"},
//    "present": {"count", "vsync", "lead_ms", "first_after_start_ms",
//                "lateness_ms": {"p50", "p99", "max"}},
//    "audio": {"device", "rate_hz", "latency_ms": {"p50", "p99"},
//              "empty_buffers", "short_buffers", "device_ratio",
//              "device_lost": [{"at_s", "back_after_s", "buffers_missed"}]},
//    "cpu": {"process_share", "process_s"},
//    "peak_rss_mib"}
//
// wall_s is the wall time from power-on to the end of the run less the time
// it stood paused (paused_s), virtual_s the virtual clock at its end, ratio
// the one over the other (1 when paced, the speed of a headless run). A
// present's lateness is the wall instant it finished at less the one its
// virtual instant is due at (below 0: early); only the presents up to the
// program's end count, not the final screen's.
// An audio latency runs from the instant a tone is due to the device's
// request that takes its first sample. device_lost lists the times the
// device went away (a sound server that ended): at_s from the process's
// start, back_after_s how long until a device played again (null: never),
// buffers_missed the device buffers of the span between. process_share is
// the CPU the whole process took over the run, as a share of one core;
// peak_rss_mib its largest resident size so far. A figure that does not
// apply (no presents headless, audio without a device, the process in a
// page) is null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/run/latency_histogram.h"

namespace host {

struct PresentFigures {
    std::uint64_t count = 0;
    std::optional<bool> vsync;                        // whether presents wait for the display's refresh
    double lead_ms = 0.0;                             // how early presents are started, as learnt at the end
    std::optional<double> first_after_start_ms;       // from the process's start to the first present's end
    LatencyHistogram lateness{.lowest_us = -10'000};  // early presents have bins of their own
    std::optional<double> lateness_max_ms;
};

struct DeviceLoss {
    double at_s = 0.0;
    std::optional<double> back_after_s;
    std::uint64_t buffers_missed = 0;
};

struct AudioFigures {
    std::string device;  // which driver played it
    int rate_hz = 0;
    LatencyHistogram latency;
    std::optional<std::uint64_t> empty_buffers;
    std::optional<std::uint64_t> short_buffers;
    std::optional<double> device_ratio;  // samples of the sound read per device frame
    std::vector<DeviceLoss> device_lost;
};

struct RunStats {
    std::string front_end;
    double wall_s = 0.0;
    double virtual_s = 0.0;
    double paused_s = 0.0;
    std::optional<PresentFigures> present;
    std::optional<AudioFigures> audio;
    std::optional<double> process_share;
    std::optional<double> process_s;
    std::optional<double> peak_rss_mib;
};

// The wall clock the process's figures are taken on: microseconds on the
// steady clock.
std::uint64_t steady_now_us();
// When the process started, as near as it can tell (its static
// initialisation), on the same clock.
std::uint64_t process_start_us();
// The CPU time the process has taken so far, in seconds, every thread.
double process_cpu_s();
// The process's CPU time so far and its peak resident size.
void add_process_figures(RunStats& stats);

std::string stats_json(const RunStats& stats);
// Writes stats_json to path, whole or not at all; throws std::runtime_error
// naming it when it cannot.
void write_stats(const std::string& path, const RunStats& stats);

}  // namespace host
