// Frames: every track evaluated at one time, spliced into the source text.

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "svg/svg_impl.h"

namespace Tavrin {

namespace svganim {

namespace {

// A slot names one attribute of one element. Opacity and scalar tracks have their own; the other
// kinds share "transform", so motion and matrix tracks on one element compete for a single slot.
Slot slot_of(const Track& track) {
    Slot slot;
    slot.node = track.node;
    switch (track.kind) {
    case TrackKind::Opacity:
        slot.channel = Slot::Channel::Opacity;
        slot.attr = "opacity";
        break;
    case TrackKind::ScalarAttribute:
        slot.channel = Slot::Channel::Scalar;
        slot.attr = track.attr;
        break;
    default:
        slot.channel = Slot::Channel::Transform;
        slot.attr = "transform";
        break;
    }
    return slot;
}

// Output order: elements in document order; per element transform, opacity, then the
// scalar attributes by name.
auto slot_key(const Slot& s) { return std::tie(s.node, s.channel, s.attr); }

// Tracks of one element mostly come in runs (many animations under one parent), so a run
// adds one slot and is looked up once.
std::vector<Slot> assign_slots(std::vector<Track>& tracks) {
    std::vector<Slot> slots;
    for (const Track& track : tracks) {
        Slot slot = slot_of(track);
        // Drops repeats within a run; repeats further apart go in the sort and unique below.
        if (slots.empty() || slot_key(slots.back()) != slot_key(slot)) slots.push_back(std::move(slot));
    }
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return slot_key(a) < slot_key(b); });
    slots.erase(std::unique(slots.begin(), slots.end(),
                            [](const Slot& a, const Slot& b) { return slot_key(a) == slot_key(b); }),
                slots.end());
    // Opacity on node 4, transform on node 2 and opacity on node 4 again give the slots {2
    // transform, 4 opacity} and the slot numbers 1, 0, 1.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Slot mine = slot_of(tracks[i]);
        if (i > 0 && slot_key(slots[tracks[i - 1].slot]) == slot_key(mine)) {
            tracks[i].slot = tracks[i - 1].slot;
            continue;
        }
        // Finds an exact match, since slots holds the key of each track.
        const auto it = std::lower_bound(slots.begin(), slots.end(), mine,
                                         [](const Slot& a, const Slot& b) { return slot_key(a) < slot_key(b); });
        tracks[i].slot = static_cast<std::uint32_t>(it - slots.begin());
    }
    return slots;
}

// Relies on slots being sorted by node: each pass of the outer loop takes the run of one element
// and gathers its missing attributes into a single insertion.
void plan_attribute_edits(const XmlTree& doc, const std::vector<Slot>& slots, std::vector<PlannedEdit>& edits) {
    std::size_t i = 0;
    while (i < slots.size()) {
        const std::int32_t node_index = slots[i].node;
        PlannedEdit insertion{PlannedEdit::Kind::Insert, 0, 0, {}};
        for (; i < slots.size() && slots[i].node == node_index; ++i) {
            // The slot is passed over but i still advances, so a track without a valid node gets
            // no edit.
            if (node_index < 0 || static_cast<std::size_t>(node_index) >= doc.nodes.size()) continue;
            const XmlNode& node = doc.nodes[node_index];
            insertion.pos = node.name_end;
            const Attr* existing = node.find_attr(slots[i].attr);
            // An attribute without a quoted value cannot be replaced in place: add a new one.
            if (existing && existing->value_begin > 0) {
                // Covers the value between the quotes, so the replacement text is the bare value.
                edits.push_back({PlannedEdit::Kind::Replace, existing->value_begin,
                                 existing->value_end - existing->value_begin,
                                 {static_cast<std::uint32_t>(i)}});
            } else {
                insertion.slots.push_back(static_cast<std::uint32_t>(i));
            }
        }
        if (!insertion.slots.empty()) edits.push_back(std::move(insertion));
    }
}

void append_value(std::string& out, const Slot& slot, const TrackOutput& value) {
    if (slot.channel != Slot::Channel::Transform) {
        append_number(out, value.numbers[0]);
        return;
    }
    out += "matrix(";
    for (std::size_t k = 0; k < 6; ++k) {
        if (k > 0) out += ',';
        append_number(out, value.numbers[k]);
    }
    out += ')';
}

// Checks the whole array, also for slots that write just the first number.
bool all_finite(const TrackOutput& value) {
    return std::all_of(value.numbers.begin(), value.numbers.end(), [](double n) { return std::isfinite(n); });
}

// A Replace with no value this frame is inactive, which leaves the source attribute as written.
bool is_active(const PlannedEdit& edit, const std::vector<TrackOutput>& frame) {
    if (edit.kind == PlannedEdit::Kind::Cut) return true;
    return std::any_of(edit.slots.begin(), edit.slots.end(), [&](std::uint32_t s) { return frame[s].set; });
}

// A Replace takes its slot as set, which is_active has ensured; an insertion may hold a mix, so it
// skips the unset ones. Its text starts with a space because it goes right after the element name.
void append_edit_text(std::string& out, const PlannedEdit& edit, const std::vector<Slot>& slots,
                      const std::vector<TrackOutput>& frame) {
    if (edit.kind == PlannedEdit::Kind::Replace) {
        append_value(out, slots[edit.slots[0]], frame[edit.slots[0]]);
        return;
    }
    for (std::uint32_t s : edit.slots) {
        if (!frame[s].set) continue;
        out += ' ';
        out += slots[s].attr;
        out += "=\"";
        append_value(out, slots[s], frame[s]);
        out += '"';
    }
}

} // namespace

// Also writes each track's slot number, which bake uses as an index into the frame. The indexes in
// removed must be valid for doc.nodes.
BakePlan plan_bake(const XmlTree& doc, std::vector<Track>& tracks, const std::vector<std::int32_t>& removed) {
    BakePlan plan;
    plan.slots = assign_slots(tracks);
    for (std::int32_t index : removed) {
        const XmlNode& node = doc.nodes[index];
        if (node.start < node.end) plan.edits.push_back({PlannedEdit::Kind::Cut, node.start, node.end - node.start, {}});
    }
    plan_attribute_edits(doc, plan.slots, plan.edits);
    // bake walks the edits once from front to back and needs ascending positions.
    std::stable_sort(plan.edits.begin(), plan.edits.end(),
                     [](const PlannedEdit& a, const PlannedEdit& b) { return a.pos < b.pos; });
    return plan;
}

} // namespace svganim

std::string SvgAnimator::Impl::bake(double t_ms) const {
    std::vector<svganim::TrackOutput> frame(plan.slots.size());
    for (const svganim::Track& track : tracks) {
        svganim::TrackOutput out = svganim::evaluate_track(track, t_ms);
        // No value at this time, so one from an earlier track of the same slot stays.
        if (!out.set) continue;
        // The last value wins; when it is not finite the element keeps its own attribute
        // (or goes without), since renderers reject "nan" and "inf".
        out.set = svganim::all_finite(out);
        frame[track.slot] = out;
    }
    const std::string& src = doc.src;
    std::string out;
    out.reserve(src.size() + 64);
    std::size_t cursor = 0;
    for (const svganim::PlannedEdit& edit : plan.edits) {
        // An edit inside a span already cut or replaced goes with it.
        if (edit.pos < cursor || !svganim::is_active(edit, frame)) continue;
        out.append(src, cursor, edit.pos - cursor);
        svganim::append_edit_text(out, edit, plan.slots, frame);
        // An insertion has length 0, so the source goes on right after it; a replacement or cut
        // steps over the old text.
        cursor = edit.pos + edit.len;
    }
    out.append(src, cursor, std::string::npos);
    return out;
}

} // namespace Tavrin
