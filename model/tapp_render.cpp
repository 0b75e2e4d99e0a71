// Turns the layer tree, under the active states, into a fresh render tree.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string_view>
#include <unordered_set>

#include <algorithm>
#include <functional>

#include "language/wlayer.h"
#include "model/tapp.h"
#include "model/tapp_build_p.h"
#include "model/tdiff_p.h"
#include "model/tlimits.h"

namespace Tavrin {

namespace build {

namespace {

// Pairs a layer name with the node kind it stands for. The names are views of string literals, so
// the table owns no text.
struct KindName {
    std::string_view name;
    NodeKind kind;
};

// The match is on the whole name, case and spaces included: "Check Box" yields CheckBox and does
// not also match "Box". No name appears twice, so the order of the entries has no effect.
constexpr KindName kind_names[] = {
    {"Box", NodeKind::Box},           {"Text", NodeKind::Text},         {"Button", NodeKind::Button},
    {"Icon", NodeKind::Icon},         {"Editor", NodeKind::Editor},     {"Image", NodeKind::Image},
    {"Video", NodeKind::Video},       {"Markdown", NodeKind::Markdown}, {"QR", NodeKind::Qr},
    {"Check Box", NodeKind::CheckBox}, {"Link", NodeKind::Link},        {"Host", NodeKind::Host},
    {"Scanner", NodeKind::Scanner},   {"Combo Box", NodeKind::ComboBox},
};


// Returns nullopt rather than Box for an unknown name, so that kind_of can tell "keep climbing the
// base chain" from "this is a Box".
std::optional<NodeKind> kind_named(std::string_view name)
{
    for (const auto& entry : kind_names) {
        if (entry.name == name)
            return entry.kind;
    }
    return std::nullopt;
}

// Walks a base chain from start; stops at the first layer for which visit returns
// true, and also when the chain loops back on itself, so a broken tree cannot hang us.
template <typename Visit>
const WLayer* find_in_chain(const WLayer* start, Visit visit)
{
    // slow follows the walk at half its speed. If the next layer is slow, the walk has closed a
    // loop and everything in the loop has been visited. For A→B→C→A the walk stops on its second
    // visit to B, so visit may see a layer twice and must tolerate that.
    const WLayer* slow = start;
    bool advance_slow = false;
    for (const WLayer* layer = start; layer; layer = layer->base()) {
        if (visit(layer))
            return layer;
        if (advance_slow)
            slow = slow->base();
        advance_slow = !advance_slow;
        if (layer->base() && layer->base() == slow)
            return nullptr;
    }
    return nullptr;
}

// The search starts at the base, not at the layer itself: being called "Detail" does not exclude a
// layer, having a "Detail" among its ancestors does.
bool derives_from_detail(const WLayer* layer)
{
    return find_in_chain(layer->base(), [](const WLayer* candidate) { return candidate->object_name() == "Detail"; });
}

} // namespace

// The nearest named layer on the chain wins, the layer itself first. A layer "Save" based on
// "Button", which is itself based on "Box", is a Button. A chain without any known name gives Box.
NodeKind kind_of(const WLayer* layer)
{
    std::optional<NodeKind> kind;
    find_in_chain(layer, [&](const WLayer* candidate) {
        kind = kind_named(candidate->object_name());
        return kind.has_value();
    });
    return kind.value_or(NodeKind::Box);
}

// Keeps the order of the children, which becomes the order of the rendered nodes and the index
// that widget_child uses. Children that are not layers, or that derive from "Detail", get no node.
std::vector<const WLayer*> widget_children(const WLayer* layer)
{
    std::vector<const WLayer*> result;
    for (const auto& child : layer->WObject::children()) {
        auto* child_layer = dynamic_cast<const WLayer*>(child.get());
        if (child_layer && !derives_from_detail(child_layer))
            result.push_back(child_layer);
    }
    return result;
}

namespace {

// Must count exactly as widget_children does, so that skip picks the same layer as that index in
// its result. The short-circuit makes sure skip only drops for children that qualify; putting the
// decrement earlier would count details too.
const WLayer* first_widget_child(const WLayer* layer, std::size_t skip = 0)
{
    for (const auto& child : layer->WObject::children()) {
        auto* child_layer = dynamic_cast<const WLayer*>(child.get());
        if (child_layer && !derives_from_detail(child_layer) && skip-- == 0)
            return child_layer;
    }
    return nullptr;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Splits at semicolons, trims each piece and drops empty ones: " Field:title ;; Grow:g;" gives
// "Field:title" and "Grow:g". The entries are copies, so they stay valid when build_head replaces
// the style that held the text.
std::vector<std::string> split_binds(std::string_view text)
{
    std::vector<std::string> entries;
    while (true) {
        const std::size_t cut = text.find(';');
        std::string_view piece = text.substr(0, cut);
        while (!piece.empty() && is_space(piece.front()))
            piece.remove_prefix(1);
        while (!piece.empty() && is_space(piece.back()))
            piece.remove_suffix(1);
        if (!piece.empty())
            entries.emplace_back(piece);
        if (cut == std::string_view::npos)
            break;
        text.remove_prefix(cut + 1);
    }
    return entries;
}

// The leading number of a text exactly as strtod reads it (so also hex, and with
// "out of range" for overflow and underflow), but always with "." as the decimal
// point: the host's locale must not change what a list field means.
std::optional<double> leading_number(const std::string& text)
{
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = c_locale ? strtod_l(begin, &end, c_locale) : std::strtod(begin, &end);
    // Text that does not start with a number leaves end at begin. Trailing text is ignored, so
    // "12px" gives 12, while "px12" and "1e999" give nothing.
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return value;
}

// A missing field counts as false, like empty text, "false" and "0". Any other text is true,
// including "no", "False" and "0.0".
bool truthy(const std::string* value)
{
    return value && !value->empty() && *value != "false" && *value != "0";
}

// The caller must have checked that text starts with prefix: only the length is used here, and
// substr throws if text is shorter. The result points into text and lives no longer than it.
std::string_view rest_after(std::string_view text, std::string_view prefix)
{
    return text.substr(prefix.size());
}

// Overwrites the colour on this node and at any depth below it, so it has to run after the subtree
// is built.
void paint_theme_text(RenderNode& node, const std::string& colour)
{
    if (node.kind == NodeKind::Text || node.kind == NodeKind::Icon)
        node.style.text_color = colour;
    for (auto& child : node.children)
        paint_theme_text(child, colour);
}

void collect_checkbox_path(const RenderNode& node, std::set<std::string>& paths)
{
    if (node.kind == NodeKind::CheckBox)
        paths.insert(node.path);
}

// height_viewport is a fraction of the viewport: 0.5 of 801 gives 400.5, rounded to 401. A height
// override for the path wins. The flag is raised even if the height is not folded, because the
// node still depends on the viewport, and it is never lowered here, so the caller resets it.
void fold_viewport_height(RenderNode& node, double viewport_height,
                          const std::map<std::string, double>& height_overrides, bool& uses_viewport_heights)
{
    if (node.style.height_viewport > 0) {
        uses_viewport_heights = true;
        if (viewport_height > 0 && !height_overrides.contains(node.path))
            node.style.height = std::round(node.style.height_viewport * viewport_height);
    }
}

// Options and selected value are looked up separately; a path without an entry in one of the maps
// leaves that part of the node as it was.
void apply_combo_data(RenderNode& node, const std::map<std::string, std::vector<ComboOption>>& combo_options,
                      const std::map<std::string, std::string>& combo_values)
{
    if (node.kind != NodeKind::ComboBox)
        return;
    if (auto options = combo_options.find(node.path); options != combo_options.end())
        node.combo_options = options->second;
    if (auto value = combo_values.find(node.path); value != combo_values.end())
        node.combo_selected = value->second;
}


// The passes over the finished tree, made in one walk: a large tree does not fit
// in the cache, so every extra walk costs a trip through memory.
template <typename Visit>
void visit_tree(RenderNode& node, const Visit& visit)
{
    // Visits a node before its children, so visit may change the node it is given.
    visit(node);
    for (auto& child : node.children)
        visit_tree(child, visit);
}

// Returns null for a missing key, which lets callers tell it from an empty value. The pointer
// leads into the map and is valid only while that entry stays there.
template <typename Map>
const typename Map::mapped_type* lookup(const Map& map, const std::string& key)
{
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

// Keeps the memo only if the layer tree and all three scale factors are unchanged. The size limit
// is checked here and in restyle, not on insertion, so entries are not evicted in the middle of a
// build.
void StyleMemo::validate(double icon_factor, double font_factor, double size_factor)
{
    const std::uint64_t generation = Wendra::tree_generation();
    if (generation == generation_ && factors_[0] == icon_factor && factors_[1] == font_factor &&
        factors_[2] == size_factor && styles_.size() < max_styles)
        return;
    // clear() resets the generation marks, so it has to come before the new ones are stored.
    clear();
    generation_ = generation;
    structure_ = Wendra::structure_generation();
    factors_[0] = icon_factor;
    factors_[1] = font_factor;
    factors_[2] = size_factor;
}

// Sets both generations to the largest value as a "matches nothing" mark, so the next validate
// refills the memo even if the tree has not changed. clears_ lets others notice that entries were
// dropped.
void StyleMemo::clear()
{
    layers_.clear();
    styles_.clear();
    generation_ = ~std::uint64_t{0};
    structure_ = ~std::uint64_t{0};
    ++clears_;
}

// Brings the memo up to date after a change that altered only styles, where validate would discard
// it. The memo must stand exactly at generation since, with the same structure and factors;
// otherwise it is emptied and the result is false. Changes are added to out, which is not reset
// here.
bool StyleMemo::restyle(std::uint64_t since, double icon_factor, double font_factor, double size_factor,
                        Restyle& out)
{
    if (generation_ != since || structure_ != Wendra::structure_generation() || factors_[0] != icon_factor ||
        factors_[1] != font_factor || factors_[2] != size_factor || styles_.size() >= max_styles) {
        clear();
        return false;
    }
    // Only styles that were resolved before can be compared, so out.layers names the layers whose
    // memoised style really differs. The keys stay as they are, which makes replacing values
    // during the loop valid.
    for (auto& [key, entry] : styles_) {
        ResolvedStyle fresh = resolve(key.layer, key.states, entry.icon);
        if (diff::same_style(entry.style, fresh))
            continue;
        out.layers.insert(key.layer);
        // Reads the old bind before the next line overwrites it. A changed bind is reported apart
        // because it can alter which children and data a node has, not just its look.
        out.binds = out.binds || entry.style.bind != fresh.bind;
        entry.style = std::move(fresh);
    }
    // Moves the mark forward so that the next validate accepts the refreshed entries. The kinds
    // and children in layers_ remain usable since the structure is the same.
    generation_ = Wendra::tree_generation();
    return true;
}

// Scales with the stored factors, so validate must have set them first. The steps must match the
// branch without a memo in TreeBuilder::style, or the two paths would render differently.
ResolvedStyle StyleMemo::resolve(const WLayer* layer, const States& states, bool icon) const
{
    ResolvedStyle resolved = resolve_style(layer, states);
    apply_mobile_scale(resolved, layer, states, icon, factors_[0], factors_[1], factors_[2]);
    return resolved;
}

// The states are mixed in sequence, so their order counts. Taking the parts rather than a key lets
// a stored key and a borrowed view of one share the same hash.
std::size_t StyleMemo::Hash::hash(const WLayer* layer, const States& states)
{
    std::size_t seed = std::hash<const WLayer*>()(layer);
    for (const std::string& state : states)
        seed ^= std::hash<std::string>()(state) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

// Works out kind and children on first use. Callers such as build_layer_children hold the
// reference while deeper calls add more layers, so the container must not move its elements on
// insertion.
const LayerFacts& StyleMemo::facts(const WLayer* layer)
{
    auto [it, inserted] = layers_.try_emplace(layer);
    if (inserted)
        it->second = LayerFacts{kind_of(layer), widget_children(layer)};
    return it->second;
}

const ResolvedStyle& StyleMemo::style(const WLayer* layer, const States& states, NodeKind kind)
{
    // Looks up through a view that borrows the states; they are copied into a key only on a miss.
    if (auto found = styles_.find(KeyView{layer, &states}); found != styles_.end())
        return found->second.style;
    // The icon flag is not part of the key because the kind follows from the layer. It is stored
    // with the style so that restyle can resolve the entry again in the same way.
    const bool icon = kind == NodeKind::Icon;
    return styles_.emplace(Key{layer, states}, Style{resolve(layer, states, icon), icon}).first->second.style;
}

// The builder writes into the caller's maps and does not clear them. The memo is validated once,
// here, so the layer tree and the scales must not change while the builder is in use.
TreeBuilder::TreeBuilder(const TApp& app, std::map<std::string, std::string>& theme_buttons,
                         std::map<std::string, ListAction>& list_actions, StyleMemo* memo, BuildRecord* record)
    : app(app), theme_buttons(theme_buttons), list_actions(list_actions), memo(memo), record(record)
{
    themes.themes = &app.themes;
    // Stays null when the active theme's id is not among the themes; users of themes.active check
    // for that.
    themes.active = lookup(app.themes, app.active_theme);
    if (memo)
        memo->validate(app.mobile_icon_scale, app.mobile_font_scale, app.mobile_size_scale);
}

NodeKind TreeBuilder::kind(const WLayer* layer) const
{
    return memo ? memo->facts(layer).kind : kind_of(layer);
}

// Without a memo the list is put into scratch, which the caller owns, so the returned reference is
// valid in both cases for as long as scratch lives and the memo is not cleared.
const std::vector<const WLayer*>& TreeBuilder::children_of(const WLayer* layer,
                                                           std::vector<const WLayer*>& scratch) const
{
    if (memo)
        return memo->facts(layer).children;
    scratch = widget_children(layer);
    return scratch;
}

const WLayer* TreeBuilder::widget_child(const WLayer* layer, std::size_t index) const
{
    if (!memo)
        return first_widget_child(layer, index);
    const auto& children = memo->facts(layer).children;
    return index < children.size() ? children[index] : nullptr;
}

// Returns a copy even from the memo, because build_head goes on to write overrides and row data
// into the node's style.
ResolvedStyle TreeBuilder::style(const WLayer* layer, const States& states, NodeKind node_kind) const
{
    if (memo)
        return memo->style(layer, states, node_kind);
    ResolvedStyle resolved = resolve_style(layer, states);
    apply_mobile_scale(resolved, layer, states, node_kind == NodeKind::Icon, app.mobile_icon_scale,
                       app.mobile_font_scale, app.mobile_size_scale);
    return resolved;
}

// With three rows, row 0 gets "First", row 2 gets "Last" and row 1 neither; a single row gets
// both. Comparing i + 1 avoids the wrap that count - 1 would have at zero.
States TreeBuilder::row_states(const States& states, std::size_t i, std::size_t count)
{
    States result = states;
    if (i == 0)
        result.emplace_back("First");
    if (i + 1 == count)
        result.emplace_back("Last");
    return result;
}

void TreeBuilder::note_list_user(const std::string& list, const std::string& path) const
{
    if (record)
        record->list_users[list].insert(path);
}

void TreeBuilder::note_theme_reader(const std::string& path) const
{
    if (record)
        record->theme_readers.insert(path);
}

// Makes one node without its children and tells build_node where those come from. The order sets
// the precedence: style first, then overrides by path, then bound data, each able to replace what
// came before.
Head TreeBuilder::build_head(const WLayer* layer, std::string path, States states, const TTheme* theme,
                             const RowCtx& row)
{
    // These states are added before the style is resolved and stay in head.states, so the layers
    // below this node inherit them.
    if (const auto* extra = lookup(app.path_states, path))
        states.insert(states.end(), extra->begin(), extra->end());

    // In the braces below, initialisers run from left to right, so the style is resolved while
    // states still holds its content; it is moved out only afterwards.
    const NodeKind node_kind = kind(layer);
    // Aggregate initialisation builds the style in place: nodes are large and many.
    Head head{RenderNode{node_kind, layer->object_name(), std::move(path), {}, style(layer, states, node_kind), {}, {}, {}},
              std::move(states), Head::Children::layers, {}};
    RenderNode& node = head.node;
    // path was moved into the node, so from here on only this reference may be used.
    const std::string& node_path = node.path;

    std::vector<std::string> binds = split_binds(node.style.bind);
    if (row.row) {
        // The state list only grows, so a changed size means that a row state was added and the
        // style must be resolved again. "State:" entries in a newly selected Bind text are not
        // evaluated in a second round.
        const std::size_t before = head.states.size();
        add_row_states(binds, row, head.states);
        if (head.states.size() != before) {
            // The row states may select another Bind text; that one is applied below.
            node.style = style(layer, head.states, node_kind);
            binds = split_binds(node.style.bind);
        }
    }

    node.text = node.style.text;
    if (const auto* text = lookup(app.text_overrides, node_path))
        node.text = *text;
    // The node is noted as a theme reader even when no theme is active, since activating one later
    // would change it.
    if (node.kind == NodeKind::Markdown) {
        note_theme_reader(node_path);
        if (themes.active)
            node.style.code_bg = themes.active->color("Secondary");
    }
    apply_overrides(node);

    const std::string& bind = node.style.bind;
    // The two list binds are compared with the whole Bind text, not with its split entries. They
    // return early, so such a node gets no field binds and records no list action.
    if (bind == "ThemeList") {
        note_theme_reader(node_path);
        head.children = Head::Children::theme_list;
        return head;
    }
    if (bind.starts_with("List:")) {
        head.children = Head::Children::list;
        head.list = std::string(rest_after(bind, "List:"));
        return head;
    }
    apply_binds(node, binds, theme, row);
    record_list_action(node, row);
    return head;
}

RenderNode TreeBuilder::build_node(const WLayer* layer, std::string path, States states, const TTheme* theme,
                                   const RowCtx& row)
{
    // Counts the nesting for the duration of this call, children included.
    const Level this_level(level);
    Head head = build_head(layer, std::move(path), std::move(states), theme, row);
    // A node on the last permitted level is still returned, but without children, which bounds the
    // recursion. The explicit move is needed because a member of a local object is not moved on
    // return by itself.
    if (at_last_level())
        return std::move(head.node);
    switch (head.children) {
    case Head::Children::theme_list:
        generate_theme_buttons(layer, head.node, head.states);
        break;
    case Head::Children::list:
        generate_list(layer, head.node, head.states, head.list);
        break;
    case Head::Children::layers:
        build_layer_children(layer, head.node, head.states, theme, row);
        break;
    }
    return std::move(head.node);
}

// Builds a subtree as if it sat at the given depth, so that the level limit cuts it where a whole
// build would. build_node counts its own level, hence depth - 1; depth must be at least 1. The
// theme is null, so this does not suit nodes inside theme buttons.
RenderNode TreeBuilder::build_node_at(std::size_t depth, const WLayer* layer, std::string path, States states,
                                      const RowCtx& row)
{
    const std::size_t outer = level;
    level = depth - 1;
    RenderNode node = build_node(layer, std::move(path), std::move(states), nullptr, row);
    level = outer;
    return node;
}

void TreeBuilder::build_layer_children(const WLayer* layer, RenderNode& node, const States& states,
                                       const TTheme* theme, const RowCtx& row)
{
    std::vector<const WLayer*> scratch;
    const std::vector<const WLayer*>& children = children_of(layer, scratch);
    node.children.reserve(children.size());
    for (const WLayer* child_layer : children) {
        // Paths join object names with "/"; they are the key for overrides, path states and hidden
        // paths.
        std::string child_path = node.path + "/" + child_layer->object_name();
        if (app.hidden_paths.contains(child_path))
            continue;
        // Whether a child is visible is known only after its binds have run, so it is built in
        // full and then perhaps dropped. A hidden path, in contrast, is skipped before any work,
        // and nothing below it is recorded.
        RenderNode child = build_node(child_layer, std::move(child_path), states, theme, row);
        if (child.style.visible)
            node.children.push_back(std::move(child));
    }
}

// "State:Done:finished" adds the state "Done" if the row's field "finished" is truthy. The first
// colon separates the two, and an entry without it is skipped. row.row must not be null.
void TreeBuilder::add_row_states(const std::vector<std::string>& binds, const RowCtx& row, States& states) const
{
    for (const auto& entry : binds) {
        if (!entry.starts_with("State:"))
            continue;
        const std::string_view rest = rest_after(entry, "State:");
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (truthy(lookup(*row.row, std::string(rest.substr(colon + 1)))))
            states.emplace_back(rest.substr(0, colon));
    }
}

void TreeBuilder::apply_overrides(RenderNode& node) const
{
    if (const auto* media = lookup(app.media_overrides, node.path))
        node.style.media_source = *media;
    if (const auto* href = lookup(app.href_overrides, node.path))
        node.style.href = *href;
    if (const auto* qr = lookup(app.qr_overrides, node.path))
        node.style.qr_data = *qr;
    if (const auto* height = lookup(app.height_overrides, node.path))
        node.style.height = *height;
}

// A null value means that the field is missing or that there is no row. Images and videos take
// their visibility from the source alone, so an empty one hides them and a filled one shows them.
// An icon keeps its styled source. Other kinds are hidden by a missing field, but an empty one
// only gives them empty text.
void TreeBuilder::apply_field(RenderNode& node, const std::string* value) const
{
    switch (node.kind) {
    case NodeKind::Image:
    case NodeKind::Video:
        node.style.media_source = value ? *value : std::string();
        node.style.visible = !node.style.media_source.empty();
        break;
    case NodeKind::Icon:
        if (value && !value->empty())
            node.style.icon_source = *value;
        break;
    default:
        if (value)
            node.text = *value;
        else
            node.style.visible = false;
        break;
    }
}

// Entries apply in order, so a later one can overwrite an earlier one. "State:" entries match no
// branch here; add_row_states has already used them.
void TreeBuilder::apply_binds(RenderNode& node, const std::vector<std::string>& binds, const TTheme* theme,
                              const RowCtx& row) const
{
    auto field = [&](std::string_view entry, std::string_view prefix) -> const std::string* {
        return row.row ? lookup(*row.row, std::string(rest_after(entry, prefix))) : nullptr;
    };
    // Row-only number binds keep the style value unless the field starts with a fitting number.
    auto number_bind = [&](std::string_view entry, std::string_view prefix, double& target, bool allow_zero) {
        const std::string* value = field(entry, prefix);
        if (!value)
            return;
        // Only Grow accepts zero. For MaxWidth "320px" sets 320, while "0", "-5" and "wide" leave
        // the styled value in place.
        const std::optional<double> number = leading_number(*value);
        if (number && (*number > 0 || (allow_zero && *number == 0)))
            target = *number;
    };
    ResolvedStyle& style = node.style;
    for (const std::string& entry : binds) {
        if (entry == "ThemeName") {
            if (theme)
                node.text = theme->name;
        } else if (entry == "ThemePublisher") {
            if (theme)
                node.text = theme->publisher;
        } else if (entry == "ActiveThemeName") {
            note_theme_reader(node.path);
            if (themes.active)
                node.text = themes.active->name;
        } else if (entry == "ActiveThemePublisher") {
            note_theme_reader(node.path);
            if (themes.active)
                node.text = themes.active->publisher;
        } else if (entry.starts_with("Field:")) {
            apply_field(node, field(entry, "Field:"));
        } else if (entry.starts_with("Href:")) {
            if (const std::string* value = field(entry, "Href:"); value && !value->empty())
                style.href = *value;
        } else if (entry.starts_with("MaxWidth:")) {
            number_bind(entry, "MaxWidth:", style.max_width, false);
        } else if (entry.starts_with("Aspect:")) {
            number_bind(entry, "Aspect:", style.aspect_ratio, false);
        } else if (entry.starts_with("Indent:")) {
            number_bind(entry, "Indent:", style.margin_l, false);
        } else if (entry.starts_with("Grow:")) {
            number_bind(entry, "Grow:", style.grow, true);
        } else if (entry.starts_with("Placeholder:")) {
            if (const std::string* value = field(entry, "Placeholder:"); value && !value->empty())
                style.placeholder = *value;
        } else if (entry.starts_with("Opacity:")) {
            // Inside a row a missing field counts as false and gives opacity 0; outside a row the
            // styled opacity stays.
            if (row.row)
                style.opacity = truthy(field(entry, "Opacity:")) ? 1 : 0;
        }
    }
}

void TreeBuilder::record_list_action(const RenderNode& node, const RowCtx& row)
{
    if (node.kind != NodeKind::Button || !node.style.intent.starts_with("list:"))
        return;
    const std::string_view rest = rest_after(node.style.intent, "list:");
    if (!row.list.empty()) {
        list_actions[node.path] = ListAction{row.list, row.id, std::string(rest)};
        return;
    }
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return;
    list_actions[node.path] =
        ListAction{std::string(rest.substr(colon + 1)), std::string(), std::string(rest.substr(0, colon))};
}

// Makes one button per theme from the first widget child; further children are not used. The
// colours are set after build_node, so they replace what the template's style, states and binds
// produced.
void TreeBuilder::generate_theme_buttons(const WLayer* layer, RenderNode& node, const States& states)
{
    const WLayer* button_template = widget_child(layer, 0);
    if (!button_template)
        return;
    const std::string active_id = themes.active ? themes.active->display_id() : std::string();
    node.children.reserve(app.themes.size());
    for (const auto& [id, theme] : app.themes) {
        // The id is escaped because it becomes one segment of the path. build_node names the node
        // after the template layer, so the name is set again below.
        std::string name = generated_node_name(id);
        std::string path = node.path + "/" + name;
        RenderNode button = build_node(button_template, path, states, &theme, RowCtx{});
        button.name = std::move(name);
        button.style.fill = theme.color("Primary");
        button.style.fill_is_gradient = false;
        const bool active = id == active_id;
        button.style.border_fill = theme.color(active ? "Foreground" : "Tertiary");
        button.style.border_thickness = active ? 3 : 1;
        button.style.border_is_gradient = false;
        paint_theme_text(button, theme.color("Foreground"));
        // The map keeps the original id, not the escaped name, and path can be moved here because
        // build_node was given a copy.
        theme_buttons[std::move(path)] = id;
        node.children.push_back(std::move(button));
    }
}

// The first entry with an id wins and later duplicates are dropped; index still refers to the
// original list. With separators, each row also reserves its name plus the suffix. Both names are
// checked, so an id that ends in the suffix cannot clash with a separator, whichever comes first.
std::vector<RowName> unique_row_names(const std::vector<std::string_view>& ids, bool separators)
{
    std::vector<RowName> rows;
    rows.reserve(ids.size());
    std::unordered_set<std::string> taken;
    taken.reserve(separators ? 2 * ids.size() : ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string name = generated_node_name(ids[i]);
        if (taken.contains(name) || (separators && taken.contains(name + separator_suffix)))
            continue;
        taken.insert(name);
        if (separators)
            taken.insert(name + separator_suffix);
        rows.push_back(RowName{i, std::move(name)});
    }
    return rows;
}

// The rows point into entries, which must stay alive and unchanged while they are in use.
std::vector<ListRow> unique_rows(const std::vector<ListEntry>& entries, bool separators)
{
    std::vector<std::string_view> ids;
    ids.reserve(entries.size());
    for (const ListEntry& entry : entries)
        ids.push_back(entry.id);
    std::vector<ListRow> rows;
    std::vector<RowName> names = unique_row_names(ids, separators);
    rows.reserve(names.size());
    for (RowName& row : names)
        rows.push_back(ListRow{&entries[row.index], std::move(row.name)});
    return rows;
}

void TreeBuilder::generate_list(const WLayer* layer, RenderNode& node, const States& states,
                                const std::string& list)
{
    // Noted before the early returns, so that a list which is still empty or absent is already
    // tied to this node when it gets entries.
    note_list_user(list, node.path);
    const WLayer* row_template = widget_child(layer, 0);
    if (!row_template)
        return;
    const WLayer* separator_template = widget_child(layer, 1);
    const auto* entries = lookup(app.lists, list);
    if (!entries || entries->empty())
        return;
    std::vector<ListRow> rows = unique_rows(*entries, separator_template != nullptr);
    const std::size_t count = rows.size();
    // count is at least 1 here, since the list is not empty and its first id cannot be a
    // duplicate, so the subtraction does not wrap. Three rows with separators need 5 places.
    node.children.reserve(separator_template ? 2 * count - 1 : count);
    for (std::size_t i = 0; i < count; ++i) {
        const ListEntry& entry = *rows[i].entry;
        RowCtx row{&entry.fields, list, entry.id};
        std::string& name = rows[i].name;
        RenderNode row_node =
            build_node(row_template, node.path + "/" + name, row_states(states, i, count), nullptr, row);
        row_node.name = name;
        node.children.push_back(std::move(row_node));

        // Separators stand between rows, not after the last. They get the list's own states
        // without "First" or "Last", and no row data. An invisible one is left out.
        if (separator_template && i + 1 < count) {
            // Extends the row's name in place, which is why row_node.name took a copy above.
            name += separator_suffix;
            RenderNode separator = build_node(separator_template, node.path + "/" + name, states, nullptr, RowCtx{});
            separator.name = std::move(name);
            if (separator.style.visible)
                node.children.push_back(std::move(separator));
        }
    }
}

// Applies to a single node what build_whole_tree does in its closing walk, children not included.
// It leaves the app's checkbox paths and viewport flag alone.
void finish_node(const TApp& app, RenderNode& node)
{
    bool unused = false;
    fold_viewport_height(node, app.viewport_height, app.height_overrides, unused);
    apply_combo_data(node, app.combo_options, app.combo_values);
}

} // namespace build

// Escapes "/" so that an id stays one path segment, and "%" so that different ids keep different
// names: "a/b" becomes "a%2Fb", while the id "a%2Fb" becomes "a%252Fb".
std::string generated_node_name(std::string_view id)
{
    std::string name;
    name.reserve(id.size());
    for (char c : id) {
        if (c == '%')
            name += "%25";
        else if (c == '/')
            name += "%2F";
        else
            name += c;
    }
    return name;
}

// The whole tree from scratch; the memo, when given, only saves resolving styles again.
RenderNode build_whole_tree(const TApp& app, build::StyleMemo* memo, build::BuildRecord* record)
{
    using namespace build;
    const WLayer* root = app.layer_engine.find_layer(app.root_layer);
    if (!root)
        return RenderNode{};

    const States states(app.app_states.begin(), app.app_states.end());
    // The builder only adds to these maps, so entries of the previous tree have to go before the
    // build starts.
    app.theme_buttons.clear();
    app.list_actions.clear();
    TreeBuilder builder(app, app.theme_buttons, app.list_actions, memo, record);
    RenderNode tree = builder.build_node(root, app.root_layer, states, nullptr, RowCtx{});

    // Reset just before the walk, which only inserts paths and raises the flag. As the walk sees
    // the finished tree, check boxes that were dropped as invisible are not collected.
    app.checkbox_paths.clear();
    app.uses_viewport_heights = false;
    visit_tree(tree, [&](RenderNode& node) {
        collect_checkbox_path(node, app.checkbox_paths);
        fold_viewport_height(node, app.viewport_height, app.height_overrides, app.uses_viewport_heights);
        apply_combo_data(node, app.combo_options, app.combo_values);
    });
    return tree;
}

} // namespace Tavrin
