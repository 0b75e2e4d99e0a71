#pragma once

// The animator's private implementation, shared by the files that build and bake it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "svg/svg_track.h"
#include "svg/svg_xml.h"
#include "svg/tsvganim.h"

namespace Tavrin {

namespace svganim {

// One attribute that some track writes: a target element's transform, opacity or scalar.
struct Slot {
    enum class Channel { Transform, Opacity, Scalar };
    std::int32_t node = -1;
    Channel channel = Channel::Transform;
    std::string attr;
};

// An edit of every frame, worked out at construction; a frame only fills in the numbers.
struct PlannedEdit {
    enum class Kind { Cut, Replace, Insert };
    Kind kind = Kind::Cut;
    std::size_t pos = 0;
    std::size_t len = 0;
    std::vector<std::uint32_t> slots;  // Replace: one slot; Insert: the element's new attributes in order
};

struct BakePlan {
    std::vector<Slot> slots;
    std::vector<PlannedEdit> edits;  // ascending by position
};

BakePlan plan_bake(const XmlTree& doc, std::vector<Track>& tracks, const std::vector<std::int32_t>& removed);

} // namespace svganim

struct SvgAnimator::Impl {
    svganim::XmlTree doc;
    std::vector<svganim::Track> tracks;
    std::vector<std::int32_t> removed_nodes;
    double duration_ms = 0;
    bool animated = false;
    svganim::BakePlan plan;

    explicit Impl(std::string_view svg);

    void parse_smil();
    void parse_css();
    std::vector<std::int32_t> match_selector(std::string_view selector) const;
    std::string bake(double t_ms) const;
};

} // namespace Tavrin
