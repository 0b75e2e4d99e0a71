#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/tstyle.h"

namespace Tavrin {

// What a render node shows; selected by the layer name of the node or of its bases.
enum class NodeKind : std::int32_t {
    Box = 0,
    Text = 1,
    Button = 2,
    Icon = 3,
    Editor = 4,
    Image = 5,
    Video = 6,
    Markdown = 7,
    Qr = 8,
    CheckBox = 9,
    Link = 10,
    Host = 11,
    Scanner = 12,
    ComboBox = 13,
};

// One option of a combo box. Lives here because render nodes carry the options of their combo box.
struct ComboOption {
    std::string id;
    std::string label;
};

// One node of the render tree; a plain value, copied deep.
struct RenderNode {
    NodeKind kind = NodeKind::Box;
    std::string name;
    std::string path;
    std::string text;
    ResolvedStyle style;
    std::vector<ComboOption> combo_options;
    std::string combo_selected;
    std::vector<RenderNode> children;
};

// The node name generated for a theme id or a list-entry id: "%" becomes "%25" and "/"
// becomes "%2F", so a node path has exactly one "/" per level and no two ids share a
// path. Handlers, ListAction and row fields keep the raw id.
std::string generated_node_name(std::string_view id);

} // namespace Tavrin
