#pragma once

// Animation tracks and their evaluation at one moment.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svg/svg_values.h"

namespace Tavrin::svganim {

enum class TrackKind : std::int32_t {
    Rotate = 0,
    Translate = 1,
    Scale = 2,
    Matrix = 3,
    MotionPath = 4,
    Opacity = 5,
    ScalarAttribute = 6,
};

// Easing of one segment: cubic Bezier from (0, 0) to (1, 1) through two inner control points.
struct Timing {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    bool bezier = false;
};

struct Point {
    double x = 0, y = 0;
};

// The keys of a track. One CSS rule's tracks share them (and the parsed transform of each
// keyframe is shared by all of that keyframe's selectors), so many targets cost no copies.
struct TrackKeys {
    std::vector<double> times;
    std::vector<std::vector<double>> values;
    std::vector<Timing> timings;
    // Keyframed CSS transforms: the function list of each key, and per segment whether both
    // ends name the same functions, so the arguments are interpolated instead of the matrix.
    std::vector<std::shared_ptr<const std::vector<TransformFn>>> fns;
    std::vector<char> fn_segments;
    // The times never decrease (and none is NaN), so a segment is found by bisection.
    bool ascending = false;
};

// The flattened motion path of a MotionPath track with the cumulative length at each point.
struct MotionPath {
    std::vector<Point> points;
    std::vector<double> lengths;
};

struct Track {
    std::int32_t node = -1;
    TrackKind kind = TrackKind::Matrix;
    std::shared_ptr<const TrackKeys> keys;  // none: no keys
    double dur_ms = 0;
    bool infinite = false;
    bool additive = false;
    Mat base;
    std::string attr;
    bool animated = true;
    std::shared_ptr<const MotionPath> path;  // MotionPath tracks only
    // Output slot of the baked frame this track writes to.
    std::uint32_t slot = 0;
};

// What a track contributes to a frame: six matrix numbers, or one number.
struct TrackOutput {
    bool set = false;
    std::array<double, 6> numbers{};
};

double ease(const Timing& timing, double s);
TrackOutput evaluate_track(const Track& track, double t_ms);

// Marks the segments of a keyframed transform whose two keys name the same functions.
void mark_function_segments(TrackKeys& keys);
// Sets TrackKeys::ascending; every maker of keys calls it last.
void mark_ascending(TrackKeys& keys);

// The smallest k >= 1 with x <= bounds[k], bounds.size() when there is none: by walking
// the bounds, or, when they never decrease and hold no NaN, by bisection (same answer).
std::size_t first_bound_at_least(const std::vector<double>& bounds, double x);
std::size_t first_sorted_bound_at_least(const std::vector<double>& bounds, double x);

} // namespace Tavrin::svganim
