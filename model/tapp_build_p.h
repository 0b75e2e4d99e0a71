#pragma once

// Private to the model: the render-tree builder, shared by the whole-tree build
// and by renders that rebuild only what changed.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/tapp.h"
#include "model/tlimits.h"

namespace Wendra {
class WLayer;
}

namespace Tavrin::build {

using Wendra::WLayer;
using States = std::vector<std::string>;
using Fields = std::map<std::string, std::string>;

struct ThemeCtx {
    const std::map<std::string, TTheme>* themes = nullptr;
    const TTheme* active = nullptr;
};

struct RowCtx {
    const Fields* row = nullptr;
    std::string list;
    std::string id;
};

NodeKind kind_of(const WLayer* layer);
std::vector<const WLayer*> widget_children(const WLayer* layer);

// What a layer yields whatever the states: its kind and the children that become nodes.
struct LayerFacts {
    NodeKind kind = NodeKind::Box;
    std::vector<const WLayer*> children;
};

// What resolving the memoised styles again found, after edits that only set values.
struct Restyle {
    std::unordered_set<const WLayer*> layers;  // with a style that changed
    bool binds = false;                        // some changed style has another Bind text
};

// Styles and layer facts are pure functions of the layer tree, the states and the
// mobile factors; they are kept until the tree or the factors change.
class StyleMemo {
public:
    // Forgets everything when the tree or the factors differ from what the entries saw.
    void validate(double icon_factor, double font_factor, double size_factor);
    void clear();
    // After edits that only set stored values since the memo saw the tree at `since`:
    // resolves every memoised style again, keeping the layer facts, and tells which
    // styles changed. False, with the memo cleared, when the tree's shape or the factors
    // changed as well, or the memo saw the tree at another time.
    bool restyle(std::uint64_t since, double icon_factor, double font_factor, double size_factor, Restyle& out);
    // How often the memo started over; nodes built before the last time may rest on styles it no longer holds.
    std::uint64_t clears() const { return clears_; }
    std::size_t styles() const { return styles_.size(); }

    const LayerFacts& facts(const WLayer* layer);
    // resolve_style followed by apply_mobile_scale.
    const ResolvedStyle& style(const WLayer* layer, const States& states, NodeKind kind);

private:
    struct Key {
        const WLayer* layer;
        States states;
    };
    struct KeyView {
        const WLayer* layer;
        const States* states;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const Key& key) const { return hash(key.layer, key.states); }
        std::size_t operator()(const KeyView& key) const { return hash(key.layer, *key.states); }
        static std::size_t hash(const WLayer* layer, const States& states);
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const { return a.layer == b.layer && a.states == b.states; }
        bool operator()(const KeyView& a, const Key& b) const { return a.layer == b.layer && *a.states == b.states; }
        bool operator()(const Key& a, const KeyView& b) const { return a.layer == b.layer && a.states == *b.states; }
    };

    // Past this many styles the memo starts over, so odd state mixes cannot grow it without end.
    static constexpr std::size_t max_styles = 1u << 18;

    struct Style {
        ResolvedStyle style;
        bool icon = false;  // scaled as an icon
    };

    ResolvedStyle resolve(const WLayer* layer, const States& states, bool icon) const;

    std::uint64_t generation_ = ~std::uint64_t{0};
    std::uint64_t structure_ = ~std::uint64_t{0};
    std::uint64_t clears_ = 0;
    double factors_[3] = {0, 0, 0};
    std::unordered_map<const WLayer*, LayerFacts> layers_;
    std::unordered_map<Key, Style, Hash, Equal> styles_;
};

// Facts of a build that a later render needs to know what it may reuse.
struct BuildRecord {
    // list name -> paths of the nodes that generated rows from it
    std::map<std::string, std::set<std::string>> list_users;
    // Nodes that read the themes table or the active theme beyond the "Theme" layer.
    std::set<std::string> theme_readers;
};

// The entries of a list that get rows, with their row names (see generated_node_name).
// An entry whose row or separator name an earlier kept entry already took is skipped:
// two siblings of one name would share a path.
struct ListRow {
    const ListEntry* entry;
    std::string name;
};
std::vector<ListRow> unique_rows(const std::vector<ListEntry>& entries, bool separators);
// The same pick over bare ids: the index of each entry that gets a row, and its name.
struct RowName {
    std::size_t index;
    std::string name;
};
std::vector<RowName> unique_row_names(const std::vector<std::string_view>& ids, bool separators);
inline constexpr char separator_suffix[] = ":sep";

// A node up to its children: what build_node makes before it turns to the children.
struct Head {
    enum class Children { layers, theme_list, list };
    RenderNode node;
    States states;  // as the children receive them
    Children children = Children::layers;
    std::string list;  // for Children::list
};

// One build: the tables of the app, read only, plus the two per-render tables it fills.
// Without memo and record it is the plain build.
class TreeBuilder {
public:
    TreeBuilder(const TApp& app, std::map<std::string, std::string>& theme_buttons,
                std::map<std::string, ListAction>& list_actions, StyleMemo* memo = nullptr,
                BuildRecord* record = nullptr);

    RenderNode build_node(const WLayer* layer, std::string path, States states, const TTheme* theme,
                          const RowCtx& row);
    // build_node for a node at that level of the tree (the root is level 1).
    RenderNode build_node_at(std::size_t depth, const WLayer* layer, std::string path, States states,
                             const RowCtx& row);
    Head build_head(const WLayer* layer, std::string path, States states, const TTheme* theme, const RowCtx& row);

    NodeKind kind(const WLayer* layer) const;
    const std::vector<const WLayer*>& children_of(const WLayer* layer, std::vector<const WLayer*>& scratch) const;
    const WLayer* widget_child(const WLayer* layer, std::size_t index) const;
    // The states of a list row: the node's, then "First" and "Last" as the position says.
    static States row_states(const States& states, std::size_t i, std::size_t count);
    void note_list_user(const std::string& list, const std::string& path) const;
    void note_theme_reader(const std::string& path) const;
    const TApp& model() const { return app; }

private:
    // Counts the levels of the nodes being built, so the tree stops at max_render_depth.
    class Level {
    public:
        explicit Level(std::size_t& level) : level_(++level) {}
        ~Level() { --level_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        std::size_t& level_;
    };

    bool at_last_level() const { return level >= max_render_depth; }
    ResolvedStyle style(const WLayer* layer, const States& states, NodeKind kind) const;
    void add_row_states(const std::vector<std::string>& binds, const RowCtx& row, States& states) const;
    void apply_overrides(RenderNode& node) const;
    void apply_binds(RenderNode& node, const std::vector<std::string>& binds, const TTheme* theme,
                     const RowCtx& row) const;
    void apply_field(RenderNode& node, const std::string* value) const;
    void record_list_action(const RenderNode& node, const RowCtx& row);
    void build_layer_children(const WLayer* layer, RenderNode& node, const States& states, const TTheme* theme,
                              const RowCtx& row);
    void generate_theme_buttons(const WLayer* layer, RenderNode& node, const States& states);
    void generate_list(const WLayer* layer, RenderNode& node, const States& states, const std::string& list);

    const TApp& app;
    std::map<std::string, std::string>& theme_buttons;
    std::map<std::string, ListAction>& list_actions;
    StyleMemo* memo;
    BuildRecord* record;
    ThemeCtx themes;
    std::size_t level = 0;
};

// The passes over a finished (sub)tree, per node: viewport heights and combo data.
void finish_node(const TApp& app, RenderNode& node);

}  // namespace Tavrin::build

namespace Tavrin {

// The whole tree from scratch, with the per-render tables of TApp refreshed; without
// memo and record exactly the plain build.
RenderNode build_whole_tree(const TApp& app, build::StyleMemo* memo, build::BuildRecord* record);

}  // namespace Tavrin
