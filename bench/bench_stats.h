#pragma once

// Small statistics shared by the benchmarks.

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace pellix::bench {

// The middle of the measured values; the mean of the two middle ones for an even count.
inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Starts the process's peak resident memory afresh from its current resident memory, so that the
// next peak_resident_mib() tells the peak of what ran in between.
inline void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident memory (VmHWM) in MiB since it started or since the last reset; 0
// when the kernel does not tell.
inline double peak_resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

}  // namespace pellix::bench
