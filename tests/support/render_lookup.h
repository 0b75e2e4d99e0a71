#pragma once

#include <string>

#include "model/trender.h"

namespace TavrinTest {

// A path below the source tree: the stock definitions, themes and fixtures.
inline std::string source_path(const std::string& relative)
{
    return std::string(TAVRIN_SOURCE_DIR) + "/" + relative;
}

// The node with this exact path, or null; a walk, so names holding "/" are fine.
inline const Tavrin::RenderNode* find_node(const Tavrin::RenderNode& node, const std::string& path)
{
    if (node.path == path)
        return &node;
    for (const auto& child : node.children) {
        if (const auto* found = find_node(child, path))
            return found;
    }
    return nullptr;
}

}  // namespace TavrinTest
