/*
 * Compares two render trees into a list of patches, and writes trees or patches as compact JSON
 * text. One table of style fields serves both halves: it says which fields count as a change and
 * under which key they are written. The diff walks from the root down, pairs children by name and
 * lists a node's own change before those of its children, so the order of the list matters. The
 * writers share nothing with the diff but the patches and append to one string. Incremental
 * renders use the same comparison helpers, so a rule changed here changes their patches too.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/tapp.h"
#include "model/tdiff_p.h"
#include "model/tpatch.h"
#include "model/tqr.h"

namespace Tavrin {

namespace {

// The style fields a render compares, in serialisation order; a null key marks a field
// that is compared but not written to JSON.
template <class Visit>
void for_each_compared_style_field(Visit&& visit)
{
    visit("fill", &ResolvedStyle::fill);
    visit("fillIsGradient", &ResolvedStyle::fill_is_gradient);
    visit("borderFill", &ResolvedStyle::border_fill);
    visit("borderIsGradient", &ResolvedStyle::border_is_gradient);
    visit("borderThickness", &ResolvedStyle::border_thickness);
    visit("radiusTL", &ResolvedStyle::radius_tl);
    visit("radiusTR", &ResolvedStyle::radius_tr);
    visit("radiusBL", &ResolvedStyle::radius_bl);
    visit("radiusBR", &ResolvedStyle::radius_br);
    visit("marginL", &ResolvedStyle::margin_l);
    visit("marginT", &ResolvedStyle::margin_t);
    visit("marginR", &ResolvedStyle::margin_r);
    visit("marginB", &ResolvedStyle::margin_b);
    visit("paddingL", &ResolvedStyle::padding_l);
    visit("paddingT", &ResolvedStyle::padding_t);
    visit("paddingR", &ResolvedStyle::padding_r);
    visit("paddingB", &ResolvedStyle::padding_b);
    visit("textColor", &ResolvedStyle::text_color);
    visit("codeBg", &ResolvedStyle::code_bg);
    visit("fontSize", &ResolvedStyle::font_size);
    visit("fontWeight", &ResolvedStyle::font_weight);
    visit("direction", &ResolvedStyle::direction);
    visit("spacing", &ResolvedStyle::spacing);
    visit("crossAlign", &ResolvedStyle::cross_align);
    visit("justify", &ResolvedStyle::justify);
    visit("scroll", &ResolvedStyle::scroll);
    visit("grow", &ResolvedStyle::grow);
    visit("width", &ResolvedStyle::width);
    visit("height", &ResolvedStyle::height);
    visit("maxWidth", &ResolvedStyle::max_width);
    visit("aspectRatio", &ResolvedStyle::aspect_ratio);
    visit("translateY", &ResolvedStyle::translate_y);
    visit("translateX", &ResolvedStyle::translate_x);
    visit("rotation", &ResolvedStyle::rotation);
    visit("opacity", &ResolvedStyle::opacity);
    visit("collapsed", &ResolvedStyle::collapsed);
    visit("placeholder", &ResolvedStyle::placeholder);
    visit("secret", &ResolvedStyle::secret);
    visit("multiline", &ResolvedStyle::multiline);
    // A change in one of these two still makes an Update, although the JSON of its node does not
    // show the field.
    visit(nullptr, &ResolvedStyle::read_only);
    visit(nullptr, &ResolvedStyle::wrap);
    visit("iconSource", &ResolvedStyle::icon_source);
    visit("mediaSource", &ResolvedStyle::media_source);
    visit("fit", &ResolvedStyle::fit);
    visit("autoplay", &ResolvedStyle::autoplay);
    visit("loop", &ResolvedStyle::loop);
    visit("muted", &ResolvedStyle::muted);
    visit("controls", &ResolvedStyle::controls);
    visit("qrData", &ResolvedStyle::qr_data);
    visit("intent", &ResolvedStyle::intent);
    visit("overlay", &ResolvedStyle::overlay);
    visit("href", &ResolvedStyle::href);
    visit("tag", &ResolvedStyle::tag);
    visit("anchor", &ResolvedStyle::anchor);
}

// The 54 visits above less the two with a null key. It only sizes a reservation, so a wrong count
// would cost a reallocation or some room, not change the text.
constexpr std::size_t serialised_style_fields = 52;

// ---- Differ ----

bool same_compared_style(const ResolvedStyle& a, const ResolvedStyle& b)
{
    bool same = true;
    // The fields have different types, hence the generic lambda. After the first difference the &&
    // skips the remaining comparisons, though the visits still run.
    for_each_compared_style_field([&](const char*, auto field) { same = same && a.*field == b.*field; });
    return same;
}

bool same_options(const std::vector<ComboOption>& a, const std::vector<ComboOption>& b)
{
    // The form of std::equal with both ends also tells lists of different length apart. Order
    // counts: the same options in another order are a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ComboOption& x, const ComboOption& y) {
        return x.id == y.id && x.label == y.label;
    });
}

}  // namespace

namespace diff {

// Name and path are identity, not content, so they are left out.
bool content_differs(const RenderNode& old_node, const RenderNode& new_node)
{
    // Children are left to diff_children. Style fields missing from the table, such as visible or
    // bind, make no patch by themselves.
    return old_node.text != new_node.text || !same_options(old_node.combo_options, new_node.combo_options) ||
           old_node.combo_selected != new_node.combo_selected ||
           !same_compared_style(old_node.style, new_node.style);
}

// An Update never carries children, so they are never copied in the first place.
RenderNode without_children(const RenderNode& node)
{
    // Copied member by member to pass over the children; a content member added to RenderNode must
    // be added here too, or Updates would carry its default value.
    RenderNode copy;
    copy.kind = node.kind;
    copy.name = node.name;
    copy.path = node.path;
    copy.text = node.text;
    copy.style = node.style;
    copy.combo_options = node.combo_options;
    copy.combo_selected = node.combo_selected;
    return copy;
}

// Stricter than the comparison behind patches: two styles that differ only in bind are the same
// for content_differs but not here.
bool same_style(const ResolvedStyle& a, const ResolvedStyle& b)
{
    return same_compared_style(a, b) && a.font_family == b.font_family && a.visible == b.visible &&
           a.shrink == b.shrink && a.height_viewport == b.height_viewport && a.text == b.text && a.bind == b.bind;
}

}  // namespace diff

namespace {

using diff::content_differs;
using diff::without_children;

// The patch holds a copy of the node with its whole subtree, so no further patches are needed for
// what lies below it.
Patch insert_patch(const RenderNode& node, const std::string& parent_path, std::size_t index)
{
    return Patch{PatchOp::Insert, node.path, parent_path, static_cast<std::int32_t>(index), node};
}

// Matches old children to new ones by name. Where old names repeat, the last one wins.
// Short child lists are scanned; longer ones are looked up in sorted name indexes.
class ChildMatcher {
public:
    ChildMatcher(const std::vector<RenderNode>& old_children, const std::vector<RenderNode>& new_children)
        : old_children_(old_children), new_children_(new_children),
          indexed_(old_children.size() * new_children.size() > scan_limit)
    {
        // The limit is on the product of both sizes, roughly the name comparisons a scan could
        // take: 16 old by 16 new children give 256 and are scanned, 16 by 17 give 272 and are
        // indexed.
        if (!indexed_)
            return;
        old_index_.reserve(old_children.size());
        for (const RenderNode& child : old_children)
            old_index_.push_back(&child);
        // The sort must be stable: children of one name keep their old order, so the last of them
        // also stands last in the index, as old_named relies on.
        std::stable_sort(old_index_.begin(), old_index_.end(),
                         [](const RenderNode* a, const RenderNode* b) { return a->name < b->name; });
        new_names_.reserve(new_children.size());
        for (const RenderNode& child : new_children)
            new_names_.push_back(child.name);
        // Only the presence of a name is asked here, so the order among equal names does not
        // matter.
        std::sort(new_names_.begin(), new_names_.end());
    }

    const RenderNode* old_named(const std::string& name) const
    {
        if (!indexed_) {
            // Scanning from the back meets the last child of a repeated name first, the same one
            // the index gives.
            for (auto it = old_children_.rbegin(); it != old_children_.rend(); ++it)
                if (it->name == name)
                    return &*it;
            return nullptr;
        }
        // Finds the first child with a greater name; the one before it is the last with this name,
        // if there is any. For a, b, b and the name b, this is the end, and the entry before it is
        // the second b.
        auto after = std::upper_bound(old_index_.begin(), old_index_.end(), name,
                                      [](const std::string& n, const RenderNode* child) { return n < child->name; });
        if (after == old_index_.begin() || (*(after - 1))->name != name)
            return nullptr;
        return *(after - 1);
    }

    bool new_has(const std::string& name) const
    {
        if (!indexed_)
            return std::any_of(new_children_.begin(), new_children_.end(),
                               [&](const RenderNode& child) { return child.name == name; });
        return std::binary_search(new_names_.begin(), new_names_.end(), std::string_view(name));
    }

private:
    static constexpr std::size_t scan_limit = 256;

    // The matcher borrows both lists, and its indexes hold pointers and string views into them, so
    // neither may change or go away while it is in use.
    const std::vector<RenderNode>& old_children_;
    const std::vector<RenderNode>& new_children_;
    bool indexed_;
    std::vector<const RenderNode*> old_index_;
    std::vector<std::string_view> new_names_;
};

using diff::diff_matched;

void diff_children(const RenderNode& old_node, const RenderNode& new_node, std::vector<Patch>& patches)
{
    const ChildMatcher matcher(old_node.children, new_node.children);
    // Removes come before the rest of this parent's patches, so that Insert positions count
    // without the children that are gone. From a, b, c to a, x, c: b is removed, then x is
    // inserted at index 1, between a and c.
    for (const RenderNode& old_child : old_node.children)
        if (!matcher.new_has(old_child.name))
            patches.push_back(Patch{PatchOp::Remove, old_child.path, {}, 0, {}});
    for (std::size_t i = 0; i < new_node.children.size(); ++i) {
        const RenderNode& new_child = new_node.children[i];
        // Pairing looks at the name alone; a child that kept its name but changed its kind becomes
        // a Replace in diff_matched.
        if (const RenderNode* old_child = matcher.old_named(new_child.name))
            diff_matched(*old_child, new_child, new_node.path, patches);
        else
            patches.push_back(insert_patch(new_child, new_node.path, i));
    }
}

}  // namespace

// parent_path comes from the walk: names may contain "/", so it cannot be cut from the path.
void diff::diff_matched(const RenderNode& old_node, const RenderNode& new_node, const std::string& parent_path,
                        std::vector<Patch>& patches)
{
    // A Replace carries the complete new subtree, so the walk stops here; patches for the children
    // would repeat what it already holds.
    if (old_node.kind != new_node.kind) {
        patches.push_back(Patch{PatchOp::Replace, new_node.path, parent_path, 0, new_node});
        return;
    }
    // Only the node's own content goes into the Update, and an unchanged node adds nothing itself.
    // The children are compared in both cases, as a change may lie deeper.
    if (content_differs(old_node, new_node))
        patches.push_back(Patch{PatchOp::Update, new_node.path, {}, 0, without_children(new_node)});
    diff_children(old_node, new_node, patches);
}

namespace {

// ---- JSON ----

using Json = nlohmann::ordered_json;

// Every key of an object is written exactly once, so appending to the underlying vector
// skips the ordered map's search for an existing key.
class JsonObject {
public:
    explicit JsonObject(std::size_t capacity) : json_(Json::object()) { members().reserve(capacity); }

    JsonObject& add(const char* key, Json value)
    {
        members().emplace_back(key, std::move(value));
        return *this;
    }

    // To be called last: the move leaves json_ null, and a later add would throw in get_ref.
    Json take() { return std::move(json_); }

private:
    // The ordered object type of the library derives from std::vector, which is where reserve and
    // the unchecked emplace_back come from.
    Json::object_t& members() { return json_.get_ref<Json::object_t&>(); }

    Json json_;
};


Json style_to_json(const ResolvedStyle& style)
{
    JsonObject object(serialised_style_fields);
    for_each_compared_style_field([&](const char* key, auto field) {
        if (key)
            object.add(key, Json(style.*field));
    });
    return object.take();
}

// One character per module in the order of the matrix, so the text is as long as the module list.
std::string module_string(const QrMatrix& matrix)
{
    std::string text;
    text.reserve(matrix.modules.size());
    for (std::uint8_t module : matrix.modules)
        text.push_back(module ? '1' : '0');
    return text;
}

Json options_to_json(const std::vector<ComboOption>& options)
{
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(options.size());
    for (const ComboOption& option : options)
        array.push_back(JsonObject(2).add("id", option.id).add("label", option.label).take());
    return array;
}

// Texts may come from outside (file names, network): invalid UTF-8 is replaced, never thrown on.
void append_compact(const Json& json, std::string& out)
{
    // The -1 asks for text without line breaks or indentation, and false keeps non-ASCII
    // characters as UTF-8 instead of escaping them.
    out += json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends an object whose last member is still to come: its text without the closing brace.
void append_open(const Json& object, std::string& out)
{
    // The object needs at least one member, because callers go on with a comma. With
    // {"op":"update","path":"r"} only the last brace is dropped, and ,"node": can follow.
    append_compact(object, out);
    out.pop_back();
}

// A node's own members, everything but "children".
Json node_head_to_json(const RenderNode& node)
{
    // Room for every key that can occur; a node uses seven at most, since the QR and combo pairs
    // belong to different kinds.
    JsonObject object(9);
    object.add("type", node_kind_json_name(node.kind)).add("name", node.name).add("path", node.path);
    // An empty text has no key, also in an Update that clears it, so a missing "text" stands for
    // an empty one.
    if (!node.text.empty())
        object.add("text", node.text);
    object.add("style", style_to_json(node.style));
    if (node.kind == NodeKind::Qr) {
        // The matrix is made only when a node is written; the diff compares qr_data and never
        // encodes.
        const QrMatrix matrix = encode_qr(node.style.qr_data);
        object.add("qrSize", matrix.size).add("qrModules", module_string(matrix));
    }
    if (node.kind == NodeKind::ComboBox)
        object.add("comboOptions", options_to_json(node.combo_options)).add("comboSelected", node.combo_selected);
    return object.take();
}

// Written node by node rather than as one document, so a large tree never exists twice in
// memory; the text is the same as the compact dump of the whole document.
void append_node(const RenderNode& node, std::string& out)
{
    // The recursion goes as deep as the tree. "children" is written even when empty, so the node
    // of an Update ends in "children":[].
    append_open(node_head_to_json(node), out);
    out += ",\"children\":[";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i)
            out += ',';
        append_node(node.children[i], out);
    }
    out += "]}";
}

void append_patch(const Patch& patch, std::string& out)
{
    JsonObject head(3);
    // Remove and EditorValue are complete without a node and return from the switch; the other
    // three leave it with an open head that still gets its "node".
    switch (patch.op) {
    case PatchOp::Insert:
        // An Insert has no "path" of its own in the head; the path stands in the node that
        // follows.
        head.add("op", "insert").add("parentPath", patch.parent_path).add("index", patch.index);
        break;
    case PatchOp::Remove:
        return append_compact(head.add("op", "remove").add("path", patch.path).take(), out);
    case PatchOp::Update:
        head.add("op", "update").add("path", patch.path);
        break;
    case PatchOp::Replace:
        head.add("op", "replace").add("path", patch.path).add("parentPath", patch.parent_path);
        break;
    case PatchOp::EditorValue:
        // Unlike the text of a node, this one is written even when empty, so clearing an editor
        // stays visible in the patch.
        return append_compact(head.add("op", "editorvalue").add("path", patch.path).add("text", patch.node.text).take(),
                              out);
    }
    append_open(head.take(), out);
    out += ",\"node\":";
    append_node(patch.node, out);
    out += '}';
}

}  // namespace

const char* node_kind_json_name(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Box: return "box";
    case NodeKind::Text: return "text";
    case NodeKind::Button: return "button";
    case NodeKind::Icon: return "icon";
    case NodeKind::Editor: return "editor";
    case NodeKind::Image: return "image";
    case NodeKind::Video: return "video";
    case NodeKind::Markdown: return "markdown";
    case NodeKind::Qr: return "qr";
    case NodeKind::CheckBox: return "checkbox";
    case NodeKind::Link: return "link";
    case NodeKind::Host: return "host";
    case NodeKind::Scanner: return "scanner";
    case NodeKind::ComboBox: return "combobox";
    }
    // Reached only by a value that is none of the kinds listed above.
    return "button";
}

// A null previous tree means nothing was rendered yet: the result is a single Insert of the whole
// tree with an empty parent path and index 0. Otherwise the two roots are paired whatever their
// names, and equal trees give an empty list.
std::vector<Patch> diff_render_trees(const RenderNode* previous, const RenderNode& current)
{
    std::vector<Patch> patches;
    if (!previous)
        patches.push_back(insert_patch(current, {}, 0));
    else
        diff_matched(*previous, current, {}, patches);
    return patches;
}

std::string render_tree_to_json(const RenderNode& tree)
{
    std::string out;
    append_node(tree, out);
    return out;
}

// An empty list gives "[]".
std::string patches_to_json(const std::vector<Patch>& patches)
{
    std::string out = "[";
    for (std::size_t i = 0; i < patches.size(); ++i) {
        if (i)
            out += ',';
        append_patch(patches[i], out);
    }
    out += ']';
    return out;
}

// Builds the full tree anew on each call; it neither diffs nor takes the pending editor values.
std::string TApp::render_tree_json() const
{
    return render_tree_to_json(build_render_tree());
}

// Not a mere query: render_patches moves the kept tree on to the current state and empties the
// pending editor values. Each result builds on the one before, so a caller that drops one misses
// those changes.
std::string TApp::render_patches_json()
{
    return patches_to_json(render_patches());
}

}  // namespace Tavrin
