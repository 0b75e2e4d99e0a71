#pragma once

// Private to the desktop renderer: the view that keeps a Qt widget tree in
// step with the patches of one TApp, and the record it keeps per node.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include "model/tapp.h"

class QGraphicsOpacityEffect;
class QScrollBar;
class QVariantAnimation;

namespace Tavrin::detail {

class VBoxWidget;
class WrapLabel;
class MaxWidthContainer;
class IconWidget;
class EditorWidget;
class ComboWidget;
class MediaWidget;
class VideoWidget;
class MarkdownWidget;
class QrWidget;

// The root widget: no painting of its own, reports resizes and window-state changes.
class RootContainer : public QWidget {
public:
    explicit RootContainer(QWidget* parent = nullptr);
    ~RootContainer() override;

    std::function<void(std::int32_t)> on_resize;  // new width
    std::function<void(bool)> on_window_state;    // maximised now

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// The widgets and layout state of one rendered node.
struct DNode {
    NodeKind kind = NodeKind::Box;
    QWidget* widget = nullptr;
    QWidget* outer = nullptr;  // MaxWidthContainer, else margin wrapper, else widget
    QVBoxLayout* margin_layout = nullptr;
    QBoxLayout* child_layout = nullptr;  // box kinds only
    VBoxWidget* box = nullptr;           // box kinds, editors and combo boxes
    WrapLabel* label = nullptr;          // text of a text node, caption of a button or check box
    IconWidget* icon = nullptr;
    EditorWidget* editor = nullptr;
    ComboWidget* combo = nullptr;
    MediaWidget* media = nullptr;  // an ImageWidget or a VideoWidget
    MarkdownWidget* markdown = nullptr;
    QrWidget* qr = nullptr;
    std::int32_t leading_count = 0;     // items of child_layout ahead of the first child
    std::int32_t floated_count = 0;     // children floated over this node
    std::int32_t trailing_stretch = 0;  // 0 or 1
    double grow = 0;
    bool has_grow_child = false;
    bool row = false;  // child_layout runs horizontally
    std::string cross_align;
    std::string justify;
    bool has_scroll = false;
    std::int32_t border = 0;        // border thickness, truncated
    std::int32_t bottom_inset = 0;  // border + bottom padding: child_layout's bottom margin without reserve
    // Bottom panels.
    bool floating = false;
    bool is_sheet = false;
    bool is_modal_sheet = false;
    bool collapsed = false;
    QVariantAnimation* collapse_anim = nullptr;
    std::string anchor_path;  // the node a floated panel lies over
    double bar_fraction = 0;
    bool sliding = false;
    QGraphicsOpacityEffect* bar_effect = nullptr;
    double opacity = 1;
    double eff_opacity = 1;  // opacity times the parent's eff_opacity
    // Side sheets.
    bool side_floated = false;
    VBoxWidget* scrim = nullptr;
    QGraphicsOpacityEffect* scrim_effect = nullptr;
    double side_fraction = 0;
    double side_width = 0;
    // Path of the parent node, as the patch that created the node named it
    // (empty for the root). The model escapes "/" in the names it generates, but
    // a parent is still taken from the patch rather than cut from a path.
    std::string parent_path;
    std::size_t level = 1;  // the recorded parent's level + 1; 1 without one
};

class DesktopView {
public:
    explicit DesktopView(TApp& app);
    DesktopView(const DesktopView&) = delete;
    DesktopView& operator=(const DesktopView&) = delete;

    TApp& app;
    RootContainer* root = nullptr;  // created without a parent
    bool render_pending = false;
    // A patch list is being applied; a render asked for meanwhile waits for its end.
    bool applying = false;
    bool render_after_apply = false;
    std::vector<VideoWidget*> videos;  // live video widgets, in creation order
    bool video_update_pending = false;
    QVBoxLayout* root_layout = nullptr;         // holds the outer widget of the root node
    std::map<std::string, DNode> nodes;         // by node path
    // Paths of nodes ever floated as a bar or side sheet, so that placing them does not
    // walk every node; entries whose node is gone or back in its layout are dropped lazily.
    std::set<std::string> floated_paths;
    std::map<std::string, std::pair<QWidget*, QWidget*>> modals;  // node path to (dialog, scrim)
    std::map<QScrollBar*, std::int32_t> scroll_values;             // last value seen per watched bar
    std::map<const QWidget*, std::string> outer_paths;             // a node's outer widget to its path
    // Context of every connection that reaches the view: the root's children outlive
    // it by a moment when the root is deleted, and their signals must not land here.
    QObject lifetime;

    // --- Render cycle and patches (reconciler.cpp) ---
    // Applies the list, then, once, a render asked for while it was applied.
    void apply_patches(const std::vector<Patch>& patches);
    void apply_list(const std::vector<Patch>& patches);
    // dispatch, then render at once.
    void on_event(const std::string& path, const std::string& event);
    // One deferred render per loop turn, however often asked.
    void schedule_render();
    void render_now();
    void schedule_video_update();
    void choose_video();

    void on_root_resize(std::int32_t width);
    void on_window_state(bool maximized);
    // Acts on the root's top-level window; never reaches the model.
    void window_intent(const std::string& intent);
    void on_scroll_value(QScrollBar* bar, int value);

    // `position` >= 0 places the node at that item of the parent's child layout (a replace keeps its slot).
    void insert_node(const Patch& patch, int position = -1);
    void replace_node(const Patch& patch);
    void remove_node(const std::string& path);
    // An update in place, one step after the other.
    void update_node(const Patch& patch);
    void update_opacity(const std::string& path, DNode& d, const ResolvedStyle& style);
    void update_box(DNode& d, const ResolvedStyle& style);
    // Cap mode, alignment and stretch of every widget in the box's child layout.
    void realign_children(DNode& d);
    void update_wrappers(const std::string& path, DNode& d, const ResolvedStyle& style);
    void update_content(DNode& d, const RenderNode& node);
    void update_icon(IconWidget& icon, const ResolvedStyle& style);
    void update_size(DNode& d, const ResolvedStyle& style);
    void update_collapse(const std::string& path, DNode& d, const ResolvedStyle& style);
    void update_parent_stretch(DNode& d, const ResolvedStyle& style);
    void apply_editor_value(const Patch& patch);

    // eff_opacity of the node's parent (from the recorded tree, else the path up to
    // its last "/"); 1 without one.
    double parent_eff_opacity(const std::string& path) const;
    void push_opacity(DNode& d);
    // Animates the widget's height; an expanded widget returns to `fixed_height` when that is above 0.
    void apply_collapse(const std::string& path, DNode& d, bool collapsed, int fixed_height = 0);
    void rebuild_scroll_host(DNode& d, const ResolvedStyle& style);
    void rebuild_wrappers(const std::string& path, DNode& d, const ResolvedStyle& style);

    // Whether `candidate` is `path` or lies below it in the recorded tree.
    bool in_subtree(const std::string& candidate, const std::string& path) const;
    // The child layout the node's outer sits in: the root layout for a root node.
    QBoxLayout* parent_layout(const DNode& d);
    DNode* find(const std::string& path);
    // The DNode whose outer is `widget`, if any.
    DNode* node_of_outer(const QWidget* widget);
    // Paths of `path` and of every node below it, in path order.
    std::vector<std::string> subtree(const std::string& path) const;

    // --- Widget creation and layout mapping (reconciler_create.cpp) ---
    // Builds the widgets of a node and its subtree, records their DNodes; returns the node's outer.
    QWidget* build_subtree(const RenderNode& node, const std::string& parent_path);
    QWidget* create_widget(const RenderNode& node, const std::string& parent_path);
    // Without a known parent, the parent is taken from the node's path.
    QWidget* build_subtree(const RenderNode& node);
    QWidget* create_widget(const RenderNode& node);
    // The widget, child layout and callbacks of a box-kind node.
    void create_box(const RenderNode& node, DNode& d);
    // eff_opacity of the node at `path`, 1 when there is none.
    double eff_opacity_of(const std::string& path) const;
    WrapLabel* make_label(const RenderNode& node, int default_px);
    // Labels made while a subtree is built get their style sheet once the subtree
    // stands: a style sheet set before the label has its parent is applied twice.
    std::vector<QPointer<WrapLabel>> labels_without_css;
    int building = 0;
    void give_labels_css();
    // Places a node's outer into its parent's layout; false when there is none (the
    // widget is then parked, hidden, under the parent's widget or the root).
    bool attach(QWidget* widget, const std::string& parent_path, int index, const RenderNode& node);
    bool attach_at(QWidget* widget, const std::string& parent_path, int position, const RenderNode& node);
    void recompute_grow(DNode& d);
    // Returns the content widget of a new scroll area in `widget`.
    QWidget* build_scroll_host(QWidget* widget, const ResolvedStyle& style);
    // Margin wrapper and width cap around `widget`; sets margin_layout, returns the new outer.
    QWidget* wrap_outer(DNode& d, QWidget* widget, const ResolvedStyle& style, bool side_sheet_exempt);

    // --- Floating panels and overlays (reconciler_float.cpp) ---
    // The anchor of a panel is its DNode's parent_path.
    void float_pinned_in(const RenderNode& node);
    void float_bar(DNode& d, const std::string& path, double fraction);
    void float_side(DNode& d, const std::string& path, double fraction, double width);
    void place_pinned(DNode& d, double fraction);
    void place_side(DNode& d, double fraction);
    void set_anchor_reserve(const std::string& anchor_path, int reserve);
    // Re-places every floating panel that is not sliding.
    void reposition_pinned();
    void slide_bar(const std::string& path, double from, double to);
    void slide_side(const std::string& path, double from, double to);
    // Insert of a node whose overlay is "Modal"; the patch's index is not used.
    void insert_modal(const Patch& patch);
    // Deletes the dialog and scrim of a modal node later and forgets them; nothing when not a modal.
    void remove_modal(const std::string& path);
    // What floating gave a removed panel: anchor reserve, side-sheet scrim, anchor's floated_count.
    void release_floating(DNode& d);
    // Update step for the overlay style of a node.
    void update_overlay(DNode& d, const std::string& path, const RenderNode& node);
};

// The path up to its last "/", empty when it has none. Only a guess where no
// parent was recorded: node names can hold "/" themselves.
std::string path_before_last_slash(const std::string& path);

// Layout mapping shared by creation and update (reconciler_create.cpp).
QBoxLayout::Direction layout_direction(const std::string& direction);
// Direction, contents margins (border + padding) and spacing of a child layout.
void apply_child_layout(QBoxLayout* layout, const ResolvedStyle& style);
Qt::Alignment cross_flag(bool row, const std::string& value);
// (leading, trailing) stretch factors of a box's child layout.
std::pair<int, int> stretch_factors(bool has_grow_child, bool scrolls, const std::string& justify);
// Fixed width/height when positive, else free.
void apply_size(QWidget* widget, double width, double height);

}  // namespace Tavrin::detail
