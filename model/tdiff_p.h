#pragma once

// Private to the model: the differ's pieces, for renders that diff only what they rebuilt.

#include <string>
#include <vector>

#include "model/tpatch.h"

namespace Tavrin::diff {

// Whether an Update is due: every compared field, not the name, path or children.
bool content_differs(const RenderNode& old_node, const RenderNode& new_node);

// Every field alike: the compared ones and those the builder derives others from.
bool same_style(const ResolvedStyle& a, const ResolvedStyle& b);

// The node as an Update carries it.
RenderNode without_children(const RenderNode& node);

// Appends the patches that turn the old subtree into the new one.
void diff_matched(const RenderNode& old_node, const RenderNode& new_node, const std::string& parent_path,
                  std::vector<Patch>& patches);

}  // namespace Tavrin::diff
