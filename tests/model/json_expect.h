#pragma once

#include <string>
#include <utility>
#include <vector>

// Expected JSON texts, written out key by key in the order the writer must use.
namespace json_expect {

// The style of a default node.
inline const std::string default_style =
    R"({"fill":"","fillIsGradient":false,"borderFill":"","borderIsGradient":false,"borderThickness":0.0,)"
    R"("radiusTL":0.0,"radiusTR":0.0,"radiusBL":0.0,"radiusBR":0.0,"marginL":0.0,"marginT":0.0,"marginR":0.0,)"
    R"("marginB":0.0,"paddingL":0.0,"paddingT":0.0,"paddingR":0.0,"paddingB":0.0,"textColor":"","codeBg":"",)"
    R"("fontSize":0.0,"fontWeight":0.0,"direction":"","spacing":0.0,"crossAlign":"","justify":"","scroll":"",)"
    R"("grow":0.0,"width":0.0,"height":0.0,"maxWidth":0.0,"aspectRatio":0.0,"translateY":0.0,"translateX":0.0,)"
    R"("rotation":0.0,"opacity":1.0,"collapsed":false,"placeholder":"","secret":false,"multiline":false,)"
    R"("iconSource":"","mediaSource":"","fit":"","autoplay":false,"loop":false,"muted":false,"controls":false,)"
    R"("qrData":"","intent":"","overlay":"","href":"","tag":"","anchor":""})";

// The default style with some keys set; values are JSON literals ("\"#fff\"", "1.0", "true").
inline std::string style(const std::vector<std::pair<std::string, std::string>>& changes = {})
{
    std::string text = default_style;
    for (const auto& [key, value] : changes) {
        const std::string head = "\"" + key + "\":";
        const auto start = text.find(head);
        if (start == std::string::npos)
            return "unknown style key " + key;
        const auto from = start + head.size();
        const auto end = text.find_first_of(",}", from);
        text.replace(from, end - from, value);
    }
    return text;
}

// A node object without QR or combo-box keys.
inline std::string node(const std::string& type, const std::string& name, const std::string& path,
                        const std::string& text, const std::string& style_json,
                        const std::vector<std::string>& children = {})
{
    std::string out = R"({"type":")" + type + R"(","name":")" + name + R"(","path":")" + path + "\",";
    if (!text.empty())
        out += R"("text":")" + text + "\",";
    out += R"("style":)" + style_json + R"(,"children":[)";
    for (std::size_t i = 0; i < children.size(); ++i)
        out += (i ? "," : "") + children[i];
    return out + "]}";
}

}  // namespace json_expect
