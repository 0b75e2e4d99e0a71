#pragma once

// Animation tracks and their evaluation at one moment.

#include <array>
#include <cstddef>
#include <cstdint>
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

struct Track {
    std::int32_t node = -1;
    TrackKind kind = TrackKind::Matrix;
    std::vector<double> key_times;
    std::vector<std::vector<double>> values;
    std::vector<Timing> timings;
    double dur_ms = 0;
    bool infinite = false;
    bool additive = false;
    Mat base;
    std::string attr;
    bool animated = true;
    std::vector<Point> path;
    std::vector<double> path_len;
    // Keyframed CSS transforms: the function list of each key, and per segment whether both
    // ends name the same functions, so the arguments are interpolated instead of the matrix.
    std::vector<std::vector<TransformFn>> key_fns;
    std::vector<char> fn_segments;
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
void mark_function_segments(Track& track);

} // namespace Tavrin::svganim
