// CSS-heavy SVG: the input up to "%%\n" is the style sheet, the rest the markup it
// animates (a few classed and named elements when there is none). Bakes never crash,
// depend only on the time, never write a non-finite number, and move with the animator.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "svg/tsvganim.h"

namespace {

using fuzz::require;

constexpr double kTimes[] = {0, 16, 250, 500, 999.5, 1000, 1e6, -16, 1e300, DBL_MIN,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};

constexpr std::string_view default_body =
    R"~(<g class="a b" id="x"><rect class="a" width="2" height="2" transform="scale(2)"/><circle id="c" r="1"/>)~"
    R"~(<path class="b" d="M0 0 L4 4" opacity="0.5"/></g><rect class="c"/><text class="a c">t</text>)~";

std::size_t count(std::string_view text, std::string_view word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Written numbers are finite, so no "nan" or "inf" appears anew; checked only where the one
// cut is our own style element, since a cut could join the letters around it.
void check_finite(std::string_view source, std::string_view frame)
{
    if (source.find("<animate") != std::string_view::npos || count(source, "<style") != 1)
        return;
    require(count(frame, "nan") <= count(source, "nan"));
    require(count(frame, "inf") <= count(source, "inf"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = fuzz::split_input(input, "%%\n", 2);
    const std::string_view body = parts.size() > 1 ? parts[1] : default_body;
    const std::string svg = "<svg><style>" + std::string(parts[0]) + "</style>" + std::string(body) + "</svg>";

    const Tavrin::SvgAnimator animator(svg);
    std::vector<std::string> frames;
    for (double t : kTimes) {
        frames.push_back(animator.bake(t));
        require(animator.bake(t) == frames.back());
        check_finite(svg, frames.back());
    }
    if (!animator.animated())
        for (const std::string& frame : frames)
            require(frame == frames.front());

    Tavrin::SvgAnimator again(svg);
    require(again.animated() == animator.animated());
    Tavrin::SvgAnimator moved(std::move(again));
    for (std::size_t i = 0; i < frames.size(); ++i)
        require(moved.bake(kTimes[i]) == frames[i]);
    return 0;
}
