#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Wendra {
class WLayer;
}

namespace Tavrin {

// The flat set of style values of one layer object under the active states.
// Lengths are pixels; colours pass through as the definitions or the theme wrote them.
struct ResolvedStyle {
    std::string fill;
    bool fill_is_gradient = false;
    std::string border_fill;
    bool border_is_gradient = false;
    double border_thickness = 0;
    double radius_tl = 0;
    double radius_tr = 0;
    double radius_bl = 0;
    double radius_br = 0;
    double margin_l = 0;
    double margin_t = 0;
    double margin_r = 0;
    double margin_b = 0;
    double padding_l = 0;
    double padding_t = 0;
    double padding_r = 0;
    double padding_b = 0;
    std::string text_color;
    std::string code_bg;
    double font_size = 0;
    double font_weight = 0;
    std::string font_family;
    bool visible = true;
    bool collapsed = false;
    std::string direction;
    double spacing = 0;
    std::string cross_align;
    std::string justify;
    std::string scroll;
    double grow = 0;
    double shrink = -1;
    double width = 0;
    double height = 0;
    double height_viewport = 0;
    double max_width = 0;
    double aspect_ratio = 0;
    double translate_y = 0;
    double translate_x = 0;
    double rotation = 0;
    double opacity = 1;
    std::string text;
    std::string placeholder;
    bool secret = false;
    bool multiline = false;
    bool read_only = false;
    bool wrap = true;
    std::string icon_source;
    std::string media_source;
    std::string fit;
    bool autoplay = false;
    bool loop = false;
    bool muted = false;
    bool controls = false;
    std::string qr_data;
    std::string intent;
    std::string overlay;
    std::string href;
    std::string tag;
    std::string anchor;
    std::string bind;
};

// Every attribute name that resolve_style reads, in table order.
std::span<const std::string_view> style_attribute_names();

// Reads the style of a layer under the given states; no layer gives the defaults.
ResolvedStyle resolve_style(const Wendra::WLayer* layer, const std::vector<std::string>& states);

// Enlarges fonts and sizes when "Mobile" is active, leaving values the layer sets for Mobile itself.
void apply_mobile_scale(ResolvedStyle& style, const Wendra::WLayer* layer, const std::vector<std::string>& states,
                        bool icon, double icon_factor, double font_factor, double size_factor);

} // namespace Tavrin
