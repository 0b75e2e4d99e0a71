#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/trender.h"

namespace Tavrin {

enum class PatchOp : std::int32_t {
    Insert = 0,
    Remove = 1,
    Update = 2,
    Replace = 3,
    EditorValue = 4,
};

// One step that brings the renderer's widget tree from the previous render to the current one.
struct Patch {
    PatchOp op = PatchOp::Insert;
    std::string path;         // the node concerned
    std::string parent_path;  // Insert and Replace only
    std::int32_t index = 0;   // Insert only: position among the new parent's children
    RenderNode node;          // Insert/Replace: whole subtree; Update: no children; EditorValue: text only
};

// The word that names a kind in the render-tree JSON ("box", "checkbox", ...); "button" for a value of no kind.
const char* node_kind_json_name(NodeKind kind);

// The ordered patch list that turns the previous tree into the current one;
// without a previous tree it is one Insert of the whole current tree.
std::vector<Patch> diff_render_trees(const RenderNode* previous, const RenderNode& current);

// Compact JSON of a node and its subtree; invalid UTF-8 in texts becomes U+FFFD.
std::string render_tree_to_json(const RenderNode& tree);

// Compact JSON array of a patch list, one object per patch in list order.
std::string patches_to_json(const std::vector<Patch>& patches);

}  // namespace Tavrin
