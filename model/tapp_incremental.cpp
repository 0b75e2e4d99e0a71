// Renders whose cost follows the change: the tables are compared with what the
// last render saw, and only the subtrees that read a changed entry are rebuilt
// and diffed; the rest of the last tree is kept as it is. The result is the
// whole-tree build and diff, patch for patch.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "language/wlayer.h"
#include "model/tapp.h"
#include "model/tapp_build_p.h"
#include "model/tapp_p.h"
#include "model/tapp_seen_p.h"
#include "model/tdiff_p.h"
#include "model/tlimits.h"

namespace Tavrin {

using build::Head;
using build::RowCtx;
using build::States;
using build::TreeBuilder;
using Wendra::WLayer;

namespace {

bool same_theme(const TTheme& a, const TTheme& b)
{
    return a.name == b.name && a.publisher == b.publisher && a.uuid == b.uuid && a.type == b.type &&
           a.values == b.values;
}

bool same_options(const std::vector<ComboOption>& a, const std::vector<ComboOption>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ComboOption& x, const ComboOption& y) { return x.id == y.id && x.label == y.label; });
}

bool same_themes(const std::map<std::string, TTheme>& a, const std::map<std::string, TTheme>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && same_theme(x.second, y.second); });
}

// Adds every key whose entry differs between the two sorted maps (or sets).
template <typename Was, typename Now, typename Same>
void add_changed_keys(const Was& was, const Now& now, Same same, std::set<std::string>& out)
{
    auto a = was.begin();
    auto b = now.begin();
    auto key = [](const auto& entry) -> const std::string& {
        if constexpr (requires { entry.first; })
            return entry.first;
        else
            return entry;
    };
    while (a != was.end() || b != now.end()) {
        if (b == now.end() || (a != was.end() && key(*a) < key(*b))) {
            out.insert(key(*a++));
        } else if (a == was.end() || key(*b) < key(*a)) {
            out.insert(key(*b++));
        } else {
            if (!same(*a, *b))
                out.insert(key(*a));
            ++a;
            ++b;
        }
    }
}

template <typename Map>
void add_changed_keys(const Map& was, const Map& now, std::set<std::string>& out)
{
    add_changed_keys(was, now, [](const auto& x, const auto& y) { return x == y; }, out);
}

// Whether the layer tree below the root is free of names that make paths ambiguous:
// "/" in a name, or two child layers of one name. Walked without recursion, as
// trees made through the object model can be deep.
bool layer_names_regular(const WLayer* root)
{
    std::vector<const WLayer*> pending{root};
    std::vector<std::string_view> names;
    while (!pending.empty()) {
        const WLayer* layer = pending.back();
        pending.pop_back();
        names.clear();
        for (const auto& child : layer->WObject::children()) {
            auto* child_layer = dynamic_cast<const WLayer*>(child.get());
            if (!child_layer)
                continue;
            if (child_layer->object_name().find('/') != std::string::npos)
                return false;
            names.push_back(child_layer->object_name());
            pending.push_back(child_layer);
        }
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            return false;
    }
    return true;
}

// A whole build makes the list actions amid the nodes of a large tree, one to a page;
// each render reads them all, so a copy made in one go keeps that read in few pages.
void compact_list_actions(TApp& app)
{
    std::map<std::string, ListAction> compact(app.list_actions);
    app.list_actions.swap(compact);
}

template <typename Visit>
void visit_subtree(RenderNode& node, const Visit& visit)
{
    visit(node);
    for (auto& child : node.children)
        visit_subtree(child, visit);
}

} // namespace

// The tables as a render saw them.
struct TableSnapshot {
    std::string root_layer;
    std::set<std::string> app_states;
    double viewport_height = 0;
    double factors[3] = {0, 0, 0};
    std::string active_theme;
    std::map<std::string, TTheme> themes;
    std::map<std::string, std::string> text_overrides;
    std::map<std::string, std::string> media_overrides;
    std::map<std::string, std::string> href_overrides;
    std::map<std::string, std::string> qr_overrides;
    std::map<std::string, double> height_overrides;
    std::map<std::string, std::set<std::string>> path_states;
    std::set<std::string> hidden_paths;
    std::map<std::string, std::vector<ComboOption>> combo_options;
    std::map<std::string, std::string> combo_values;
    seen::SeenLists lists;
};

struct TApp::RenderCache {
    bool plain = false;
    detail::RenderCounts counts;
    build::StyleMemo memo;
    // The memo's clears when every node of the last tree was last built: restyling may
    // stand in for rebuilding only while the memo holds every style those nodes took.
    std::uint64_t memo_clears = ~std::uint64_t{0};

    // What the last render built; valid only while `tree` is the previous tree.
    bool valid = false;
    const RenderNode* tree = nullptr;
    std::uint64_t generation = 0;
    build::BuildRecord record;
    std::uint64_t names_generation = ~std::uint64_t{0};
    bool layer_names_regular = false;
    TableSnapshot seen;
    // The per-render tables as that render made them; the public ones are copies.
    seen::MadeTables made;
    std::set<std::string> viewport_paths;  // nodes with a viewport-relative height
    std::size_t tree_nodes = 0;            // of the tree the last whole pass made
};

namespace {

using Cache = TApp::RenderCache;

// What same_globals compares, as the app has it now.
void snapshot_globals(const TApp& app, TableSnapshot& seen)
{
    seen.app_states = app.app_states;
    seen.viewport_height = app.viewport_height;
    seen.factors[0] = app.mobile_icon_scale;
    seen.factors[1] = app.mobile_font_scale;
    seen.factors[2] = app.mobile_size_scale;
    seen.active_theme = app.active_theme;
    if (!same_themes(seen.themes, app.themes))
        seen.themes = app.themes;
}

void snapshot_all(const TApp& app, TableSnapshot& seen)
{
    seen.root_layer = app.root_layer;
    snapshot_globals(app, seen);
    seen.text_overrides = app.text_overrides;
    seen.media_overrides = app.media_overrides;
    seen.href_overrides = app.href_overrides;
    seen.qr_overrides = app.qr_overrides;
    seen.height_overrides = app.height_overrides;
    seen.path_states = app.path_states;
    seen.hidden_paths = app.hidden_paths;
    seen.combo_options = app.combo_options;
    seen.combo_values = app.combo_values;
    seen::snapshot_lists(app.lists, seen.lists);
}

// Whatever every node reads: a change here rebuilds the whole tree.
bool same_globals(const TApp& app, const TableSnapshot& seen)
{
    return seen.root_layer == app.root_layer && seen.app_states == app.app_states &&
           seen.viewport_height == app.viewport_height && seen.factors[0] == app.mobile_icon_scale &&
           seen.factors[1] == app.mobile_font_scale && seen.factors[2] == app.mobile_size_scale;
}

// The themes table and the active theme, which only the recorded theme readers see
// directly; styles see the theme through the values of the "Theme" layer.
bool same_theme_tables(const TApp& app, const TableSnapshot& seen)
{
    return seen.active_theme == app.active_theme && same_themes(seen.themes, app.themes);
}

// The paths whose nodes must be built again.
struct Dirty {
    bool all = false;  // the layer tree or what every node reads changed: nothing is kept as it is
    bool themes = false;  // the themes table or the active theme changed
    std::set<std::string> paths;
    // Layers with a changed style, and their ancestors: nodes they make are built again.
    std::unordered_set<const WLayer*> layers;
    std::set<std::string> forced;  // their path states changed: the whole subtree is built again
    std::set<std::string> lists;   // names of changed lists
    // Keys that changed, per table, to bring the snapshot up to date.
    std::set<std::string> overrides[5];
    std::set<std::string> hidden;
    std::set<std::string> combo_options;
    std::set<std::string> combo_values;

    bool empty() const { return !all && paths.empty() && layers.empty(); }
};

// The table entries that changed since the last render, as paths.
void collect_dirty(const TApp& app, const Cache& cache, Dirty& dirty)
{
    const TableSnapshot& seen = cache.seen;
    add_changed_keys(seen.text_overrides, app.text_overrides, dirty.overrides[0]);
    add_changed_keys(seen.media_overrides, app.media_overrides, dirty.overrides[1]);
    add_changed_keys(seen.href_overrides, app.href_overrides, dirty.overrides[2]);
    add_changed_keys(seen.qr_overrides, app.qr_overrides, dirty.overrides[3]);
    add_changed_keys(seen.height_overrides, app.height_overrides, dirty.overrides[4]);
    add_changed_keys(seen.hidden_paths, app.hidden_paths, dirty.hidden);
    add_changed_keys(seen.combo_values, app.combo_values, dirty.combo_values);
    add_changed_keys(
        seen.combo_options, app.combo_options,
        [](const auto& x, const auto& y) { return same_options(x.second, y.second); }, dirty.combo_options);
    add_changed_keys(seen.path_states, app.path_states, dirty.forced);
    for (const auto& keys : dirty.overrides)
        dirty.paths.insert(keys.begin(), keys.end());
    for (const auto* keys : {&dirty.hidden, &dirty.combo_values, &dirty.combo_options, &dirty.forced})
        dirty.paths.insert(keys->begin(), keys->end());
    add_changed_keys(
        seen.lists, app.lists, [](const auto& x, const auto& y) { return x.second.same(y.second); },
        dirty.lists);
    for (const std::string& list : dirty.lists) {
        if (auto users = cache.record.list_users.find(list); users != cache.record.list_users.end())
            dirty.paths.insert(users->second.begin(), users->second.end());
    }
}

// Brings the last tree up to date in place, rebuilding what the dirty paths reach
// and appending the patches the whole-tree diff would give, in its order.
class Updater {
public:
    Updater(TApp& app, Cache& cache, const Dirty& dirty, std::vector<Patch>& patches)
        : app_(app), cache_(cache), dirty_(dirty), patches_(patches),
          builder_(app, app.theme_buttons, app.list_actions, &cache.memo, &cache.record)
    {
        if (dirty.all) {
            // Every place is built again, so every fact is recorded again, as a whole build does.
            app.theme_buttons.clear();
            app.list_actions.clear();
            app.checkbox_paths.clear();
            cache.viewport_paths.clear();
            cache.record.theme_readers.clear();
        }
        sizes_[0] = app.theme_buttons.size();
        sizes_[1] = app.list_actions.size();
        sizes_[2] = app.checkbox_paths.size();
    }

    void update_root(RenderNode& root, const WLayer* layer)
    {
        if (!touches(root.path, layer))
            return;
        const States states(app_.app_states.begin(), app_.app_states.end());
        const RowCtx no_row;
        Entry entry = examine(&root, layer, root.path, states, no_row, true, false, 1);
        apply(entry, {}, 0);
        if (entry.action == Action::rebuilt)
            root = std::move(*entry.built);
    }

private:
    enum class Action { reuse, head, rebuilt };

    struct Entry {
        Action action = Action::reuse;
        RenderNode* old = nullptr;
        const WLayer* layer = nullptr;
        const RowCtx* row = nullptr;
        std::size_t level = 1;              // of the tree, the root being 1
        std::unique_ptr<RowCtx> own_row;    // list rows: the row this place renders
        std::unique_ptr<Head> head;         // Action::head
        std::unique_ptr<RenderNode> built;  // Action::rebuilt
        bool visible = true;

        RenderNode& result() { return action == Action::rebuilt ? *built : *old; }
    };

    // A dirty path at the path or below it, or a changed style the layer or one below it yields.
    bool touches(const std::string& path, const WLayer* layer)
    {
        if (dirty_.all || dirty_.layers.contains(layer) || dirty_.paths.contains(path))
            return true;
        below_.assign(path);
        below_ += '/';
        auto next = dirty_.paths.lower_bound(below_);
        return next != dirty_.paths.end() && next->starts_with(below_);
    }

    template <typename It>
    static const std::string* key_of(It it)
    {
        if constexpr (requires { it->first; })
            return &it->first;
        else
            return &*it;
    }

    // Erases the path and what lies below it; what it erases goes to `kept`, whose
    // entries, once there, stay as they were first erased.
    template <typename Table>
    void erase_range(Table& table, const std::string& path, Table* kept)
    {
        move_out(table, table.find(path), kept);
        below_.assign(path);
        below_ += '/';
        auto next = table.lower_bound(below_);
        while (next != table.end() && std::string_view(*key_of(next)).starts_with(below_))
            next = move_out(table, next, kept);
    }

    template <typename Table>
    void erase_range(Table& table, const std::string& path)
    {
        erase_range(table, path, static_cast<Table*>(nullptr));
    }

    template <typename Table>
    static typename Table::iterator move_out(Table& table, typename Table::iterator at, Table* kept)
    {
        if (at == table.end())
            return at;
        auto next = std::next(at);
        if (kept)
            kept->insert(table.extract(at));
        else
            table.erase(at);
        return next;
    }

    // Forgets what the node and its subtree added to the per-render tables.
    void retract_subtree(const std::string& path)
    {
        if (dirty_.all)
            return;
        erase_range(app_.theme_buttons, path, &retracted_.theme_buttons);
        erase_range(app_.list_actions, path, &retracted_.list_actions);
        erase_range(app_.checkbox_paths, path, &retracted_.checkbox_paths);
        erase_range(cache_.viewport_paths, path);
        erase_range(cache_.record.theme_readers, path);
    }

    // Whether the builder recorded a list action for the node.
    static bool may_list_act(const RenderNode& node)
    {
        return node.kind == NodeKind::Button && node.style.intent.starts_with("list:");
    }

    // Forgets what the old node itself added: only list-action buttons record list
    // actions, only check boxes their paths and only viewport-relative heights theirs.
    // Looking the rest up would search long tables for every node a theme switch rebuilds.
    void retract_node(const RenderNode& old)
    {
        if (dirty_.all)
            return;
        const std::string& path = old.path;
        if (may_list_act(old))
            move_out(app_.list_actions, app_.list_actions.find(path), &retracted_.list_actions);
        if (old.kind == NodeKind::CheckBox)
            move_out(app_.checkbox_paths, app_.checkbox_paths.find(path), &retracted_.checkbox_paths);
        if (old.style.height_viewport > 0)
            cache_.viewport_paths.erase(path);
        cache_.record.theme_readers.erase(path);
    }

public:
    // Whether the per-render tables are as the last render made them: every entry the
    // update took out is back as it was and no other came in. Everything the builder
    // records lies at a place the update retracted first.
    bool tables_as_made() const
    {
        if (dirty_.all || app_.theme_buttons.size() != sizes_[0] || app_.list_actions.size() != sizes_[1] ||
            app_.checkbox_paths.size() != sizes_[2])
            return false;
        auto same_action = [](const ListAction& a, const ListAction& b) {
            return a.list == b.list && a.id == b.id && a.action == b.action;
        };
        for (const auto& [path, id] : retracted_.theme_buttons)
            if (auto it = app_.theme_buttons.find(path); it == app_.theme_buttons.end() || it->second != id)
                return false;
        for (const auto& [path, action] : retracted_.list_actions)
            if (auto it = app_.list_actions.find(path); it == app_.list_actions.end() || !same_action(it->second, action))
                return false;
        for (const std::string& path : retracted_.checkbox_paths)
            if (!app_.checkbox_paths.contains(path))
                return false;
        return true;
    }

private:

    void add_tree_facts(const RenderNode& node)
    {
        if (node.kind == NodeKind::CheckBox)
            app_.checkbox_paths.insert(node.path);
        if (node.style.height_viewport > 0)
            cache_.viewport_paths.insert(node.path);
    }

    RenderNode build_whole(const WLayer* layer, const std::string& path, const States& states, const RowCtx& row,
                           std::size_t level)
    {
        RenderNode node = builder_.build_node_at(level, layer, path, states, row);
        visit_subtree(node, [&](RenderNode& n) { build::finish_node(app_, n); });
        return node;
    }

    // Decides what one place of the new tree takes: the old node as it is, the old
    // node with its own content rebuilt, or a fresh subtree. same_inputs is false
    // when the states or row fields handed to the place changed.
    Entry examine(RenderNode* old, const WLayer* layer, const std::string& path, const States& states,
                  const RowCtx& row, bool same_inputs, bool visibility_counts, std::size_t level)
    {
        Entry entry;
        entry.old = old;
        entry.layer = layer;
        entry.row = &row;
        entry.level = level;
        if (old && same_inputs && !touches(path, layer))
            return entry;
        if (old && same_inputs && !dirty_.forced.contains(path)) {
            retract_node(*old);
            entry.head = std::make_unique<Head>(builder_.build_head(layer, path, states, nullptr, row));
            build::finish_node(app_, entry.head->node);
            entry.visible = !visibility_counts || entry.head->node.style.visible;
            if (entry.head->node.kind == old->kind && entry.visible &&
                entry.head->children != Head::Children::theme_list) {
                entry.action = Action::head;
                return entry;
            }
        }
        retract_subtree(path);
        entry.head.reset();
        entry.action = Action::rebuilt;
        entry.built = std::make_unique<RenderNode>(build_whole(layer, path, states, row, level));
        entry.visible = !visibility_counts || entry.built->style.visible;
        return entry;
    }

    // The old node takes the fresh content; an Update carries the fresh node itself.
    void take_content(RenderNode& node, RenderNode& fresh)
    {
        if (!diff::content_differs(node, fresh)) {
            node.kind = fresh.kind;
            node.name = std::move(fresh.name);
            node.text = std::move(fresh.text);
            node.style = std::move(fresh.style);
            node.combo_options = std::move(fresh.combo_options);
            node.combo_selected = std::move(fresh.combo_selected);
            return;
        }
        node.kind = fresh.kind;
        node.name = fresh.name;
        node.text = fresh.text;
        node.style = fresh.style;
        node.combo_options = fresh.combo_options;
        node.combo_selected = fresh.combo_selected;
        make_room();
        // Made in its slot: a node is large, and a temporary patch would move it twice.
        Patch& patch = patches_.emplace_back();
        patch.op = PatchOp::Update;
        patch.path = fresh.path;
        patch.node = std::move(fresh);
    }

    // Once the Updates of one render grow many (a theme switch may touch most nodes), the
    // list takes room for one patch per node at once: doubling would move the large
    // patches again and again and fault in fresh pages each time.
    void make_room()
    {
        if (patches_.size() < patches_.capacity() || patches_.size() < many_patches || made_room_)
            return;
        made_room_ = true;
        patches_.reserve(std::max(cache_.tree_nodes + 1, 2 * patches_.size()));
    }

    // Emits the entry's patches and leaves its node in entry.result().
    void apply(Entry& entry, const std::string& parent_path, std::size_t index)
    {
        switch (entry.action) {
        case Action::reuse:
            return;
        case Action::head: {
            RenderNode& node = *entry.old;
            take_content(node, entry.head->node);
            add_tree_facts(node);
            update_children(node, *entry.head, entry.layer, *entry.row, entry.level);
            return;
        }
        case Action::rebuilt:
            visit_subtree(*entry.built, [&](RenderNode& n) { add_tree_facts(n); });
            if (entry.old)
                diff::diff_matched(*entry.old, *entry.built, parent_path, patches_);
            else
                patches_.push_back(Patch{PatchOp::Insert, entry.built->path, parent_path,
                                         static_cast<std::int32_t>(index), *entry.built});
            return;
        }
    }

    // The old children of one parent, found by name; names are unique here.
    class OldChildren {
    public:
        explicit OldChildren(std::vector<RenderNode>& children)
            : children_(children), taken_(children.size()), examined_(children.size())
        {
        }

        // The old child of that name, marked as taken and examined; null when there is none.
        RenderNode* take(const std::string& name)
        {
            const std::size_t at = find(name);
            if (at == children_.size())
                return nullptr;
            return take_at(at);
        }

        RenderNode* take_at(std::size_t at)
        {
            taken_[at] = true;
            examined_[at] = true;
            cursor_ = at + 1;
            return &children_[at];
        }

        void untake(const RenderNode* child) { taken_[index_of(child)] = false; }
        bool taken(std::size_t at) const { return taken_[at]; }

        template <typename Visit>
        void for_each_untaken(const Visit& visit) const
        {
            for (std::size_t i = 0; i < children_.size(); ++i)
                if (!taken_[i])
                    visit(children_[i], examined_[i]);
        }

    private:
        std::size_t index_of(const RenderNode* child) const
        {
            return static_cast<std::size_t>(child - children_.data());
        }

        // Children mostly come in the old order, so the one after the last found is tried first.
        std::size_t find(const std::string& name)
        {
            if (cursor_ < children_.size() && children_[cursor_].name == name)
                return cursor_;
            if (children_.size() <= scan_limit) {
                for (std::size_t i = 0; i < children_.size(); ++i)
                    if (children_[i].name == name)
                        return i;
                return children_.size();
            }
            if (by_name_.empty()) {
                by_name_.reserve(children_.size());
                for (std::size_t i = 0; i < children_.size(); ++i)
                    by_name_.emplace(children_[i].name, i);
            }
            auto it = by_name_.find(name);
            return it != by_name_.end() ? it->second : children_.size();
        }

        static constexpr std::size_t scan_limit = 16;
        std::vector<RenderNode>& children_;
        std::vector<bool> taken_;
        std::vector<bool> examined_;
        std::unordered_map<std::string_view, std::size_t> by_name_;
        std::size_t cursor_ = 0;
    };

    void update_children(RenderNode& node, const Head& head, const WLayer* layer, const RowCtx& row,
                         std::size_t level)
    {
        // A node at the last level has no children, as the whole build makes it.
        // Restyled layers reach rows by layer, not by path: those take the full walk.
        if (level < max_render_depth && head.children == Head::Children::list && !dirty_.all &&
            dirty_.layers.empty() && !dirty_.lists.contains(head.list) &&
            update_touched_rows(node, head, layer, level + 1))
            return;
        OldChildren old(node.children);
        std::vector<Entry> entries;
        if (level < max_render_depth) {
            if (head.children == Head::Children::list)
                examine_rows(node, head, layer, old, entries, level + 1);
            else
                examine_layer_children(node, head, layer, row, old, entries, level + 1);
        }
        place_children(node, old, entries);
    }

    // Emits the patches of one parent's examined children and gives it its new children.
    void place_children(RenderNode& node, OldChildren& old, std::vector<Entry>& entries)
    {
        // Old children that no shown entry took are removed, before anything else of this parent.
        for (Entry& entry : entries)
            if (!entry.visible && entry.old)
                old.untake(entry.old);
        old.for_each_untaken([&](const RenderNode& gone, bool examined) {
            patches_.push_back(Patch{PatchOp::Remove, gone.path, {}, 0, {}});
            // Examined ones retracted their facts already and may have recorded new ones.
            if (!examined)
                retract_subtree(gone.path);
        });

        if (same_places(node.children, entries)) {
            // Every old child keeps its place: no node moves.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                apply(entries[i], node.path, i);
                if (entries[i].action == Action::rebuilt)
                    node.children[i] = std::move(*entries[i].built);
            }
            return;
        }
        std::vector<RenderNode> children;
        children.reserve(entries.size());
        for (Entry& entry : entries) {
            if (!entry.visible)
                continue;
            apply(entry, node.path, children.size());
            children.push_back(std::move(entry.result()));
        }
        node.children = std::move(children);
    }

    // A place of an unchanged list that a dirty path reaches, with its old node if it has one.
    struct Touched {
        const seen::RowIndex::Place* place;
        std::string_view name;
        std::size_t at;  // of the old node, or where a new one would stand
        bool there;      // it has an old node
    };

    // The rows of an unchanged list keep their order, so only the places a dirty path
    // reaches are examined; the other rows stay as they are, unvisited. False, with
    // nothing done, when the old children do not stand as the list says.
    bool update_touched_rows(RenderNode& node, const Head& head, const WLayer* layer, std::size_t level)
    {
        const WLayer* row_template = builder_.widget_child(layer, 0);
        auto found = app_.lists.find(head.list);
        auto seen_list = cache_.seen.lists.find(head.list);
        if (!row_template || found == app_.lists.end() || seen_list == cache_.seen.lists.end())
            return false;
        const std::vector<ListEntry>& list = found->second;
        const WLayer* separator_template = builder_.widget_child(layer, 1);
        std::unique_ptr<seen::RowIndex>& index = seen_list->second.rows;
        // The list equals what the last render saw, so the index made from it holds for both.
        if (!index || index->separators != (separator_template != nullptr))
            index = std::make_unique<seen::RowIndex>(list, separator_template != nullptr);
        std::vector<Touched> touched;
        if (!find_touched(node, *index, touched))
            return false;

        builder_.note_list_user(head.list, node.path);
        std::vector<Entry> entries;
        entries.reserve(touched.size());
        bool same_shape = true;
        const RowCtx no_row;
        std::string path;
        for (const Touched& t : touched) {
            RenderNode* before = t.there ? &node.children[t.at] : nullptr;
            path.assign(node.path);
            path += '/';
            path += t.name;
            if (t.place->separator) {
                Entry& separator = entries.emplace_back(
                    examine(before, separator_template, path, head.states, no_row, true, true, level));
                separator.row = &no_row_;
                rename(separator, std::string(t.name));
            } else {
                const ListEntry& entry = list[t.place->entry];
                auto row = std::make_unique<RowCtx>(RowCtx{&entry.fields, head.list, entry.id});
                Entry& row_entry = entries.emplace_back(
                    examine(before, row_template, path, TreeBuilder::row_states(head.states, t.place->row, index->rows),
                            *row, true, false, level));
                row_entry.row = row.get();
                row_entry.own_row = std::move(row);
                rename(row_entry, std::string(t.name));
            }
            same_shape = same_shape && before && entries.back().visible;
        }
        if (same_shape) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                apply(entries[i], node.path, touched[i].at);
                if (entries[i].action == Action::rebuilt)
                    node.children[touched[i].at] = std::move(*entries[i].built);
            }
            return true;
        }
        // A separator shows or hides: every place takes part, as in a full walk.
        OldChildren old(node.children);
        std::vector<Entry> all;
        all.reserve(node.children.size() + entries.size());
        std::size_t next = 0;
        for (std::size_t at = 0; at <= node.children.size(); ++at) {
            for (; next < entries.size() && touched[next].at == at; ++next) {
                if (touched[next].there)
                    old.take_at(at);
                all.push_back(std::move(entries[next]));
            }
            if (at < node.children.size() && !old.taken(at))
                all.push_back(kept(old.take_at(at)));
        }
        place_children(node, old, all);
        return true;
    }

    // The touched places below the node in row order, each with where its old node stands.
    bool find_touched(const RenderNode& node, const seen::RowIndex& index, std::vector<Touched>& touched)
    {
        const std::vector<RenderNode>& children = node.children;
        auto order_at = [&](std::size_t at) -> std::size_t {
            const seen::RowIndex::Place* place = index.find(children[at].name);
            return place ? place->order() : ~std::size_t{0};
        };
        below_.assign(node.path);
        below_ += '/';
        for (auto it = dirty_.paths.lower_bound(below_); it != dirty_.paths.end() && it->starts_with(below_); ++it) {
            std::string_view name = std::string_view(*it).substr(below_.size());
            name = name.substr(0, name.find('/'));
            const seen::RowIndex::Place* place = index.find(name);
            if (!place)
                continue;  // names no place: nothing there to change
            // Old children stand in row order; a child that names no place breaks that.
            std::size_t low = 0;
            std::size_t high = children.size();
            while (low < high) {
                const std::size_t mid = low + (high - low) / 2;
                const std::size_t order = order_at(mid);
                if (order == ~std::size_t{0})
                    return false;
                if (order < place->order())
                    low = mid + 1;
                else
                    high = mid;
            }
            const bool there = low < children.size() && children[low].name == name;
            if (!there && !place->separator)
                return false;  // every row has a node
            touched.push_back(Touched{place, name, low, there});
        }
        std::sort(touched.begin(), touched.end(),
                  [](const Touched& a, const Touched& b) { return a.place->order() < b.place->order(); });
        touched.erase(std::unique(touched.begin(), touched.end(),
                                  [](const Touched& a, const Touched& b) { return a.place == b.place; }),
                      touched.end());
        return true;
    }

    static bool same_places(const std::vector<RenderNode>& children, const std::vector<Entry>& entries)
    {
        if (children.size() != entries.size())
            return false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].old != &children[i] || !entries[i].visible)
                return false;
        return true;
    }

    void examine_layer_children(const RenderNode& node, const Head& head, const WLayer* layer, const RowCtx& row,
                                OldChildren& old, std::vector<Entry>& entries, std::size_t level)
    {
        std::vector<const WLayer*> scratch;
        const std::vector<const WLayer*>& children = builder_.children_of(layer, scratch);
        entries.reserve(children.size());
        std::string path;
        for (const WLayer* child_layer : children) {
            path.assign(node.path);
            path += '/';
            path += child_layer->object_name();
            if (app_.hidden_paths.contains(path)) {
                // Built last time, shown or not, it may have left facts behind.
                retract_subtree(path);
                continue;
            }
            RenderNode* before = old.take(child_layer->object_name());
            entries.push_back(examine(before, child_layer, path, head.states, row, true, true, level));
        }
    }

    void examine_rows(const RenderNode& node, const Head& head, const WLayer* layer, OldChildren& old,
                      std::vector<Entry>& entries, std::size_t level)
    {
        builder_.note_list_user(head.list, node.path);
        const WLayer* row_template = builder_.widget_child(layer, 0);
        if (!row_template)
            return;
        const WLayer* separator_template = builder_.widget_child(layer, 1);
        auto found = app_.lists.find(head.list);
        if (found == app_.lists.end() || found->second.empty())
            return;
        const std::vector<build::ListRow> rows = build::unique_rows(found->second, separator_template != nullptr);
        const std::size_t count = rows.size();

        // Where the rows stood last time, by name, when the list changed since.
        struct Before {
            std::string_view entry;
            bool first;
            bool last;
        };
        std::vector<seen::FlatRow> rows_before;
        std::unordered_map<std::string_view, Before> before;
        const bool changed = dirty_.lists.contains(head.list);
        if (changed) {
            if (auto was = cache_.seen.lists.find(head.list); was != cache_.seen.lists.end()) {
                rows_before = seen::flat_rows(was->second.flat, separator_template != nullptr);
                const std::size_t was_count = rows_before.size();
                for (std::size_t i = 0; i < was_count; ++i)
                    before.emplace(rows_before[i].name, Before{rows_before[i].entry, i == 0, i + 1 == was_count});
            }
        }
        auto unchanged_row = [&](const build::ListRow& row, std::size_t i) {
            if (!changed)
                return true;
            auto it = before.find(row.name);
            return it != before.end() && it->second.first == (i == 0) && it->second.last == (i + 1 == count) &&
                   seen::same_entry(*row.entry, it->second.entry);
        };

        const RowCtx no_row;
        entries.reserve(separator_template ? 2 * count : count);
        std::string path;
        for (std::size_t i = 0; i < count; ++i) {
            const ListEntry& entry = *rows[i].entry;
            const std::string& name = rows[i].name;
            RenderNode* row_before = old.take(name);
            path.assign(node.path);
            path += '/';
            path += name;
            const bool same_row = unchanged_row(rows[i], i);
            if (row_before && same_row && !touches(path, row_template)) {
                // Most rows of a long list stay as they are: nothing is made for them.
                entries.push_back(kept(row_before));
            } else {
                auto row = std::make_unique<RowCtx>(RowCtx{&entry.fields, head.list, entry.id});
                Entry& row_entry = entries.emplace_back(examine(row_before, row_template, path,
                                                                TreeBuilder::row_states(head.states, i, count),
                                                                *row, same_row, false, level));
                row_entry.row = row.get();
                row_entry.own_row = std::move(row);
                rename(row_entry, name);
            }

            if (separator_template && i + 1 < count) {
                std::string separator_name = name + build::separator_suffix;
                RenderNode* separator_before = old.take(separator_name);
                path.assign(node.path);
                path += '/';
                path += separator_name;
                // A row of last time may carry this name; it is not the separator it now names.
                const bool was_separator = !changed || !before.contains(separator_name);
                Entry& separator = entries.emplace_back(examine(separator_before, separator_template, path,
                                                                head.states, no_row, was_separator, true, level));
                separator.row = &no_row_;
                rename(separator, separator_name);
            }
        }
    }

    static Entry kept(RenderNode* old)
    {
        Entry entry;
        entry.old = old;
        return entry;
    }

    // Generated nodes take the name of their data, not of their template.
    static void rename(Entry& entry, const std::string& name)
    {
        if (entry.action == Action::head)
            entry.head->node.name = name;
        else if (entry.action == Action::rebuilt)
            entry.built->name = name;
    }

    TApp& app_;
    Cache& cache_;
    const Dirty& dirty_;
    std::vector<Patch>& patches_;
    TreeBuilder builder_;
    std::string below_;  // scratch for path + "/"
    const RowCtx no_row_;
    // The per-render tables' entries as the update first took them out, and the tables' sizes before.
    struct {
        std::map<std::string, std::string> theme_buttons;
        std::map<std::string, ListAction> list_actions;
        std::set<std::string> checkbox_paths;
    } retracted_;
    std::size_t sizes_[3] = {0, 0, 0};
    static constexpr std::size_t many_patches = 64;
    bool made_room_ = false;
};

void append_editor_values(TApp& app, std::vector<Patch>& patches)
{
    patches.reserve(patches.size() + app.pending_editor_values.size());
    for (auto& [path, text] : app.pending_editor_values) {
        Patch patch{PatchOp::EditorValue, std::move(path), {}, 0, {}};
        patch.node.text = std::move(text);
        patches.push_back(std::move(patch));
    }
    app.pending_editor_values.clear();
}

void keep_tree(TApp& app, RenderNode tree, std::vector<Patch>& patches)
{
    if (app.previous_tree) {
        diff::diff_matched(*app.previous_tree, tree, {}, patches);
        *app.previous_tree = std::move(tree);
        return;
    }
    // The first render: the Insert takes the tree, the model keeps a copy.
    patches.push_back(Patch{PatchOp::Insert, tree.path, {}, 0, std::move(tree)});
    app.previous_tree = std::make_unique<RenderNode>(patches.back().node);
}

std::vector<Patch> render_plain(TApp& app)
{
    std::vector<Patch> patches;
    keep_tree(app, build_whole_tree(app, nullptr, nullptr), patches);
    append_editor_values(app, patches);
    return patches;
}

} // namespace

struct RenderAccess {
    static Cache& cache(TApp& app) { return *app.render_cache_; }
    static Cache& cache(const TApp& app) { return *app.render_cache_; }

    static void render_whole(TApp& app, std::vector<Patch>& patches)
    {
        Cache& cache = *app.render_cache_;
        cache.valid = false;
        cache.record = build::BuildRecord{};
        const std::uint64_t generation = Wendra::tree_generation();
        const WLayer* root = app.layer_engine.find_layer(app.root_layer);
        check_layer_names(cache, root);
        keep_tree(app, build_whole_tree(app, &cache.memo, &cache.record), patches);
        compact_list_actions(app);
        cache.memo_clears = cache.memo.clears();
        if (!root)
            return;
        snapshot_all(app, cache.seen);
        cache.made.remember(app);
        cache.viewport_paths.clear();
        cache.tree_nodes = 0;
        visit_subtree(*app.previous_tree, [&](RenderNode& node) {
            ++cache.tree_nodes;
            if (node.style.height_viewport > 0)
                cache.viewport_paths.insert(node.path);
        });
        cache.generation = generation;
        cache.tree = app.previous_tree.get();
        cache.valid = cache.layer_names_regular;
    }

    // False when only a whole build can tell the result.
    static bool render_changes(TApp& app, std::vector<Patch>& patches)
    {
        Cache& cache = *app.render_cache_;
        if (!cache.valid || !app.previous_tree || app.previous_tree.get() != cache.tree)
            return false;
        const WLayer* root = app.layer_engine.find_layer(app.root_layer);
        if (!root || app.root_layer != cache.seen.root_layer)
            return false;
        const std::uint64_t generation = Wendra::tree_generation();
        check_layer_names(cache, root);
        if (!cache.layer_names_regular)
            return false;
        Dirty dirty;
        collect_dirty(app, cache, dirty);
        dirty.all = !same_globals(app, cache.seen) || (cache.generation != generation && !restyled(app, cache, dirty));
        if (!dirty.all && !same_theme_tables(app, cache.seen)) {
            dirty.themes = true;
            dirty.paths.insert(cache.record.theme_readers.begin(), cache.record.theme_readers.end());
        }
        // Callers may have touched the per-render tables; the render makes them as before.
        cache.made.restore(app);
        if (!dirty.empty()) {
            if (dirty.all) {
                // Most nodes may change; room for them up front saves copying large patches while the list grows.
                std::size_t nodes = 0;
                visit_subtree(*app.previous_tree, [&](RenderNode&) { ++nodes; });
                cache.tree_nodes = nodes;
                patches.reserve(nodes + 1);
            }
            // Exhausted memory may stop the update half way: only a whole build may follow then.
            cache.valid = false;
            Updater updater(app, cache, dirty, patches);
            updater.update_root(*app.previous_tree, root);
            if (!updater.tables_as_made())
                cache.made.remember(app);
            if (dirty.all)
                cache.memo_clears = cache.memo.clears();
            cache.valid = true;
        }
        remember_tables(app, dirty, cache.seen);
        cache.generation = generation;
        app.uses_viewport_heights = !cache.viewport_paths.empty();
        return true;
    }

    // Layer names are a matter of the tree's shape; values alone leave them as they were.
    static void check_layer_names(Cache& cache, const WLayer* root)
    {
        const std::uint64_t structure = Wendra::structure_generation();
        if (!root || cache.names_generation == structure)
            return;
        cache.layer_names_regular = layer_names_regular(root);
        cache.names_generation = structure;
    }

    // After edits that only set values (a theme switch sets the "Theme" layer's): the
    // layers whose styles changed, with their ancestors, become dirty. False when only
    // a whole update can tell, as a changed Bind text may hand other states down. A
    // node takes at most two styles, so a memo holding many more has gathered styles
    // no node uses: resolving those again could cost more than the whole update.
    static bool restyled(const TApp& app, Cache& cache, Dirty& dirty)
    {
        build::Restyle restyle;
        if (cache.memo.clears() != cache.memo_clears || cache.memo.styles() > 4 * cache.tree_nodes + 256 ||
            !cache.memo.restyle(cache.generation, app.mobile_icon_scale, app.mobile_font_scale,
                                app.mobile_size_scale, restyle) ||
            restyle.binds)
            return false;
        for (const WLayer* layer : restyle.layers) {
            for (const WLayer* at = layer; at && dirty.layers.insert(at).second;)
                at = dynamic_cast<const WLayer*>(at->WObject::parent());
        }
        return true;
    }

    // Copies the changed entries into the snapshot, and the globals.
    static void remember_tables(const TApp& app, const Dirty& dirty, TableSnapshot& seen)
    {
        remember(app.text_overrides, dirty.overrides[0], seen.text_overrides);
        remember(app.media_overrides, dirty.overrides[1], seen.media_overrides);
        remember(app.href_overrides, dirty.overrides[2], seen.href_overrides);
        remember(app.qr_overrides, dirty.overrides[3], seen.qr_overrides);
        remember(app.height_overrides, dirty.overrides[4], seen.height_overrides);
        remember(app.path_states, dirty.forced, seen.path_states);
        remember(app.combo_values, dirty.combo_values, seen.combo_values);
        remember(app.combo_options, dirty.combo_options, seen.combo_options);
        for (const std::string& list : dirty.lists) {
            if (auto it = app.lists.find(list); it != app.lists.end())
                seen.lists.insert_or_assign(list, seen::SeenList(it->second));
            else
                seen.lists.erase(list);
        }
        for (const std::string& path : dirty.hidden) {
            if (app.hidden_paths.contains(path))
                seen.hidden_paths.insert(path);
            else
                seen.hidden_paths.erase(path);
        }
        if (dirty.all || dirty.themes)
            snapshot_globals(app, seen);
    }

    template <typename Map>
    static void remember(const Map& now, const std::set<std::string>& keys, Map& seen)
    {
        for (const std::string& key : keys) {
            if (auto it = now.find(key); it != now.end())
                seen.insert_or_assign(key, it->second);
            else
                seen.erase(key);
        }
    }
};

TApp::TApp() : render_cache_(std::make_unique<RenderCache>()) {}

TApp::~TApp()
{
    previous_tree.reset();
}

RenderNode TApp::build_render_tree() const
{
    Cache& cache = RenderAccess::cache(*this);
    return build_whole_tree(*this, cache.plain ? nullptr : &cache.memo, nullptr);
}

std::vector<Patch> TApp::render_patches()
{
    Cache& cache = RenderAccess::cache(*this);
    if (cache.plain)
        return render_plain(*this);
    std::vector<Patch> patches;
    if (RenderAccess::render_changes(*this, patches)) {
        ++cache.counts.partial;
    } else {
        patches.clear();
        RenderAccess::render_whole(*this, patches);
        ++cache.counts.whole;
    }
    append_editor_values(*this, patches);
    return patches;
}

void detail::set_plain_rendering(TApp& app, bool plain)
{
    Cache& cache = RenderAccess::cache(app);
    cache.plain = plain;
    cache.valid = false;
    cache.memo.clear();
}

detail::RenderCounts detail::render_counts(const TApp& app)
{
    return RenderAccess::cache(app).counts;
}

void detail::forget_render_facts(TApp& app)
{
    Cache& cache = RenderAccess::cache(app);
    cache.valid = false;
    cache.memo.clear();
    cache.names_generation = ~std::uint64_t{0};
}

} // namespace Tavrin
