#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Tavrin {

// Bakes an animated SVG (SMIL animate/animateTransform and CSS keyframes) into the static
// SVG text it shows at a given time. All scanning and parsing happens in the constructor;
// bake() only evaluates the animation tracks and splices the results into the source.
class SvgAnimator {
public:
    explicit SvgAnimator(std::string_view svg);
    ~SvgAnimator();

    SvgAnimator(SvgAnimator&& other) noexcept;
    SvgAnimator& operator=(SvgAnimator&& other) noexcept;
    SvgAnimator(const SvgAnimator&) = delete;
    SvgAnimator& operator=(const SvgAnimator&) = delete;

    // True when anything in the document depends on time.
    bool animated() const;
    // Longest cycle among the time-dependent animations, in milliseconds.
    double duration_ms() const;
    // The SVG text at t_ms milliseconds; the same time always gives the same text.
    std::string bake(double t_ms) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace Tavrin
