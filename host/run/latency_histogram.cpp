/*
 * Sorts latencies into fixed bins and reads percentiles back as a bin's upper edge.
 */
#include "host/run/latency_histogram.h"

#include <algorithm>

namespace host {

void LatencyHistogram::add(std::int64_t latency_us)
{
    const std::int64_t above_us = latency_us - lowest_us;
    // With lowest_us 0, 250 us goes to bin 2, and 60000 us, which would be bin 600, to the last,
    // 499.
    const std::int64_t bin = above_us < 0 ? 0 : std::min<std::int64_t>(above_us / bin_us, bins - 1);
    ++counts[static_cast<std::size_t>(bin)];
    ++total;
}

std::optional<double> LatencyHistogram::percentile_ms(double fraction) const
{
    if (total == 0) {
        return std::nullopt;
    }
    // Rounded up by hand, as std::ceil would, without libm: the product is
    // never negative.
    const double share = fraction * static_cast<double>(total);
    const auto whole = static_cast<std::uint64_t>(share);
    const double wanted = static_cast<double>(whole) < share ? static_cast<double>(whole + 1) : share;
    std::uint64_t seen = 0;
    int bin = 0;
    // Stops short of the last bin, which is the answer when the others hold too few.
    for (; bin < bins - 1; ++bin) {
        seen += counts[static_cast<std::size_t>(bin)];
        if (static_cast<double>(seen) >= wanted) {
            break;
        }
    }
    return static_cast<double>(lowest_us + static_cast<std::int64_t>(bin + 1) * bin_us) / 1000.0;
}

}  // namespace host
