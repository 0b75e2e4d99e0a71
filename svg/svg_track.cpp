/*
 * Turns a track and a moment in milliseconds into the numbers the track contributes to a frame.
 * evaluate_track reduces the time to progress within the cycle, pick_key finds the key or segment
 * with its eased local position, and a branch chosen by kind then interpolates and builds a matrix
 * or a single number. Evaluation only reads the keys, which tracks may share, so the two mark
 * functions must have run before it. Unmarked keys still evaluate, but times are searched by
 * walking and matrix keys are blended number by number.
 */
#include "svg/svg_track.h"

#include <algorithm>
#include <cmath>

namespace Tavrin::svganim {

namespace {

// Progress within the cycle; may be non-finite, which selects the first key.
double progress(const Track& track, double t_ms) {
    if (!track.animated) return 0;
    if (track.dur_ms <= 0) return 1;
    // fmod wraps the time: 5000 ms in a 2000 ms cycle leaves 1000, so 0.5.
    if (track.infinite) return std::fmod(t_ms, track.dur_ms) / track.dur_ms;
    const double u = t_ms / track.dur_ms;
    // std::min(1.0, u) would turn NaN into 1 and select the last key; passing NaN on makes
    // pick_key choose the first.
    return std::isnan(u) ? u : std::min(1.0, u);
}

struct KeyPick {
    std::size_t i = 0;   // key, or first key of the segment
    double s = 0;        // local progress within the segment
    bool between = false;
};

const TrackKeys& keys_of(const Track& track) {
    // A static empty set stands in for absent keys, so the returned reference stays valid.
    static const TrackKeys none;
    return track.keys ? *track.keys : none;
}

// The shorter list decides, so an index below this count is valid in both.
std::size_t key_count(const TrackKeys& keys) { return std::min(keys.times.size(), keys.values.size()); }

KeyPick pick_key(const TrackKeys& keys, double u) {
    const std::size_t n = key_count(keys);
    const std::vector<double>& kt = keys.times;
    if (n == 0 || !std::isfinite(u) || u <= kt[0]) return {};
    if (u >= kt[n - 1]) return {n - 1, 0, false};
    // Many stops are common in exported CSS; bisect when the times allow it.
    const std::size_t end = keys.ascending && kt.size() == n ? first_sorted_bound_at_least(kt, u)
                                                             : first_bound_at_least(kt, u);
    // None found: only with non-finite key times. Stay on the first key.
    if (end >= n) return {};
    // For times 0, 0.5, 1 and u = 0.75, end is 2, i is 1 and s is 0.5. If two keys share the time
    // 0.5, u = 0.5 still belongs to the segment before them.
    const std::size_t i = end - 1;
    const double span = kt[i + 1] - kt[i];
    double s = span > 0 ? (u - kt[i]) / span : 0;
    // timings may be shorter than the list of segments; a segment without one stays linear.
    if (i < keys.timings.size() && keys.timings[i].bezier) s = ease(keys.timings[i], s);
    return {i, s, true};
}

// The key value, capped at the six numbers any track kind reads.
struct KeyValue {
    std::array<double, 6> v{};
    std::size_t n = 0;
};

KeyValue key_value(const TrackKeys& keys, const KeyPick& pick) {
    KeyValue out;
    if (key_count(keys) == 0) return out;
    const std::vector<double>& from = keys.values[pick.i];
    if (!pick.between) {
        out.n = std::min<std::size_t>(from.size(), 6);
        std::copy_n(from.begin(), out.n, out.v.begin());
        return out;
    }
    const std::vector<double>& to = keys.values[pick.i + 1];
    // Keys of unequal length yield only the numbers both have.
    out.n = std::min<std::size_t>({from.size(), to.size(), 6});
    for (std::size_t k = 0; k < out.n; ++k) out.v[k] = from[k] + (to[k] - from[k]) * pick.s;
    return out;
}

// Builds the matrix of a segment whose two keys name the same functions, from their
// interpolated arguments: a 0deg -> 360deg rotation turns instead of standing still.
Mat interpolate_functions(const TrackKeys& keys, const KeyPick& pick) {
    // Needs a segment marked by mark_function_segments, so that both lists match in length and
    // kinds. The product follows list order, as matrices do not commute.
    const std::vector<TransformFn>& from = *keys.fns[pick.i];
    const std::vector<TransformFn>& to = *keys.fns[pick.i + 1];
    Mat running;
    for (std::size_t k = 0; k < from.size(); ++k) {
        TransformFn fn = from[k];
        for (std::size_t a = 0; a < fn.args.size(); ++a)
            fn.args[a] = from[k].args[a] + (to[k].args[a] - from[k].args[a]) * pick.s;
        fn.centred = from[k].centred || to[k].centred;
        fn.identity = from[k].identity && to[k].identity;
        running = running * transform_fn_matrix(fn);
    }
    return running;
}

bool uses_function_interpolation(const TrackKeys& keys, const KeyPick& pick) {
    return pick.between && pick.i < keys.fn_segments.size() && keys.fn_segments[pick.i] &&
           pick.i + 1 < keys.fns.size();
}

TrackOutput from_matrix(const Mat& m) { return TrackOutput{true, {m.a, m.b, m.c, m.d, m.e, m.f}}; }

TrackOutput from_number(double v) {
    TrackOutput out;
    out.set = true;
    out.numbers[0] = v;
    return out;
}

double clamp01(double d) { return d < 0 ? 0 : (d > 1 ? 1 : d); }

Point motion_position(const Track& track, double d) {
    if (!track.path) return {};
    const std::vector<Point>& path = track.path->points;
    const std::vector<double>& len = track.path->lengths;
    if (path.empty()) return {};
    if (path.size() == 1 || len.size() != path.size() || !(len.back() > 0)) return path[0];
    // With lengths 0, 10, 30 and d = 0.5, distance is 15, end is 2 and the point lies a quarter of
    // the way from path[1] to path[2]. A NaN d passes through clamp01 and gives path[0].
    const double distance = clamp01(d) * len.back();
    // Cumulative lengths never decrease, and a NaN would have reached the last one.
    const std::size_t end = first_sorted_bound_at_least(len, distance);
    if (end >= len.size()) return path[0];
    const std::size_t j = end - 1;
    const double span = len[j + 1] - len[j];
    const double fraction = span > 0 ? (distance - len[j]) / span : 0;
    return {path[j].x + fraction * (path[j + 1].x - path[j].x), path[j].y + fraction * (path[j + 1].y - path[j].y)};
}

Mat transform_of(const Track& track, const KeyValue& kv) {
    const auto& v = kv.v;
    switch (track.kind) {
    case TrackKind::Rotate: {
        const double angle = kv.n > 0 ? v[0] : 0;
        // A centre counts only when both its coordinates are present.
        const bool centred = kv.n >= 3;
        return rotation_about(angle, centred ? v[1] : 0, centred ? v[2] : 0);
    }
    case TrackKind::Translate:
        if (kv.n == 0) return Mat{};
        return translation(v[0], kv.n >= 2 ? v[1] : 0);
    case TrackKind::Scale:
        if (kv.n == 0) return Mat{};
        return scaling(v[0], kv.n >= 2 ? v[1] : v[0]);
    default: return Mat{};
    }
}

} // namespace

double ease(const Timing& timing, double s) {
    auto curve = [](double m, double p1, double p2) {
        const double r = 1 - m;
        return 3 * r * r * m * p1 + 3 * r * m * m * p2 + m * m * m;
    };
    double lo = 0, hi = 1, m = 0;
    // Bisects for the m whose x equals s, then returns y at that m; 32 halvings narrow it to
    // 2^-32. This relies on x rising with m, which holds when x1 and x2 lie within 0 to 1.
    for (int step = 0; step < 32; ++step) {
        m = (lo + hi) * 0.5;
        if (s > curve(m, timing.x1, timing.x2)) lo = m;
        else hi = m;
    }
    return curve(m, timing.y1, timing.y2);
}

TrackOutput evaluate_track(const Track& track, double t_ms) {
    const TrackKeys& keys = keys_of(track);
    const KeyPick pick = pick_key(keys, progress(track, t_ms));
    switch (track.kind) {
    case TrackKind::Rotate:
    case TrackKind::Translate:
    case TrackKind::Scale: {
        const Mat m = transform_of(track, key_value(keys, pick));
        return from_matrix(track.additive ? track.base * m : m);
    }
    case TrackKind::Matrix: {
        if (uses_function_interpolation(keys, pick)) return from_matrix(interpolate_functions(keys, pick));
        const KeyValue kv = key_value(keys, pick);
        // Fewer than six numbers leave the output unset instead of giving a matrix padded with
        // zeros.
        if (kv.n < 6) return {};
        return TrackOutput{true, kv.v};
    }
    case TrackKind::MotionPath: {
        const KeyValue kv = key_value(keys, pick);
        const Point p = motion_position(track, kv.n > 0 ? kv.v[0] : 0);
        return from_matrix(translation(p.x, p.y));
    }
    case TrackKind::Opacity:
    case TrackKind::ScalarAttribute: {
        const KeyValue kv = key_value(keys, pick);
        if (kv.n == 0) return {};
        return from_number(kv.v[0]);
    }
    }
    return {};
}

void mark_function_segments(TrackKeys& keys) {
    // The empty case is separate because size() - 1 would wrap round in an unsigned type.
    keys.fn_segments.assign(keys.fns.empty() ? 0 : keys.fns.size() - 1, 0);
    for (std::size_t i = 0; i < keys.fn_segments.size(); ++i) {
        const auto& a = *keys.fns[i];
        const auto& b = *keys.fns[i + 1];
        bool same = !a.empty() && a.size() == b.size();
        for (std::size_t k = 0; same && k < a.size(); ++k) same = a[k].kind == b[k].kind;
        keys.fn_segments[i] = same;
    }
}

void mark_ascending(TrackKeys& keys) {
    const std::vector<double>& t = keys.times;
    // is_sorted alone would accept 0, NaN, 1, as every comparison with NaN is false. Equal
    // neighbouring times count as ascending.
    keys.ascending = std::none_of(t.begin(), t.end(), [](double v) { return std::isnan(v); }) &&
                     std::is_sorted(t.begin(), t.end());
}

std::size_t first_bound_at_least(const std::vector<double>& bounds, double x) {
    // Starts at 1 so that a caller can take the result minus 1 as the segment's first key.
    for (std::size_t k = 1; k < bounds.size(); ++k)
        if (x <= bounds[k]) return k;
    return bounds.size();
}

std::size_t first_sorted_bound_at_least(const std::vector<double>& bounds, double x) {
    // lower_bound would answer 1 for a NaN x where the walk finds nothing, so the guard keeps both
    // alike. It also keeps begin() + 1 in range when bounds is empty.
    if (bounds.size() < 2 || std::isnan(x)) return bounds.size();
    return static_cast<std::size_t>(std::lower_bound(bounds.begin() + 1, bounds.end(), x) - bounds.begin());
}

} // namespace Tavrin::svganim
