#pragma once

// Timing helpers the side-by-side benchmarks share.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// Wall seconds one call of `work` takes.
inline double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle of the sorted values (the upper one of an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
