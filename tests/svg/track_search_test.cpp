// The bisection that finds a track's segment gives the walk's answer on every sorted list.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "svg/svg_track.h"

namespace {

using Tavrin::svganim::first_bound_at_least;
using Tavrin::svganim::first_sorted_bound_at_least;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sizes run from 0 to 6 and finite bounds from -3 to 3, so empty lists, ties and repeated
// infinities are common.
TEST(TrackSearch, BisectionMatchesTheWalkOnSortedBounds) {
    std::mt19937 random(15);
    std::uniform_int_distribution<int> small(0, 6);
    for (int round = 0; round < 2000; ++round) {
        std::vector<double> bounds(static_cast<std::size_t>(small(random)));
        for (double& b : bounds) b = small(random) == 0 ? kInf : small(random) - 3;
        if (small(random) == 0 && !bounds.empty()) bounds.front() = -kInf;
        std::sort(bounds.begin(), bounds.end());
        // NaN compares false with every bound. The values 9 and -3.5 lie outside all the finite
        // bounds, and 0.5 falls between two integers.
        std::vector<double> probes = {kNaN, kInf, -kInf, 0.5, -3.5, 9};
        // Probing with the bounds themselves covers exact hits, including hits on repeated values.
        probes.insert(probes.end(), bounds.begin(), bounds.end());
        for (double x : probes)
            EXPECT_EQ(first_sorted_bound_at_least(bounds, x), first_bound_at_least(bounds, x))
                << "round " << round << " x " << x;
    }
}

// An answer equal to the size means that no later bound reaches x. For 0.75 the bounds at 1 and 2
// are too small, so the answer is 3.
TEST(TrackSearch, FirstBoundIsCountedFromOne) {
    const std::vector<double> bounds = {0, 0.5, 0.5, 1};
    EXPECT_EQ(first_bound_at_least(bounds, -1), 1u);  // bounds[0] is never looked at
    EXPECT_EQ(first_sorted_bound_at_least(bounds, -1), 1u);
    EXPECT_EQ(first_sorted_bound_at_least(bounds, 0.5), 1u);
    EXPECT_EQ(first_sorted_bound_at_least(bounds, 0.75), 3u);
    EXPECT_EQ(first_sorted_bound_at_least(bounds, 2), 4u);
    EXPECT_EQ(first_sorted_bound_at_least(bounds, kNaN), 4u);
    EXPECT_EQ(first_sorted_bound_at_least({}, 0), 0u);
}

} // namespace
