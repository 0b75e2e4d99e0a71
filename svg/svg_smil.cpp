// SMIL animate / animateTransform elements into tracks.

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

#include "svg/svg_impl.h"

namespace Tavrin {

namespace {

using svganim::Timing;
using svganim::Track;
using svganim::TrackKind;
using svganim::XmlNode;

// Besides opacity and transform, the only attributeName values a plain animate can drive; an
// element naming another one gets no track and is not added to removed_nodes.
constexpr std::array<std::string_view, 18> kAttrs = {
    "x",  "y",  "width", "height", "cx",           "cy",                "r",      "rx",           "ry",
    "x1", "y1", "x2",    "y2",     "stroke-width", "stroke-dashoffset", "offset", "fill-opacity", "stroke-opacity"};

bool is_scalar_anim_attr(std::string_view name) {
    return std::find(kAttrs.begin(), kAttrs.end(), name) != kAttrs.end();
}

TrackKind transform_kind(std::string_view type) {
    if (type == "translate") return TrackKind::Translate;
    if (type == "scale") return TrackKind::Scale;
    return TrackKind::Rotate;
}

// The kind of track an animation element drives, or false when it is not one we bake.
bool animation_kind(const XmlNode& el, TrackKind& kind) {
    const std::string_view type = el.attr("type");
    // The element name settles it here and attributeName is not consulted; type only picks the
    // transform.
    if (el.name == "animateTransform") {
        kind = transform_kind(type);
        return true;
    }
    const std::string_view attribute = el.attr("attributeName");
    if (attribute == "opacity") kind = TrackKind::Opacity;
    else if (attribute == "transform") kind = transform_kind(type);
    else if (is_scalar_anim_attr(attribute)) kind = TrackKind::ScalarAttribute;
    else return false;
    return true;
}

// A non-empty values list wins over from, and to wins over by. With from "10 20" and by "5" the
// second key is 15 and 20, as a number without a partner stays unchanged. With neither values nor
// from the result is empty, and parse_smil makes no track.
std::vector<std::vector<double>> read_values(const XmlNode& el) {
    std::vector<std::vector<double>> values;
    if (const std::string_view list = el.attr("values"); !list.empty()) {
        for (std::string_view piece : svganim::split(list, ';')) values.push_back(svganim::parse_doubles(piece));
        return values;
    }
    if (!el.find_attr("from")) return values;
    std::vector<double> from = svganim::parse_doubles(el.attr("from"));
    if (el.find_attr("to")) {
        values.push_back(std::move(from));
        values.push_back(svganim::parse_doubles(el.attr("to")));
    } else if (el.find_attr("by")) {
        const std::vector<double> by = svganim::parse_doubles(el.attr("by"));
        std::vector<double> to = from;
        for (std::size_t k = 0; k < std::min(to.size(), by.size()); ++k) to[k] += by[k];
        values.push_back(std::move(from));
        values.push_back(std::move(to));
    }
    return values;
}

std::vector<double> read_key_times(const XmlNode& el, std::size_t count) {
    std::vector<double> times;
    if (const std::string_view list = el.attr("keyTimes"); !list.empty())
        for (std::string_view piece : svganim::split(list, ';')) times.push_back(svganim::leading_number(piece));
    if (times.size() != count) {
        times.clear();
        for (std::size_t i = 0; i < count; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(count - 1));
    }
    return times;
}

std::vector<Timing> read_splines(const XmlNode& el) {
    std::vector<Timing> timings;
    if (el.attr("calcMode") != "spline" || !el.find_attr("keySplines")) return timings;
    for (std::string_view piece : svganim::split(el.attr("keySplines"), ';')) {
        const std::vector<double> n = svganim::parse_doubles(piece);
        Timing timing;
        // A piece without four numbers still takes its place as a linear Timing, because pick_key
        // finds timings by segment index and the later ones would shift.
        if (n.size() == 4) timing = Timing{n[0], n[1], n[2], n[3], true};
        timings.push_back(timing);
    }
    return timings;
}

} // namespace

void SvgAnimator::Impl::parse_smil() {
    // A parent's own transform, parsed once however many additive children it has.
    std::unordered_map<std::int32_t, svganim::Mat> bases;
    const auto is_animation = [](const XmlNode& el) { return el.name == "animate" || el.name == "animateTransform"; };
    const auto count = static_cast<std::size_t>(std::count_if(doc.nodes.begin(), doc.nodes.end(), is_animation));
    tracks.reserve(count);
    removed_nodes.reserve(count);
    for (std::size_t index = 0; index < doc.nodes.size(); ++index) {
        const XmlNode& el = doc.nodes[index];
        // An animation drives its parent, so one without a parent has no target.
        if (!is_animation(el) || el.parent < 0) continue;
        TrackKind kind{};
        if (!animation_kind(el, kind)) continue;

        Track track;
        track.node = el.parent;
        track.kind = kind;
        if (kind == TrackKind::ScalarAttribute) track.attr.assign(el.attr("attributeName"));
        // A missing dur counts as 0, for which progress returns 1 at any moment.
        track.dur_ms = el.find_attr("dur") ? svganim::parse_duration_ms(el.attr("dur")) : 0.0;
        track.infinite = el.attr("repeatCount") == "indefinite";
        track.additive = el.attr("additive") == "sum";
        if (track.additive) {
            // try_emplace tells whether the entry is new, so the transform is parsed for the
            // parent's first additive child alone.
            const auto [base, fresh] = bases.try_emplace(el.parent);
            if (fresh) base->second = svganim::parse_transform_list(doc.nodes[el.parent].attr("transform"));
            track.base = base->second;
        }
        auto keys = std::make_shared<svganim::TrackKeys>();
        keys->values = read_values(el);
        // Fewer than two keys make no track, yet the element still goes into removed_nodes below.
        // Elements skipped by the continues above do not.
        if (keys->values.size() >= 2) {
            keys->times = read_key_times(el, keys->values.size());
            keys->timings = read_splines(el);
            // Must follow the final times and come before track.keys makes the keys const, since
            // pick_key chooses its search by this flag.
            svganim::mark_ascending(*keys);
            track.keys = std::move(keys);
            tracks.push_back(std::move(track));
        }
        removed_nodes.push_back(static_cast<std::int32_t>(index));
    }
}

} // namespace Tavrin
