// The whole model: fuzzed definitions (the input up to "\n%%%%\n") load beside the stock
// widgets, mounts and themes; the bytes after it drive table edits, list changes and
// dispatches, each followed by a render. Every render's patches, applied to a copy of the
// previous tree, give the new tree; paths are unique and one level per "/"; the tree stays
// within max_render_depth; patch JSON is valid, and at the end render_tree_json writes the
// tree last rendered, as valid JSON.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wlogger.h"
#include "model/tapp.h"
#include "model/tapp_p.h"
#include "model/tlimits.h"
#include "model/tpatch.h"

namespace {

using fuzz::require;
using Tavrin::ListEntry;
using Tavrin::Patch;
using Tavrin::PatchOp;
using Tavrin::RenderNode;
using Tavrin::TApp;

// These strings serve as list entry ids, field texts and, through path(), as paths, so the table
// mixes in separators, an empty string and "b" twice.
const char* const kIds[] = {"a", "b", "a:sep", "dir:/a", "dir:/a/Label", "%2F", "50%", "", "x/y", "b"};
const char* const kStates[] = {"Hover", "Pressed", "Selected", "Checked", "Narrow", "Mobile", "Disabled", "First"};
const char* const kLists[] = {"items", "themeSources", "rows"};
const char* const kEvents[] = {"click", "input:typed", "select:a", "select:b", "scan:code", "scanstatus:busy", ""};

void quiet(const std::string&) {}

// Decodes the bytes after the separator into choices. Reading past the end gives 0 instead of
// failing, so a step that starts on the last byte still completes.
class Input {
public:
    explicit Input(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return pos_ >= bytes_.size(); }
    // The cast to unsigned char keeps the result in 0..255; a plain char may be negative, which
    // would turn the modulo picks into huge unsigned values.
    unsigned next() { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : 0u; }
    template <typename T, std::size_t N>
    const T& pick(const T (&list)[N]) { return list[next() % N]; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// One node per path, one level per "/", and no deeper than a render may go.
void check_paths(const RenderNode& node, std::size_t level, std::set<std::string>& seen, std::vector<std::string>& paths)
{
    // The root counts as level 1, so a tree of exactly max_render_depth levels passes.
    require(level <= Tavrin::max_render_depth);
    require(seen.insert(node.path).second);
    // Collected parent first; Session::path later picks from this list to aim edits at nodes that
    // exist.
    paths.push_back(node.path);
    for (const RenderNode& child : node.children) {
        require(child.path == node.path + "/" + child.name);
        check_paths(child, level + 1, seen, paths);
    }
}

std::size_t count_nodes(const RenderNode& node)
{
    std::size_t n = 1;
    for (const RenderNode& child : node.children)
        n += count_nodes(child);
    return n;
}

// Descends only where the child's path is a prefix ending at a "/" boundary: looking for "App/ab"
// skips the child "App/a", because the next character is "b". The pointer goes into the tree's own
// vectors, so it must not be kept across an insert or erase.
RenderNode* find(RenderNode& node, const std::string& path)
{
    if (node.path == path)
        return &node;
    for (RenderNode& child : node.children)
        if (path.starts_with(child.path) && (path.size() == child.path.size() || path[child.path.size()] == '/'))
            if (RenderNode* found = find(child, path))
                return found;
    return nullptr;
}

// What the renderer does with a patch list, on a plain tree.
void apply(RenderNode& tree, const std::vector<Patch>& patches)
{
    // Order matters: each patch is looked up in the tree as the patches before it left it.
    for (const Patch& patch : patches) {
        switch (patch.op) {
        case PatchOp::Insert: {
            RenderNode* parent = find(tree, patch.parent_path);
            require(parent != nullptr);
            // An index past the end appends: index 5 with two children inserts at 2.
            const auto at = std::min<std::size_t>(static_cast<std::size_t>(patch.index), parent->children.size());
            parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), patch.node);
            break;
        }
        case PatchOp::Remove: {
            const std::size_t slash = patch.path.rfind('/');
            // A path without "/" is the root, which has no parent to be removed from.
            require(slash != std::string::npos);
            RenderNode* parent = find(tree, patch.path.substr(0, slash));
            require(parent != nullptr);
            auto& kids = parent->children;
            const auto it = std::find_if(kids.begin(), kids.end(), [&](const RenderNode& n) { return n.path == patch.path; });
            require(it != kids.end());
            kids.erase(it);
            break;
        }
        case PatchOp::Update: {
            RenderNode* node = find(tree, patch.path);
            // An Update carries only the node's own data. The children are set aside before the
            // assignment, which would otherwise replace them with the patch's empty list.
            require(node != nullptr && patch.node.children.empty());
            std::vector<RenderNode> kids = std::move(node->children);
            *node = patch.node;
            node->children = std::move(kids);
            break;
        }
        case PatchOp::Replace: {
            // Unlike Update, the patch's node arrives with its whole subtree, and the old children
            // go.
            RenderNode* node = find(tree, patch.path);
            require(node != nullptr);
            *node = patch.node;
            break;
        }
        // Leaves the mirror as it is: an editor value is no part of the tree comparison.
        case PatchOp::EditorValue:
            break;
        }
    }
}

// Edits one app and checks it after every render. The handlers installed here capture this, so
// nothing may be dispatched once the session is gone.
class Session {
public:
    explicit Session(TApp& app) : app_(app)
    {
        // What applications do from their handlers: edit lists, states and hidden paths.
        app_.default_list_action = [this](const std::string& list, const std::string& id, const std::string& action) {
            // Edits a copy and hands it back through set_list, so the app sees the change as one
            // list replacement. Removing takes out all entries with the id; any other action
            // appends one, such as "a/sep" for id "a" and action "sep".
            std::vector<ListEntry> entries = app_.lists[list];
            if (action == "remove")
                std::erase_if(entries, [&](const ListEntry& e) { return e.id == id; });
            else
                entries.push_back(ListEntry{id + "/" + action, {{"title", action}}});
            app_.set_list(list, std::move(entries));
        };
        for (const char* state : {"Selected", "Checked"})
            app_.click_handlers[std::string("App/") + state] = [this, state] { app_.app_states.insert(state); };
    }

    void render()
    {
        const bool first = !app_.previous_tree;
        // The copy must be taken before render_patches, which puts the new tree in previous_tree;
        // afterwards there would be no old tree to patch.
        RenderNode mirror = first ? RenderNode{} : *app_.previous_tree;
        const std::vector<Patch> patches = app_.render_patches();
        require(app_.previous_tree != nullptr);
        const RenderNode& tree = *app_.previous_tree;
        // With no earlier tree to patch, the first patch must insert the whole tree at the root,
        // and its node becomes the mirror.
        if (first) {
            require(patches.size() >= 1 && patches[0].op == PatchOp::Insert && patches[0].path == tree.path);
            mirror = patches[0].node;
        } else {
            apply(mirror, patches);
        }
        std::set<std::string> seen;
        // Refilled on each render, so the next step chooses among the paths of the current tree.
        paths_.clear();
        check_paths(tree, 1, seen, paths_);
        // Patches never move a node, so the copy may order siblings differently; the differ
        // matches by name and must find nothing left to do.
        require(count_nodes(mirror) == seen.size() && Tavrin::diff_render_trees(&mirror, tree).empty());

        const std::string patches_json = Tavrin::patches_to_json(patches);
        // With exceptions switched off, the parser reports bad text as a discarded value, which
        // the next line turns into a failure. The array must hold one element per patch.
        const auto parsed = nlohmann::json::parse(patches_json, nullptr, false);
        require(!parsed.is_discarded() && parsed.is_array() && parsed.size() == patches.size());
    }

    // A fresh build writes the tree just rendered, as valid JSON; so does a plain
    // build, which keeps no style memo from earlier renders.
    void check_tree_json()
    {
        const std::string text = app_.render_tree_json();
        const std::string rendered = Tavrin::render_tree_to_json(*app_.previous_tree);
        require(text == rendered);
        require(!nlohmann::json::parse(text, nullptr, false).is_discarded());
        // Plain rendering is left on, so this check belongs after the last step.
        Tavrin::detail::set_plain_rendering(app_, true);
        require(app_.render_tree_json() == rendered);
    }

    void step(Input& in)
    {
        // One byte picks the action; 0 to 11 have their own case and 12 falls to default. Byte 25,
        // for example, gives 25 % 13 = 12 and edits an attribute.
        switch (in.next() % 13) {
        case 0: app_.set_list(in.pick(kLists), entries(in)); break;
        case 1: app_.toggle_state(path(in), in.pick(kStates)); break;
        case 2: toggle(app_.app_states, std::string(in.pick(kStates))); break;
        case 3: toggle(app_.hidden_paths, path(in)); break;
        // The right side of an assignment is evaluated first, so the text's byte is read before
        // those of the path. Reordering this would change what a saved input means.
        case 4: app_.text_overrides[path(in)] = in.pick(kIds); break;
        case 5: {
            const std::string at = path(in);
            // Installing a handler is optional but the dispatch is not, so an event can also reach
            // a handler set by an earlier step, or none. The lambda copies the path because it
            // outlives this step.
            if (in.next() & 1)
                app_.click_handlers[at] = [this, at] { toggle(app_.hidden_paths, at + "/" + app_.root_layer); };
            app_.dispatch(at, in.pick(kEvents));
            break;
        }
        case 6: theme(in); break;
        case 7: app_.combo_options[path(in)] = {{"a", "A"}, {in.pick(kIds), "B"}}; break;
        // Widths and heights run from 0 to 2040 in steps of 8, so zero is covered as well.
        case 8: app_.set_viewport_width(static_cast<double>(in.next()) * 8); break;
        case 9: app_.set_viewport_height(static_cast<double>(in.next()) * 8); break;
        // Shifts the byte to -128..127, giving scrolls in both directions.
        case 10: app_.on_scroll(static_cast<double>(in.next()) - 128); break;
        case 11: app_.pending_editor_values.emplace_back(path(in), in.pick(kIds)); break;
        default: edit_attribute(in); break;
        }
    }

private:
    static void toggle(std::set<std::string>& set, const std::string& key)
    {
        // erase returns how many keys it removed; 0 means the key was absent and has to be added.
        if (!set.erase(key))
            set.insert(key);
    }

    std::string path(Input& in) const
    {
        // Bytes 250 to 255 take a string from kIds, which may name no node; the rest wrap around
        // the rendered paths. With 5 paths, byte 12 picks index 2.
        const unsigned choice = in.next();
        if (paths_.empty() || choice >= 250)
            return in.pick(kIds);
        return paths_[choice % paths_.size()];
    }

    std::vector<ListEntry> entries(Input& in) const
    {
        // Zero to five entries. Ids are drawn independently, so one list can hold duplicate or
        // empty ids.
        std::vector<ListEntry> list(in.next() % 6);
        for (ListEntry& entry : list) {
            entry.id = in.pick(kIds);
            entry.fields["title"] = in.pick(kIds);
            entry.fields["done"] = (in.next() & 1) ? "1" : "0";
        }
        return list;
    }

    // What applications do through the object model: a value of the definitions changes.
    void edit_attribute(Input& in)
    {
        // The fuzzed definitions need not declare the root layer, so this can be null.
        const Wendra::WLayer* top = app_.layer_engine.find_layer(app_.root_layer);
        if (!top)
            return;
        // Gathered afresh for each edit, so no attribute pointer is kept from one step to the
        // next.
        std::vector<Wendra::WAttribute*> attributes;
        Wendra::find_children_helper(top, attributes, true);
        if (attributes.empty())
            return;
        Wendra::WAttribute* attribute = attributes[in.next() % attributes.size()];
        if (in.next() & 1)
            attribute->set_value(static_cast<double>(in.next() % 4));
        else
            attribute->set_value(std::string(in.pick(kIds)));
    }

    void theme(Input& in)
    {
        // One byte makes both choices: its remainder picks the theme and its top bit removes
        // rather than activates. With three themes, 0x83 is 131, so index 2 is removed.
        const unsigned which = in.next();
        if (app_.themes.empty())
            return;
        auto it = app_.themes.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(which % app_.themes.size()));
        // A copy, because the map's key may disappear while remove_theme is still using the id.
        const std::string id = it->first;
        if (which & 0x80)
            app_.remove_theme(id);
        else
            app_.set_active_theme(id);
    }

    TApp& app_;
    std::vector<std::string> paths_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Wendra::set_log_function(&quiet);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // At most two pieces, so a later separator stays among the edit bytes. Without any separator
    // the whole input is definitions and no steps run.
    const auto parts = fuzz::split_input(input, "\n%%%%\n", 2);

    const fuzz::fs::path definitions = fuzz::work_directory("model-fuzz") / "app";
    // The work directory is shared by all inputs of the process; emptying it makes each run depend
    // on its own input alone.
    fuzz::fresh_directory(definitions);
    fuzz::write_file(definitions / "app.wdr", parts[0]);

    const std::string root = TAVRIN_SOURCE_DIR;
    TApp app;
    app.init(root + "/themes", root + "/styles", "Dark (vevarurizivurizov)", {definitions.string()});
    app.root_layer = "App";
    // Declared after app, so it is destroyed first and its reference stays valid throughout. The
    // render that follows fills the path list before the first step needs it.
    Session session(app);
    session.render();
    Input in(parts.size() > 1 ? parts[1] : std::string_view());
    // The cap bounds the time one input can take, since each step costs a full render and its
    // checks.
    for (int steps = 0; !in.done() && steps < 24; ++steps) {
        session.step(in);
        session.render();
    }
    session.check_tree_json();
    return 0;
}
