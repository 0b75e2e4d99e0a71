/*
 * Turns the text of a theme file into one flat map of named values and answers lookups in it.
 * parse_theme_json checks the shape of the document, hands the name and object of its first member
 * to the TTheme constructor and moves the result to the caller. The constructor routes "_meta" to
 * the descriptive fields, splits a two-stop "Gradient" into four plain keys and stores other
 * members through to_value. The lookups read that map and give an empty result for a missing key.
 */
#include "model/ttheme.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Tavrin {

namespace {

using Json = nlohmann::ordered_json;

// strtod of the text's numeric prefix (0 when there is none), read in the C
// locale: the host's toolkit switches LC_NUMERIC to the user's locale at start-up.
double leading_number(const std::string& text) {
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    // Without the C locale the reading follows LC_NUMERIC, where a comma locale would end "0.5" at
    // the point and give 0.
    if (!c_locale) {
        return std::strtod(text.c_str(), nullptr);
    }
    return strtod_l(text.c_str(), nullptr, c_locale);
}

// Integers become doubles too; null, arrays and objects become a default WValue, so their key
// still exists in the map.
Wendra::WValue to_value(const Json& member) {
    if (member.is_boolean()) {
        return member.get<bool>();
    }
    if (member.is_string()) {
        return member.get<std::string>();
    }
    if (member.is_number()) {
        return member.get<double>();
    }
    return Wendra::WValue{};
}

// "position:colour"; the colour keeps everything after the first ":".
struct GradientStop {
    double position = 0;
    std::string color;
};

// Needs a ":" in the text, which is_stop_pair has checked: "0.5:#fff" gives 0.5 and "#fff".
GradientStop split_stop(const std::string& text) {
    const auto colon = text.find(':');
    return {leading_number(text.substr(0, colon)), text.substr(colon + 1)};
}

bool is_stop_pair(const Json& member) {
    if (!member.is_array() || member.size() != 2) {
        return false;
    }
    for (const auto& stop : member) {
        if (!stop.is_string() || stop.get_ref<const std::string&>().find(':') == std::string::npos) {
            return false;
        }
    }
    return true;
}

void read_meta(const Json& meta, TTheme& theme) {
    const auto text_of = [&meta](const char* key, std::string& out) {
        const auto it = meta.find(key);
        if (it != meta.end() && it->is_string()) {
            out = it->get<std::string>();
        }
    };
    text_of("publisher", theme.publisher);
    text_of("uuid", theme.uuid);
    text_of("type", theme.type);
}

}  // namespace

TTheme::TTheme(const std::string& theme_name, const Json& body) : name(theme_name) {
    if (!body.is_object()) {
        return;
    }
    for (const auto& [key, member] : body.items()) {
        // Kept out of the values even when it is not an object.
        if (key == "_meta") {
            if (member.is_object()) {
                read_meta(member, *this);
            }
        } else if (key == "Gradient" && is_stop_pair(member)) {
            // These are the key names canonical_defaults lists. If the body also spells one of
            // them out, the member that comes later wins.
            const auto start = split_stop(member[0].get<std::string>());
            const auto end = split_stop(member[1].get<std::string>());
            values["Gradient.Start"] = start.position;
            values["Gradient.Start Color"] = start.color;
            values["Gradient.End"] = end.position;
            values["Gradient.End Color"] = end.color;
        } else {
            values[key] = to_value(member);
        }
    }
}

std::string TTheme::display_id() const {
    if (!publisher.empty()) {
        return name + " (" + publisher + ")";
    }
    if (!uuid.empty()) {
        return name + " (" + uuid + ")";
    }
    return name;
}

// A key whose JSON was null yields an engaged optional holding a default WValue, unlike a missing
// key.
std::optional<Wendra::WValue> TTheme::value(const std::string& key) const {
    const auto it = values.find(key);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string TTheme::color(const std::string& key) const {
    const auto it = values.find(key);
    if (it == values.end()) {
        return {};
    }
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? *text : std::string{};
}

const std::vector<std::pair<std::string, Wendra::WValue>>& TTheme::canonical_defaults() {
    static const std::vector<std::pair<std::string, Wendra::WValue>> defaults{
        {"Foreground", std::string("#e3e3e3")},
        {"Gradient.Start", 0.0},
        {"Gradient.Start Color", std::string("#3a3c42")},
        {"Gradient.End", 1.0},
        {"Gradient.End Color", std::string("#42454d")},
        {"Primary", std::string("#36393f")},
        {"Secondary", std::string("#2f3136")},
        {"Tertiary", std::string("#25272b")},
    };
    return defaults;
}

bool parse_theme_json(const std::string& text, TTheme& theme) {
    try {
        const Json document = Json::parse(text, nullptr, true, false);
        // Only an object whose first member is a named object is a theme; arrays,
        // scalars and non-object bodies would otherwise load as unnamed or empty themes.
        if (!document.is_object() || document.empty()) {
            return false;
        }
        // Members after the first are ignored, so the document's own order matters; ordered_json
        // keeps it, where plain json would sort the names.
        const auto first = document.begin();
        if (first.key().empty() || !first.value().is_object()) {
            return false;
        }
        // Built aside and moved in last, so an exception on the way leaves the caller's theme as
        // it was.
        TTheme parsed(first.key(), first.value());
        theme = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace Tavrin
