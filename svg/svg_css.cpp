// CSS keyframe animations inside style elements.

#include "svg/svg_impl.h"

namespace Tavrin {

void SvgAnimator::Impl::parse_css() {}

std::vector<std::int32_t> SvgAnimator::Impl::match_selector(std::string_view) const { return {}; }

} // namespace Tavrin
