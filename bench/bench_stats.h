#pragma once

// Small statistics shared by the benchmarks.

#include <algorithm>
#include <vector>

namespace pellix::bench {

// The middle of the measured values; the mean of the two middle ones for an even count.
inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace pellix::bench
