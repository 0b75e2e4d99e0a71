/*
 * Builds the animator once from the SVG text, scanning the elements, reading the SMIL and CSS
 * tracks, taking the longest animated cycle as the duration and planning the bake, then answers
 * queries from that stored state.
 */
#include "svg/tsvganim.h"

#include "svg/svg_impl.h"

namespace Tavrin {

SvgAnimator::Impl::Impl(std::string_view svg) {
    doc.src.assign(svg);
    svganim::scan_xml(doc);
    parse_smil();
    parse_css();
    for (const svganim::Track& track : tracks) {
        if (!track.animated) continue;
        animated = true;
        if (track.dur_ms > duration_ms) duration_ms = track.dur_ms;
    }
    plan = svganim::plan_bake(doc, tracks, removed_nodes);
}

SvgAnimator::SvgAnimator(std::string_view svg) : impl(std::make_unique<Impl>(svg)) {}
SvgAnimator::~SvgAnimator() = default;
SvgAnimator::SvgAnimator(SvgAnimator&& other) noexcept = default;
SvgAnimator& SvgAnimator::operator=(SvgAnimator&& other) noexcept = default;

// A moved-from animator has no impl, so the queries fall back to false, 0 and empty text.
bool SvgAnimator::animated() const { return impl && impl->animated; }
double SvgAnimator::duration_ms() const { return impl ? impl->duration_ms : 0.0; }
std::string SvgAnimator::bake(double t_ms) const { return impl ? impl->bake(t_ms) : std::string(); }

} // namespace Tavrin
