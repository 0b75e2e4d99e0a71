#include "svg/svg_track.h"

#include <algorithm>
#include <cmath>

namespace Tavrin::svganim {

namespace {

// Progress within the cycle; may be non-finite, which selects the first key.
double progress(const Track& track, double t_ms) {
    if (!track.animated) return 0;
    if (track.dur_ms <= 0) return 1;
    if (track.infinite) return std::fmod(t_ms, track.dur_ms) / track.dur_ms;
    const double u = t_ms / track.dur_ms;
    return std::isnan(u) ? u : std::min(1.0, u);
}

struct KeyPick {
    std::size_t i = 0;   // key, or first key of the segment
    double s = 0;        // local progress within the segment
    bool between = false;
};

std::size_t key_count(const Track& track) { return std::min(track.key_times.size(), track.values.size()); }

KeyPick pick_key(const Track& track, double u) {
    const std::size_t n = key_count(track);
    const std::vector<double>& kt = track.key_times;
    if (n == 0 || !std::isfinite(u) || u <= kt[0]) return {};
    if (u >= kt[n - 1]) return {n - 1, 0, false};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!(u <= kt[i + 1])) continue;
        const double span = kt[i + 1] - kt[i];
        double s = span > 0 ? (u - kt[i]) / span : 0;
        if (i < track.timings.size() && track.timings[i].bezier) s = ease(track.timings[i], s);
        return {i, s, true};
    }
    // Only reachable with non-finite key times: stay on the first key.
    return {};
}

// The key value, capped at the six numbers any track kind reads.
struct KeyValue {
    std::array<double, 6> v{};
    std::size_t n = 0;
};

KeyValue key_value(const Track& track, const KeyPick& pick) {
    KeyValue out;
    if (key_count(track) == 0) return out;
    const std::vector<double>& from = track.values[pick.i];
    if (!pick.between) {
        out.n = std::min<std::size_t>(from.size(), 6);
        std::copy_n(from.begin(), out.n, out.v.begin());
        return out;
    }
    const std::vector<double>& to = track.values[pick.i + 1];
    out.n = std::min<std::size_t>({from.size(), to.size(), 6});
    for (std::size_t k = 0; k < out.n; ++k) out.v[k] = from[k] + (to[k] - from[k]) * pick.s;
    return out;
}

// Builds the matrix of a segment whose two keys name the same functions, from their
// interpolated arguments: a 0deg -> 360deg rotation turns instead of standing still.
Mat interpolate_functions(const Track& track, const KeyPick& pick) {
    const std::vector<TransformFn>& from = track.key_fns[pick.i];
    const std::vector<TransformFn>& to = track.key_fns[pick.i + 1];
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

bool uses_function_interpolation(const Track& track, const KeyPick& pick) {
    return pick.between && pick.i < track.fn_segments.size() && track.fn_segments[pick.i] &&
           pick.i + 1 < track.key_fns.size();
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
    const std::vector<Point>& path = track.path;
    const std::vector<double>& len = track.path_len;
    if (path.empty()) return {};
    if (path.size() == 1 || len.size() != path.size() || !(len.back() > 0)) return path[0];
    const double distance = clamp01(d) * len.back();
    for (std::size_t j = 0; j + 1 < path.size(); ++j) {
        if (!(distance <= len[j + 1])) continue;
        const double span = len[j + 1] - len[j];
        const double fraction = span > 0 ? (distance - len[j]) / span : 0;
        return {path[j].x + fraction * (path[j + 1].x - path[j].x),
                path[j].y + fraction * (path[j + 1].y - path[j].y)};
    }
    return path[0];
}

Mat transform_of(const Track& track, const KeyValue& kv) {
    const auto& v = kv.v;
    switch (track.kind) {
    case TrackKind::Rotate: {
        const double angle = kv.n > 0 ? v[0] : 0;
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
    for (int step = 0; step < 32; ++step) {
        m = (lo + hi) * 0.5;
        if (s > curve(m, timing.x1, timing.x2)) lo = m;
        else hi = m;
    }
    return curve(m, timing.y1, timing.y2);
}

TrackOutput evaluate_track(const Track& track, double t_ms) {
    const KeyPick pick = pick_key(track, progress(track, t_ms));
    switch (track.kind) {
    case TrackKind::Rotate:
    case TrackKind::Translate:
    case TrackKind::Scale: {
        const Mat m = transform_of(track, key_value(track, pick));
        return from_matrix(track.additive ? track.base * m : m);
    }
    case TrackKind::Matrix: {
        if (uses_function_interpolation(track, pick)) return from_matrix(interpolate_functions(track, pick));
        const KeyValue kv = key_value(track, pick);
        if (kv.n < 6) return {};
        return TrackOutput{true, kv.v};
    }
    case TrackKind::MotionPath: {
        const KeyValue kv = key_value(track, pick);
        const Point p = motion_position(track, kv.n > 0 ? kv.v[0] : 0);
        return from_matrix(translation(p.x, p.y));
    }
    case TrackKind::Opacity:
    case TrackKind::ScalarAttribute: {
        const KeyValue kv = key_value(track, pick);
        if (kv.n == 0) return {};
        return from_number(kv.v[0]);
    }
    }
    return {};
}

void mark_function_segments(Track& track) {
    track.fn_segments.assign(track.key_fns.empty() ? 0 : track.key_fns.size() - 1, 0);
    for (std::size_t i = 0; i < track.fn_segments.size(); ++i) {
        const auto& a = track.key_fns[i];
        const auto& b = track.key_fns[i + 1];
        bool same = !a.empty() && a.size() == b.size();
        for (std::size_t k = 0; same && k < a.size(); ++k) same = a[k].kind == b[k].kind;
        track.fn_segments[i] = same;
    }
}

} // namespace Tavrin::svganim
