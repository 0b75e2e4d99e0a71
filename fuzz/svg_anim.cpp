// Any bytes make an animator; bakes never crash, depend only on the time, and a document
// with nothing to animate comes back unchanged.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "svg/tsvganim.h"

namespace {

constexpr double kTimes[] = {0,      1,       -1,       16,      500.5,   1000,     2500,
                             -250,   1e9,     -1e9,     1e308,   -1e308,  DBL_MAX,  DBL_MIN,
                             5e-324, -0.0,    std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Tavrin::SvgAnimator animator(text);

    std::vector<std::string> frames;
    for (double t : kTimes) {
        frames.push_back(animator.bake(t));
        check(animator.bake(t) == frames.back());
    }

    Tavrin::SvgAnimator again(text);
    check(again.animated() == animator.animated());
    const double a = again.duration_ms(), b = animator.duration_ms();
    check(a == b || (std::isnan(a) && std::isnan(b)));
    Tavrin::SvgAnimator moved(std::move(again));
    for (std::size_t i = 0; i < frames.size(); ++i) check(moved.bake(kTimes[i]) == frames[i]);

    // Without animation or style elements there is nothing to cut or write.
    const bool plain = text.find("<animate") == std::string_view::npos && text.find("<style") == std::string_view::npos;
    if (plain) check(!animator.animated());
    for (const std::string& frame : frames) {
        if (plain) check(frame == text);
        if (!animator.animated()) check(frame == frames.front());
    }
    return 0;
}
