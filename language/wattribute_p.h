#pragma once

// Private to the theme-language library: lookups on attributes for the
// loader's hot paths.

#include <string_view>

namespace Wendra {

class WAttribute;

namespace detail {

// The last child attribute of that name (the per-state attribute that
// states(false) maps under that key), or null. Attributes with many
// per-state values keep an index, so this stays cheap however many there are.
WAttribute* last_child_attribute(const WAttribute* attribute, std::string_view name);

} // namespace detail

} // namespace Wendra
