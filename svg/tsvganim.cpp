#include "svg/tsvganim.h"

namespace Tavrin {

// Placeholder until the scanner and the tracks land: every frame is the source text.
struct SvgAnimator::Impl {
    std::string src;
};

SvgAnimator::SvgAnimator(std::string_view svg) : impl(std::make_unique<Impl>(Impl{std::string(svg)})) {}
SvgAnimator::~SvgAnimator() = default;
SvgAnimator::SvgAnimator(SvgAnimator&& other) noexcept = default;
SvgAnimator& SvgAnimator::operator=(SvgAnimator&& other) noexcept = default;

bool SvgAnimator::animated() const { return false; }
double SvgAnimator::duration_ms() const { return 0; }
std::string SvgAnimator::bake(double) const { return impl ? impl->src : std::string(); }

} // namespace Tavrin
