#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "language/wattribute.h"

namespace Tavrin {

// A named set of colours and numbers read from one theme file.
struct TTheme {
    std::string name;
    std::string publisher;
    std::string uuid;
    std::string type;
    std::map<std::string, Wendra::WValue> values;

    TTheme() = default;
    // Builds the theme from the body object of a theme file.
    TTheme(const std::string& name, const nlohmann::ordered_json& body);

    // "Name (Publisher)", else "Name (uuid)", else the bare name.
    std::string display_id() const;
    std::optional<Wendra::WValue> value(const std::string& key) const;
    // The stored text of the key; empty when absent or not a text.
    std::string color(const std::string& key) const;

    // The standard keys that reach the "Theme" layer, with their defaults, in order.
    static const std::vector<std::pair<std::string, Wendra::WValue>>& canonical_defaults();
};

// Parses a theme file. False, leaving the theme untouched, for text that is
// not JSON or not a theme: anything but an object whose first member is a
// non-empty name holding an object.
bool parse_theme_json(const std::string& text, TTheme& theme);

}  // namespace Tavrin
