/*
 * Turns a layer's attributes, evaluated for a list of states, into a flat ResolvedStyle, and can
 * then enlarge the style's sizes when "Mobile" is among the states. One macro table yields both
 * the slot numbers and the attribute names; each layer's children are sorted into those slots
 * once, and small field tables then drive the loops that copy slot values into style fields.
 * Scaling multiplies values already in the style, so apply_mobile_scale belongs after
 * resolve_style, with the same layer and states, and a second call would multiply again.
 */
#include "model/tstyle.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "language/wattribute.h"
#include "language/wlayer.h"

namespace Tavrin {

using Wendra::WAttribute;
using Wendra::WLayer;
using States = std::vector<std::string>;

namespace {

// Every attribute name that style resolution reads, in one table, so a layer's
// attributes can be sorted into slots in a single pass over its children.
#define TAVRIN_STYLE_ATTRIBUTES(X)                                                                                     \
    X(fill, "Fill")                                                                                                    \
    X(fill_start, "Fill.Start")                                                                                        \
    X(fill_end, "Fill.End")                                                                                            \
    X(fill_start_color, "Fill.Start Color")                                                                            \
    X(fill_end_color, "Fill.End Color")                                                                                \
    X(thickness, "Thickness")                                                                                          \
    X(radius_tl, "Corner Radii.Top Left")                                                                              \
    X(radius_tr, "Corner Radii.Top Right")                                                                             \
    X(radius_bl, "Corner Radii.Bottom Left")                                                                           \
    X(radius_br, "Corner Radii.Bottom Right")                                                                          \
    X(margin_l, "Margins.Left")                                                                                        \
    X(margin_t, "Margins.Top")                                                                                         \
    X(margin_r, "Margins.Right")                                                                                       \
    X(margin_b, "Margins.Bottom")                                                                                      \
    X(padding_l, "Padding.Left")                                                                                       \
    X(padding_t, "Padding.Top")                                                                                        \
    X(padding_r, "Padding.Right")                                                                                      \
    X(padding_b, "Padding.Bottom")                                                                                     \
    X(text_color, "Text Color")                                                                                        \
    X(font_size, "Font.Size")                                                                                          \
    X(font_weight, "Font.Weight")                                                                                      \
    X(font_family, "Font.Family")                                                                                      \
    X(visible, "Visible")                                                                                              \
    X(collapsed, "Collapsed")                                                                                          \
    X(direction, "Layout.Direction")                                                                                   \
    X(spacing, "Layout.Spacing")                                                                                       \
    X(cross_align, "Layout.Align")                                                                                     \
    X(justify, "Layout.Justify")                                                                                       \
    X(scroll, "Layout.Scroll")                                                                                         \
    X(grow, "Layout.Grow")                                                                                             \
    X(shrink, "Layout.Shrink")                                                                                         \
    X(width, "Size.Width")                                                                                             \
    X(height, "Size.Height")                                                                                           \
    X(height_viewport, "Size.Height Viewport")                                                                         \
    X(max_width, "Size.Max Width")                                                                                     \
    X(aspect_ratio, "Aspect Ratio")                                                                                    \
    X(translate_y, "Transform.Offset Y")                                                                               \
    X(translate_x, "Transform.Offset X")                                                                               \
    X(rotation, "Transform.Rotation")                                                                                  \
    X(opacity, "Opacity")                                                                                              \
    X(text, "Text")                                                                                                    \
    X(placeholder, "Placeholder")                                                                                      \
    X(secret, "Secret")                                                                                                \
    X(multiline, "Multiline")                                                                                          \
    X(read_only, "Read Only")                                                                                          \
    X(wrap, "Wrap")                                                                                                    \
    X(source, "Source")                                                                                                \
    X(fit, "Fit")                                                                                                      \
    X(autoplay, "Autoplay")                                                                                            \
    X(loop, "Loop")                                                                                                    \
    X(muted, "Muted")                                                                                                  \
    X(controls, "Controls")                                                                                            \
    X(qr_data, "Data")                                                                                                 \
    X(intent, "Intent")                                                                                                \
    X(overlay, "Overlay")                                                                                              \
    X(href, "Href")                                                                                                    \
    X(tag, "Tag")                                                                                                      \
    X(anchor, "Anchor")                                                                                                \
    X(bind, "Bind")

// Each table row becomes one enumerator, so slot_fill is 0, slot_fill_start is 1, and slot_count,
// coming last, equals the number of rows. The arrays indexed by slot take their size from it, so a
// new row enlarges them without further edits.
enum Slot : std::size_t {
#define TAVRIN_SLOT(id, name) slot_##id,
    TAVRIN_STYLE_ATTRIBUTES(TAVRIN_SLOT)
#undef TAVRIN_SLOT
        slot_count
};

// Expanded from the same rows in the same order as Slot, so slot_names[slot_fill_start] is
// "Fill.Start". Rows may be reordered without the two drifting apart, because both expansions move
// together.
constexpr std::string_view slot_names[slot_count] = {
#define TAVRIN_SLOT_NAME(id, name) name,
    TAVRIN_STYLE_ATTRIBUTES(TAVRIN_SLOT_NAME)
#undef TAVRIN_SLOT_NAME
};

#undef TAVRIN_STYLE_ATTRIBUTES

// Maps an attribute name to its slot by exact, case-sensitive match; a name outside the table
// gives nullopt.
std::optional<Slot> slot_of(std::string_view name)
{
    // Built on the first call and only read afterwards. The keys are views of string literals,
    // which live as long as the program, so the map needs no copies of the names.
    static const std::unordered_map<std::string_view, Slot> slots = [] {
        std::unordered_map<std::string_view, Slot> map;
        for (std::size_t i = 0; i < slot_count; ++i)
            map.emplace(slot_names[i], static_cast<Slot>(i));
        return map;
    }();
    auto found = slots.find(name);
    return found == slots.end() ? std::nullopt : std::optional<Slot>(found->second);
}

// The attributes of one layer that style resolution reads, found in one pass over
// its children instead of one name lookup per field. As with find_attribute, a
// later attribute of the same name hides an earlier one.
struct LayerAttributes {
    // Pointers into the layer's own children, not copies: this object must not outlive the layer
    // or a change to its child list. A null entry means the layer has no attribute of that name.
    std::array<const WAttribute*, slot_count> at{};
    const WLayer* border = nullptr;  // first child layer named "Border"

    // A null layer leaves every slot and border null, which reads the same as a layer without
    // attributes.
    explicit LayerAttributes(const WLayer* layer)
    {
        if (!layer)
            return;
        // The qualified call takes the base class's child list, where attributes and child layers
        // are mixed; the casts below tell them apart.
        for (const auto& child : layer->WObject::children()) {
            if (auto* attribute = dynamic_cast<const WAttribute*>(child.get())) {
                // Plain assignment is what lets a later attribute win. Attributes whose name has
                // no slot are passed over.
                if (auto slot = slot_of(attribute->object_name()))
                    at[*slot] = attribute;
            } else if (!border) {
                // Reached only while no border is known, so unlike attributes the first match
                // wins, and later children that are not attributes skip this cast.
                auto* child_layer = dynamic_cast<const WLayer*>(child.get());
                if (child_layer && child_layer->object_name() == "Border")
                    border = child_layer;
            }
        }
    }

    // No range check: the slot must be below slot_count. The result may be null, which number_of
    // and text_of accept.
    const WAttribute* operator[](Slot slot) const { return at[slot]; }
};

// Pairs a slot with a pointer to the style member it fills, so one loop can serve many fields. It
// is used by two tables that differ in what a missing attribute does.
struct NumberField {
    Slot slot;
    double ResolvedStyle::*field;
};

// The string counterpart of NumberField; when the slot yields no string, the loop in resolve_style
// leaves the member's default alone.
struct TextField {
    Slot slot;
    std::string ResolvedStyle::*field;
};

// A bool member fed from a numeric attribute: any value other than 0 means true.
struct FlagField {
    Slot slot;
    bool ResolvedStyle::*field;
};

// Plain number fields: 0 unless the attribute yields a double.
constexpr NumberField number_fields[] = {
    {slot_radius_tl, &ResolvedStyle::radius_tl},
    {slot_radius_tr, &ResolvedStyle::radius_tr},
    {slot_radius_bl, &ResolvedStyle::radius_bl},
    {slot_radius_br, &ResolvedStyle::radius_br},
    {slot_margin_l, &ResolvedStyle::margin_l},
    {slot_margin_t, &ResolvedStyle::margin_t},
    {slot_margin_r, &ResolvedStyle::margin_r},
    {slot_margin_b, &ResolvedStyle::margin_b},
    {slot_padding_l, &ResolvedStyle::padding_l},
    {slot_padding_t, &ResolvedStyle::padding_t},
    {slot_padding_r, &ResolvedStyle::padding_r},
    {slot_padding_b, &ResolvedStyle::padding_b},
    {slot_font_size, &ResolvedStyle::font_size},
    {slot_font_weight, &ResolvedStyle::font_weight},
    {slot_spacing, &ResolvedStyle::spacing},
    {slot_grow, &ResolvedStyle::grow},
    {slot_width, &ResolvedStyle::width},
    {slot_height, &ResolvedStyle::height},
    {slot_height_viewport, &ResolvedStyle::height_viewport},
    {slot_max_width, &ResolvedStyle::max_width},
    {slot_aspect_ratio, &ResolvedStyle::aspect_ratio},
    {slot_translate_y, &ResolvedStyle::translate_y},
    {slot_translate_x, &ResolvedStyle::translate_x},
    {slot_rotation, &ResolvedStyle::rotation},
};

// Number fields that keep their default unless the layer has the attribute at all.
constexpr NumberField present_number_fields[] = {
    {slot_shrink, &ResolvedStyle::shrink},
    {slot_opacity, &ResolvedStyle::opacity},
};

// Source is not listed because it fills two members and is handled separately in resolve_style.
// Border fill and plain fill are also absent, since resolve_fill has to choose between a colour
// and a gradient.
constexpr TextField text_fields[] = {
    {slot_text_color, &ResolvedStyle::text_color},
    {slot_font_family, &ResolvedStyle::font_family},
    {slot_direction, &ResolvedStyle::direction},
    {slot_cross_align, &ResolvedStyle::cross_align},
    {slot_justify, &ResolvedStyle::justify},
    {slot_scroll, &ResolvedStyle::scroll},
    {slot_text, &ResolvedStyle::text},
    {slot_placeholder, &ResolvedStyle::placeholder},
    {slot_fit, &ResolvedStyle::fit},
    {slot_qr_data, &ResolvedStyle::qr_data},
    {slot_intent, &ResolvedStyle::intent},
    {slot_overlay, &ResolvedStyle::overlay},
    {slot_href, &ResolvedStyle::href},
    {slot_tag, &ResolvedStyle::tag},
    {slot_anchor, &ResolvedStyle::anchor},
    {slot_bind, &ResolvedStyle::bind},
};

// Members here keep the default from ResolvedStyle unless the attribute yields a number, so a flag
// whose default is true stays true when the layer says nothing.
constexpr FlagField flag_fields[] = {
    {slot_visible, &ResolvedStyle::visible},
    {slot_collapsed, &ResolvedStyle::collapsed},
    {slot_secret, &ResolvedStyle::secret},
    {slot_multiline, &ResolvedStyle::multiline},
    {slot_read_only, &ResolvedStyle::read_only},
    {slot_wrap, &ResolvedStyle::wrap},
    {slot_autoplay, &ResolvedStyle::autoplay},
    {slot_loop, &ResolvedStyle::loop},
    {slot_muted, &ResolvedStyle::muted},
    {slot_controls, &ResolvedStyle::controls},
};

// Null has two causes that callers can't tell apart: the layer lacks the attribute, or the
// attribute gives no double for these states.
const double* number_of(const WAttribute* attribute, const States& states)
{
    return attribute ? attribute->as_if<double>(states) : nullptr;
}

// Same contract as number_of, for strings: null for a missing attribute or one that gives no
// string in these states.
const std::string* text_of(const WAttribute* attribute, const States& states)
{
    return attribute ? attribute->as_if<std::string>(states) : nullptr;
}

// Folds both null cases of number_of into 0, for fields where 0 stands for "not set".
double number_or_zero(const WAttribute* attribute, const States& states)
{
    const double* value = number_of(attribute, states);
    return value ? *value : 0.0;
}

// "%f" without the locale: a comma decimal point would break the "," between stops.
std::string stop_pos(double position)
{
    // Room for the longest finite value: the largest double has 309 digits before the point, and
    // the sign, the point and six decimals bring that to 317 characters. to_chars writes no
    // terminating zero, hence the explicit end below.
    char buffer[512];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, position, std::chars_format::fixed, 6);
    if (ec != std::errc{})
        return "0";
    std::string text(buffer, end);
    // Zeros may be cut only behind a decimal point. 0.25 prints as "0.250000" and becomes "0.25";
    // 1 prints as "1.000000", shrinks to "1." and then to "1". Infinity and NaN print without a
    // point and pass through unchanged.
    if (text.find('.') != std::string::npos) {
        // The point itself ends this loop, so the text can't run empty and back() stays valid.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative position prints as "-0"; it is the same stop as 0.
    if (text == "-0")
        text = "0";
    return text;
}

// Writes either a gradient or a plain fill for one layer, which may be the layer itself or its
// Border child. A gradient needs both colours and then wins over Fill; with only one colour, Fill
// is used. If there is no Fill either, both outputs keep what the caller put there, so the style
// defaults survive.
void resolve_fill(const LayerAttributes& layer, const States& states, std::string& out_text, bool& out_is_gradient)
{
    const std::string* start_color = text_of(layer[slot_fill_start_color], states);
    const std::string* end_color = text_of(layer[slot_fill_end_color], states);
    if (start_color && end_color) {
        // The gradient text is "position:color,position:color". Start 0 with "red" and end 0.5
        // with "blue" give "0:red,0.5:blue". A position without a number is written as 0.
        out_text = stop_pos(number_or_zero(layer[slot_fill_start], states));
        out_text += ':';
        out_text += *start_color;
        out_text += ',';
        out_text += stop_pos(number_or_zero(layer[slot_fill_end], states));
        out_text += ':';
        out_text += *end_color;
        out_is_gradient = true;
        // Leaves here so that a Fill on the same layer can't overwrite the gradient text while the
        // gradient flag stays set.
        return;
    }
    if (const std::string* fill = text_of(layer[slot_fill], states))
        out_text = *fill;
}

bool has_mobile(const States& states)
{
    return std::find(states.begin(), states.end(), "Mobile") != states.end();
}

// A value set especially for Mobile stays as written; plain values grow.
void scale(double& value, const WAttribute* attribute, const States& states, const States& base_states,
           double factor)
{
    // Zero and negative values stay as they are, and the negated test also stops NaN, for which
    // value > 0 is false.
    if (factor == 1 || !(value > 0))
        return;
    // Without an attribute there is nothing that could differ for Mobile, so a positive value is
    // scaled directly.
    if (attribute) {
        // A Mobile-specific value is recognised by evaluating the attribute with and without
        // "Mobile". With factor 1.5, a width of 100 in both cases becomes 150, while 120 with
        // Mobile against 100 without stays 120. A Mobile value equal to the plain one can't be
        // told apart and grows too.
        const double* with_mobile = number_of(attribute, states);
        const double* without_mobile = number_of(attribute, base_states);
        // A missing number counts as 0, so a value that exists only under Mobile differs from 0
        // and is kept as written.
        if ((with_mobile ? *with_mobile : 0.0) != (without_mobile ? *without_mobile : 0.0))
            return;
    }
    value *= factor;
}

} // namespace

// The names in slot order. The span views a static array, so it stays valid for the whole run and
// the caller owns nothing.
std::span<const std::string_view> style_attribute_names()
{
    return slot_names;
}

// A null layer gives the default style. Otherwise each group of fields is filled by its own rule
// for missing values, and the groups write different members, so their order doesn't matter.
ResolvedStyle resolve_style(const WLayer* layer, const States& states)
{
    ResolvedStyle style;
    if (!layer)
        return style;
    const LayerAttributes attributes(layer);

    resolve_fill(attributes, states, style.fill, style.fill_is_gradient);
    // The border is a child layer with attributes of its own, so it gets its own slot pass and
    // follows the same colour-or-gradient rule. Without one, the border members keep their
    // defaults.
    if (attributes.border) {
        const LayerAttributes border(attributes.border);
        resolve_fill(border, states, style.border_fill, style.border_is_gradient);
        style.border_thickness = number_or_zero(border[slot_thickness], states);
    }
    // Always writes, so a missing attribute replaces the member's default with 0; a field that
    // needs another default belongs in a different table.
    for (const auto& field : number_fields)
        style.*field.field = number_or_zero(attributes[field.slot], states);
    // Tests for the attribute, not for its value: an opacity attribute that yields no double in
    // these states gives 0, while a layer without one keeps the default opacity.
    for (const auto& field : present_number_fields) {
        if (const WAttribute* attribute = attributes[field.slot])
            style.*field.field = number_or_zero(attribute, states);
    }
    for (const auto& field : text_fields) {
        if (const std::string* value = text_of(attributes[field.slot], states))
            style.*field.field = *value;
    }
    for (const auto& field : flag_fields) {
        if (const double* value = number_of(attributes[field.slot], states))
            style.*field.field = *value != 0;
    }
    if (const std::string* source = text_of(attributes[slot_source], states)) {
        style.icon_source = *source;
        style.media_source = *source;
    }
    return style;
}

// Scales a style in place, and only when states contains "Mobile". The layer is needed again
// because the style holds just the final numbers, not whether they were set for Mobile; passing a
// different layer would judge the values by the wrong attributes.
void apply_mobile_scale(ResolvedStyle& style, const WLayer* layer, const States& states, bool icon,
                        double icon_factor, double font_factor, double size_factor)
{
    if (!layer || !has_mobile(states))
        return;
    States base_states;
    base_states.reserve(states.size());
    // Drops every "Mobile" and keeps the rest in order: {"A", "Mobile", "B"} becomes {"A", "B"}.
    // This is the state list that scale compares against.
    for (const auto& state : states) {
        if (state != "Mobile")
            base_states.push_back(state);
    }
    const LayerAttributes attributes(layer);
    // The slot must be the one the value was resolved from, since its attribute decides whether
    // the value is left alone.
    auto scale_field = [&](double& value, Slot slot, double factor) {
        scale(value, attributes[slot], states, base_states, factor);
    };
    // For an icon, only width and height use icon_factor; its spacing, margins, padding and radii
    // still use size_factor. With icon_factor 1.5 and size_factor 1.2, an icon of width 20 and
    // left padding 10 ends at 30 and 12.
    const double box_factor = icon ? icon_factor : size_factor;
    scale_field(style.font_size, slot_font_size, font_factor);
    scale_field(style.width, slot_width, box_factor);
    scale_field(style.height, slot_height, box_factor);
    scale_field(style.spacing, slot_spacing, size_factor);
    scale_field(style.margin_l, slot_margin_l, size_factor);
    scale_field(style.margin_t, slot_margin_t, size_factor);
    scale_field(style.margin_r, slot_margin_r, size_factor);
    scale_field(style.margin_b, slot_margin_b, size_factor);
    scale_field(style.padding_l, slot_padding_l, size_factor);
    scale_field(style.padding_t, slot_padding_t, size_factor);
    scale_field(style.padding_r, slot_padding_r, size_factor);
    scale_field(style.padding_b, slot_padding_b, size_factor);
    scale_field(style.radius_tl, slot_radius_tl, size_factor);
    scale_field(style.radius_tr, slot_radius_tr, size_factor);
    scale_field(style.radius_bl, slot_radius_bl, size_factor);
    scale_field(style.radius_br, slot_radius_br, size_factor);
    // With a Border child the thickness was resolved from that child, so the Mobile comparison
    // must look there too. The temporary LayerAttributes is gone after this statement, but the
    // pointer taken from it refers to the attribute in the layer tree and remains valid.
    const WAttribute* thickness =
        attributes.border ? LayerAttributes(attributes.border)[slot_thickness] : attributes[slot_thickness];
    scale(style.border_thickness, thickness, states, base_states, size_factor);
}

} // namespace Tavrin
