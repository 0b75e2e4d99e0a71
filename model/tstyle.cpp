#include "model/tstyle.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "language/wattribute.h"
#include "language/wlayer.h"

namespace Tavrin {

using Wendra::WAttribute;
using Wendra::WLayer;
using States = std::vector<std::string>;

namespace {

struct NumberField {
    const char* attribute;
    double ResolvedStyle::*field;
};

struct TextField {
    const char* attribute;
    std::string ResolvedStyle::*field;
};

struct FlagField {
    const char* attribute;
    bool ResolvedStyle::*field;
};

// Plain number fields: 0 unless the attribute yields a double.
constexpr NumberField number_fields[] = {
    {"Corner Radii.Top Left", &ResolvedStyle::radius_tl},
    {"Corner Radii.Top Right", &ResolvedStyle::radius_tr},
    {"Corner Radii.Bottom Left", &ResolvedStyle::radius_bl},
    {"Corner Radii.Bottom Right", &ResolvedStyle::radius_br},
    {"Margins.Left", &ResolvedStyle::margin_l},
    {"Margins.Top", &ResolvedStyle::margin_t},
    {"Margins.Right", &ResolvedStyle::margin_r},
    {"Margins.Bottom", &ResolvedStyle::margin_b},
    {"Padding.Left", &ResolvedStyle::padding_l},
    {"Padding.Top", &ResolvedStyle::padding_t},
    {"Padding.Right", &ResolvedStyle::padding_r},
    {"Padding.Bottom", &ResolvedStyle::padding_b},
    {"Font.Size", &ResolvedStyle::font_size},
    {"Font.Weight", &ResolvedStyle::font_weight},
    {"Layout.Spacing", &ResolvedStyle::spacing},
    {"Layout.Grow", &ResolvedStyle::grow},
    {"Size.Width", &ResolvedStyle::width},
    {"Size.Height", &ResolvedStyle::height},
    {"Size.Height Viewport", &ResolvedStyle::height_viewport},
    {"Size.Max Width", &ResolvedStyle::max_width},
    {"Aspect Ratio", &ResolvedStyle::aspect_ratio},
    {"Transform.Offset Y", &ResolvedStyle::translate_y},
    {"Transform.Offset X", &ResolvedStyle::translate_x},
    {"Transform.Rotation", &ResolvedStyle::rotation},
};

// Number fields that keep their default unless the layer has the attribute at all.
constexpr NumberField present_number_fields[] = {
    {"Layout.Shrink", &ResolvedStyle::shrink},
    {"Opacity", &ResolvedStyle::opacity},
};

constexpr TextField text_fields[] = {
    {"Text Color", &ResolvedStyle::text_color},
    {"Font.Family", &ResolvedStyle::font_family},
    {"Layout.Direction", &ResolvedStyle::direction},
    {"Layout.Align", &ResolvedStyle::cross_align},
    {"Layout.Justify", &ResolvedStyle::justify},
    {"Layout.Scroll", &ResolvedStyle::scroll},
    {"Text", &ResolvedStyle::text},
    {"Placeholder", &ResolvedStyle::placeholder},
    {"Fit", &ResolvedStyle::fit},
    {"Data", &ResolvedStyle::qr_data},
    {"Intent", &ResolvedStyle::intent},
    {"Overlay", &ResolvedStyle::overlay},
    {"Href", &ResolvedStyle::href},
    {"Tag", &ResolvedStyle::tag},
    {"Anchor", &ResolvedStyle::anchor},
    {"Bind", &ResolvedStyle::bind},
};

constexpr FlagField flag_fields[] = {
    {"Visible", &ResolvedStyle::visible},
    {"Collapsed", &ResolvedStyle::collapsed},
    {"Secret", &ResolvedStyle::secret},
    {"Multiline", &ResolvedStyle::multiline},
    {"Read Only", &ResolvedStyle::read_only},
    {"Wrap", &ResolvedStyle::wrap},
    {"Autoplay", &ResolvedStyle::autoplay},
    {"Loop", &ResolvedStyle::loop},
    {"Muted", &ResolvedStyle::muted},
    {"Controls", &ResolvedStyle::controls},
};

const double* number_of(const WAttribute* attribute, const States& states)
{
    return attribute ? attribute->as_if<double>(states) : nullptr;
}

const std::string* text_of(const WAttribute* attribute, const States& states)
{
    return attribute ? attribute->as_if<std::string>(states) : nullptr;
}

const double* number_of(const WLayer* layer, std::string_view name, const States& states)
{
    return number_of(layer->find_attribute(name), states);
}

const std::string* text_of(const WLayer* layer, std::string_view name, const States& states)
{
    return text_of(layer->find_attribute(name), states);
}

double number_or_zero(const WLayer* layer, std::string_view name, const States& states)
{
    const double* value = number_of(layer, name, states);
    return value ? *value : 0.0;
}

const WLayer* border_layer(const WLayer* layer)
{
    for (const auto& child : layer->WObject::children()) {
        auto* child_layer = dynamic_cast<const WLayer*>(child.get());
        if (child_layer && child_layer->object_name() == "Border")
            return child_layer;
    }
    return nullptr;
}

// "%f" without the locale: a comma decimal point would break the "," between stops.
std::string stop_pos(double position)
{
    char buffer[512];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, position, std::chars_format::fixed, 6);
    if (ec != std::errc{})
        return "0";
    std::string text(buffer, end);
    if (text.find('.') != std::string::npos) {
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

void resolve_fill(const WLayer* layer, const States& states, std::string& out_text, bool& out_is_gradient)
{
    if (!layer)
        return;
    const std::string* start_color = text_of(layer, "Fill.Start Color", states);
    const std::string* end_color = text_of(layer, "Fill.End Color", states);
    if (start_color && end_color) {
        out_text = stop_pos(number_or_zero(layer, "Fill.Start", states));
        out_text += ':';
        out_text += *start_color;
        out_text += ',';
        out_text += stop_pos(number_or_zero(layer, "Fill.End", states));
        out_text += ':';
        out_text += *end_color;
        out_is_gradient = true;
        return;
    }
    if (const std::string* fill = text_of(layer, "Fill", states))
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
    if (factor == 1 || !(value > 0))
        return;
    if (attribute) {
        const double* with_mobile = number_of(attribute, states);
        const double* without_mobile = number_of(attribute, base_states);
        if ((with_mobile ? *with_mobile : 0.0) != (without_mobile ? *without_mobile : 0.0))
            return;
    }
    value *= factor;
}

} // namespace

ResolvedStyle resolve_style(const WLayer* layer, const States& states)
{
    ResolvedStyle style;
    if (!layer)
        return style;

    resolve_fill(layer, states, style.fill, style.fill_is_gradient);
    const WLayer* border = border_layer(layer);
    resolve_fill(border, states, style.border_fill, style.border_is_gradient);
    if (border)
        style.border_thickness = number_or_zero(border, "Thickness", states);

    for (const auto& field : number_fields)
        style.*field.field = number_or_zero(layer, field.attribute, states);
    for (const auto& field : present_number_fields) {
        if (const WAttribute* attribute = layer->find_attribute(field.attribute)) {
            const double* value = number_of(attribute, states);
            style.*field.field = value ? *value : 0.0;
        }
    }
    for (const auto& field : text_fields) {
        if (const std::string* value = text_of(layer, field.attribute, states))
            style.*field.field = *value;
    }
    for (const auto& field : flag_fields) {
        if (const double* value = number_of(layer, field.attribute, states))
            style.*field.field = *value != 0;
    }
    if (const std::string* source = text_of(layer, "Source", states)) {
        style.icon_source = *source;
        style.media_source = *source;
    }
    return style;
}

void apply_mobile_scale(ResolvedStyle& style, const WLayer* layer, const States& states, bool icon,
                        double icon_factor, double font_factor, double size_factor)
{
    if (!layer || !has_mobile(states))
        return;
    States base_states;
    base_states.reserve(states.size());
    for (const auto& state : states) {
        if (state != "Mobile")
            base_states.push_back(state);
    }
    auto scale_field = [&](double& value, std::string_view name, double factor) {
        scale(value, layer->find_attribute(name), states, base_states, factor);
    };
    const double box_factor = icon ? icon_factor : size_factor;
    scale_field(style.font_size, "Font.Size", font_factor);
    scale_field(style.width, "Size.Width", box_factor);
    scale_field(style.height, "Size.Height", box_factor);
    scale_field(style.spacing, "Layout.Spacing", size_factor);
    scale_field(style.margin_l, "Margins.Left", size_factor);
    scale_field(style.margin_t, "Margins.Top", size_factor);
    scale_field(style.margin_r, "Margins.Right", size_factor);
    scale_field(style.margin_b, "Margins.Bottom", size_factor);
    scale_field(style.padding_l, "Padding.Left", size_factor);
    scale_field(style.padding_t, "Padding.Top", size_factor);
    scale_field(style.padding_r, "Padding.Right", size_factor);
    scale_field(style.padding_b, "Padding.Bottom", size_factor);
    scale_field(style.radius_tl, "Corner Radii.Top Left", size_factor);
    scale_field(style.radius_tr, "Corner Radii.Top Right", size_factor);
    scale_field(style.radius_bl, "Corner Radii.Bottom Left", size_factor);
    scale_field(style.radius_br, "Corner Radii.Bottom Right", size_factor);
    const WLayer* border = border_layer(layer);
    scale(style.border_thickness, (border ? border : layer)->find_attribute("Thickness"), states, base_states,
          size_factor);
}

} // namespace Tavrin
