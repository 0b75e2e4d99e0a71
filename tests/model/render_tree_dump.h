/*
 * Turns a RenderNode tree into text that tests compare with a literal string. dump() starts
 * dump_into() at depth 0; that one writes a node's line, calls dump_style() for the fields, then
 * recurses into the children, all appending to one string. Node paths are not printed, so a test
 * has to read those from the nodes.
 */
#pragma once

// A compact, readable dump of a render tree: one line per node, two spaces of
// indent per level: name, kind, quoted text, then every listed style field that
// differs from a default style.

#include <cstdio>
#include <string>

#include "model/tpatch.h"

namespace Tavrin::testing {

// %g keeps six significant digits and drops trailing zeros: 2.50 gives "2.5", 1234567 gives
// "1.23457e+06". Its decimal point follows the C locale.
inline std::string number_text(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

inline void dump_style(const ResolvedStyle& s, std::string& out)
{
    // A field set explicitly to its default value prints nothing, so the dump can't tell it from
    // an unset one.
    const ResolvedStyle d;
    // Values go in unquoted: a fill of "tab selected" prints as fill=tab selected.
    auto text = [&](const char* key, const std::string& value, const std::string& def) {
        if (value != def)
            out += std::string(" ") + key + "=" + value;
    };
    auto number = [&](const char* key, double value, double def) {
        if (value != def)
            out += std::string(" ") + key + "=" + number_text(value);
    };
    auto flag = [&](const char* key, bool value, bool def) {
        if (value != def)
            out += std::string(" ") + key + "=" + (value ? "1" : "0");
    };
    text("fill", s.fill, d.fill);
    flag("gradient", s.fill_is_gradient, d.fill_is_gradient);
    text("border", s.border_fill, d.border_fill);
    number("thick", s.border_thickness, d.border_thickness);
    text("color", s.text_color, d.text_color);
    text("codeBg", s.code_bg, d.code_bg);
    number("font", s.font_size, d.font_size);
    number("w", s.width, d.width);
    number("h", s.height, d.height);
    number("ml", s.margin_l, d.margin_l);
    number("grow", s.grow, d.grow);
    number("maxW", s.max_width, d.max_width);
    number("aspect", s.aspect_ratio, d.aspect_ratio);
    number("opacity", s.opacity, d.opacity);
    flag("visible", s.visible, d.visible);
    text("placeholder", s.placeholder, d.placeholder);
    text("icon", s.icon_source, d.icon_source);
    text("media", s.media_source, d.media_source);
    text("qr", s.qr_data, d.qr_data);
    text("href", s.href, d.href);
    text("intent", s.intent, d.intent);
}

inline void dump_into(const RenderNode& node, int depth, std::string& out)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += node.name;
    out += " (";
    out += node_kind_json_name(node.kind);
    out += ")";
    if (!node.text.empty())
        out += " \"" + node.text + "\"";
    dump_style(node.style, out);
    // Either part being non-empty prints both; each option ends in a comma, as in
    // options=x:Ex,y:Why, selected=y.
    if (!node.combo_options.empty() || !node.combo_selected.empty()) {
        out += " options=";
        for (const auto& option : node.combo_options)
            out += option.id + ":" + option.label + ",";
        out += " selected=" + node.combo_selected;
    }
    out += "\n";
    for (const auto& child : node.children)
        dump_into(child, depth + 1, out);
}

// The result ends in a newline, also for a single node.
inline std::string dump(const RenderNode& node)
{
    std::string out;
    dump_into(node, 0, out);
    return out;
}

} // namespace Tavrin::testing
