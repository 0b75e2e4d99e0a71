#pragma once

// The model's bounds on outside input, in one place.

#include <cstddef>

namespace Tavrin {

// Levels of a render tree, the root being level 1. A node at the last level is built
// without children (layer children, list rows and theme buttons alike), so every walk
// over a render tree (differ, JSON writers, the renderer's widget building) stays
// within this depth however deep the layer tree is.
inline constexpr std::size_t max_render_depth = 256;

} // namespace Tavrin
