// How late things came, counted in bins of 0.1 ms: a tone's first sample
// handed to the device, a picture on the screen. Bounded, however long the
// run: the first bin also holds everything below it, the last everything
// beyond.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace host {

struct LatencyHistogram {
    static constexpr int bin_us = 100;
    static constexpr int bins = 500;
    std::int64_t lowest_us = 0;  // the first bin's lower edge: below 0 for things that may come early
    std::array<std::uint32_t, bins> counts{};
    std::uint64_t total = 0;

    void add(std::int64_t latency_us);
    // The smallest latency at or below which the fraction of them lies (the
    // upper edge of its bin); nullopt when none was counted.
    std::optional<double> percentile_ms(double fraction) const;
};

}  // namespace host
