#pragma once

// Private to the theme-language library: lookups on attributes for the
// loader's hot paths.

#include <cstddef>
#include <string_view>

namespace Wendra {

class WAttribute;

namespace detail {

// The last child attribute of that name (the per-state attribute that
// states(false) maps under that key), or null. Attributes with many
// per-state values keep an index, so this stays cheap however many there are.
WAttribute* last_child_attribute(const WAttribute* attribute, std::string_view name);

// resolve_links() of each attribute in turn; the next one's parts are
// fetched while one resolves, as a walk over a large tree waits on memory.
void resolve_links_of(WAttribute* const* attributes, std::size_t count);

} // namespace detail

} // namespace Wendra
