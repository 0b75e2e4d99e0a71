// The view: render cycle, event routing and the application of patch lists.
#include "desktop/reconciler.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include "desktop/box_widgets_p.h"
#include "desktop/icon_widget_p.h"
#include "desktop/input_widgets_p.h"
#include "desktop/media_widgets_p.h"
#include "desktop/reconciler_p.h"
#include "desktop/text_widgets_p.h"

namespace Tavrin {

using detail::DesktopView;

// The first render runs before the callbacks are installed, so resizes while the tree is being
// built do not reach the view. The caller gets the root widget, and the view's life is tied to it.
QWidget* reconcile(TApp& app)
{
    auto* view = new DesktopView(app);
    view->render_now();
    view->root->on_resize = [view](std::int32_t width) { view->on_root_resize(width); };
    view->root->on_window_state = [view](bool maximized) { view->on_window_state(maximized); };
    // The view lives as long as its root; a late render request after that is dropped.
    QPointer<QWidget> alive(view->root);
    app.render_handler = [view, alive] {
        if (alive)
            view->schedule_render();
    };
    // The view has no other owner. This signal comes from the QObject base destructor, after
    // RootContainer's own destructor has dropped its callbacks.
    QObject::connect(view->root, &QObject::destroyed, [view] { delete view; });
    return view->root;
}

}  // namespace Tavrin

namespace Tavrin::detail {

namespace {

constexpr int collapse_ms = 150;
// Gathers the scroll steps and patches of a short burst into one choice of video.
constexpr int video_delay_ms = 50;

// The fixed height the size rule gives a widget, 0 when its height is free.
int sized_height(const DNode& d, const ResolvedStyle& style)
{
    // These kinds are sized by their own rules, so a collapse that ends must not pin them to
    // style.height.
    if (d.media || d.icon || d.markdown)
        return 0;
    return style.height > 0 ? toolkit_int(style.height) : 0;
}

void set_height_range(QWidget* widget, int min_height, int max_height)
{
    widget->setMinimumHeight(min_height);
    widget->setMaximumHeight(max_height);
}

// Top-left and inclusive bottom-right in global coordinates.
QRect global_rect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The area a video counts as visible in: the viewport of the nearest enclosing scroll area, or the
// whole window when there is none.
QRect video_viewport(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up))
            return global_rect(area->viewport());
    return global_rect(widget->window());
}

}  // namespace

// ---- RootContainer ----

RootContainer::RootContainer(QWidget* parent) : QWidget(parent) {}

// Both callbacks capture the view, which is deleted later in this same teardown.
RootContainer::~RootContainer()
{
    on_resize = nullptr;
    on_window_state = nullptr;
}

void RootContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (on_resize)
        on_resize(event->size().width());
}

void RootContainer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && on_window_state)
        on_window_state(windowState().testFlag(Qt::WindowMaximized));
}

// ---- View: render cycle ----

DesktopView::DesktopView(TApp& model) : app(model), root(new RootContainer)
{
    root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
}

void DesktopView::render_now()
{
    // An update in progress holds on to its record: a render now (a scroll bar
    // that the update clamped, say) could remove that very node under it.
    if (applying) {
        // apply_patches picks this up once its current list is done.
        render_after_apply = true;
        return;
    }
    apply_patches(app.render_patches());
}

void DesktopView::on_event(const std::string& path, const std::string& event)
{
    app.dispatch(path, event);
    render_now();
}

// Requests made in the same event loop turn share one render. The flag is cleared before
// rendering, so a request raised by the render itself gets a new turn. With root as the context,
// the timer is dropped when root goes.
void DesktopView::schedule_render()
{
    if (render_pending)
        return;
    render_pending = true;
    QTimer::singleShot(0, root, [this] {
        render_pending = false;
        render_now();
    });
}

void DesktopView::on_root_resize(std::int32_t width)
{
    // Scrims are in no layout, so they have to be stretched over the root by hand.
    for (auto& entry : modals)
        if (QWidget* scrim = entry.second.second)
            scrim->setGeometry(0, 0, root->width(), root->height());
    // Kept as two statements: joined with || in the condition, a changed width would skip the
    // height call and leave the model with the old height.
    const bool width_changed = app.set_viewport_width(width);
    const bool height_changed = app.set_viewport_height(root->height());
    if (width_changed || height_changed)
        render_now();
    reposition_pinned();
}

void DesktopView::on_window_state(bool maximized)
{
    if (app.set_maximized(maximized))
        render_now();
}

void DesktopView::window_intent(const std::string& intent)
{
    QWidget* window = root->window();
    if (!window)
        return;
    if (intent == "window:close")
        window->close();
    else if (intent == "window:minimize")
        window->showMinimized();
    else if (intent == "window:maximize")
        window->isMaximized() ? window->showNormal() : window->showMaximized();
}

// Passes on movement, not position: a bar going from 40 to 100 reports 60. A bar not seen before
// is measured from 0.
void DesktopView::on_scroll_value(QScrollBar* bar, int value)
{
    auto found = scroll_values.find(bar);
    const int old = found == scroll_values.end() ? 0 : found->second;
    // Recorded even when the movement is not reported, so the distance covered while a panel
    // slides does not turn up as a jump in the next report.
    scroll_values[bar] = value;
    const bool panel_sliding =
        std::any_of(nodes.begin(), nodes.end(), [](const auto& entry) { return entry.second.floating && entry.second.sliding; });
    if (value != old && !panel_sliding && app.on_scroll(value - old))
        render_now();
    schedule_video_update();
}

// ---- Video choice ----

void DesktopView::schedule_video_update()
{
    // A pending update is not postponed, so during a long scroll the choice is still made about
    // every 50 ms instead of only at the end.
    if (video_update_pending || videos.empty())
        return;
    video_update_pending = true;
    QTimer::singleShot(video_delay_ms, root, [this] {
        video_update_pending = false;
        choose_video();
    });
}

// Leaves at most one video active: the visible one whose middle is nearest, vertically, to the
// middle of its viewport. A video spanning 100 to 299 in a viewport spanning 0 to 599 has middles
// 199 and 299, so its distance is 100. On a tie the earlier entry in videos wins.
void DesktopView::choose_video()
{
    VideoWidget* chosen = nullptr;
    int best = 0;
    for (VideoWidget* video : videos) {
        if (!video->isVisible())
            continue;
        const QRect own = global_rect(video);
        const QRect port = video_viewport(video);
        if (port.isEmpty() || !port.intersects(own))
            continue;
        const int distance = std::abs((own.top() + own.bottom()) / 2 - (port.top() + port.bottom()) / 2);
        if (!chosen || distance < best) {
            chosen = video;
            best = distance;
        }
    }
    for (VideoWidget* video : videos) {
        const bool now = video == chosen;
        // Only changes are acted on, so a video that stays chosen but was paused is not started
        // again.
        if (now == video->active)
            continue;
        video->active = now;
        if (!now) {
            if (video->player)
                video->player->pause();
        } else if (video->autoplay) {
            video->play();
        }
    }
}

// ---- Patch lists ----

void DesktopView::apply_patches(const std::vector<Patch>& patches)
{
    // Runs the list, then at most one further render for requests that were held back by
    // render_now while it was being applied.
    apply_list(patches);
    if (!std::exchange(render_after_apply, false))
        return;
    apply_list(app.render_patches());
    // Asked for again by that render: the next loop turn, never an endless chain here.
    if (std::exchange(render_after_apply, false))
        schedule_render();
}

// Patches are applied strictly in list order. Pinned widgets and the video choice are handled once
// at the end, when the whole tree is in place.
void DesktopView::apply_list(const std::vector<Patch>& patches)
{
    applying = true;
    for (const Patch& patch : patches) {
        switch (patch.op) {
        case PatchOp::Insert: insert_node(patch); break;
        case PatchOp::Remove: remove_node(patch.path); break;
        case PatchOp::Update: update_node(patch); break;
        case PatchOp::Replace: replace_node(patch); break;
        case PatchOp::EditorValue: apply_editor_value(patch); break;
        }
    }
    // Still under the applying flag, so a scroll bar moved by this step defers its render too.
    reposition_pinned();
    schedule_video_update();
    applying = false;
}

DNode* DesktopView::find(const std::string& path)
{
    auto found = nodes.find(path);
    return found == nodes.end() ? nullptr : &found->second;
}

// Works only for the outermost widget of a node, which is its wrapper when it has a margin or a
// maximum width. An inner widget gives null.
DNode* DesktopView::node_of_outer(const QWidget* widget)
{
    auto found = outer_paths.find(widget);
    return found == outer_paths.end() ? nullptr : find(found->second);
}

// A path counts as part of its own subtree.
bool DesktopView::in_subtree(const std::string& candidate, const std::string& path) const
{
    // Walk up the recorded parents; every ancestor's path is strictly shorter.
    std::string at = candidate;
    while (true) {
        if (at == path)
            return true;
        // Parents only get shorter, so once the walk is down to this length without a match it
        // cannot meet `path` any more.
        if (at.size() <= path.size())
            return false;
        auto found = nodes.find(at);
        // A recorded parent that is not shorter ends the walk, which guarantees that the loop
        // terminates.
        if (found == nodes.end() || found->second.parent_path.size() >= at.size())
            return false;
        at = found->second.parent_path;
    }
}

std::vector<std::string> DesktopView::subtree(const std::string& path) const
{
    // Descendants' paths all begin with `path`, so they lie in one range of the map;
    // a sibling whose own name continues `path` (with "/" or not) lies there too and is filtered out.
    std::vector<std::string> out;
    // For "a/b" the range may hold "a/b", "a/b/c" and "a/bc". The last has the parent "a", which
    // is shorter than "a/b", so it is left out. The map's order puts parents before their
    // descendants, which update_opacity relies on.
    for (auto it = nodes.lower_bound(path); it != nodes.end() && it->first.starts_with(path); ++it)
        if (in_subtree(it->first, path))
            out.push_back(it->first);
    return out;
}

// Null when the parent has no record or cannot hold children, so callers have to check.
QBoxLayout* DesktopView::parent_layout(const DNode& d)
{
    if (d.parent_path.empty())
        return root_layout;
    DNode* parent = find(d.parent_path);
    return parent ? parent->child_layout : nullptr;
}

// ---- Insert and remove ----

void DesktopView::insert_node(const Patch& patch, int position)
{
    if (patch.node.style.overlay == "Modal") {
        insert_modal(patch);
        return;
    }
    QWidget* outer = build_subtree(patch.node, patch.parent_path);
    // A position of 0 or more is a raw layout slot handed over by replace_node; otherwise the
    // patch's child index decides.
    const bool placed = position >= 0 ? attach_at(outer, patch.parent_path, position, patch.node)
                                      : attach(outer, patch.parent_path, patch.index, patch.node);
    // A widget that found no place stays hidden; shown without a parent, it would open as a window
    // of its own.
    if (placed)
        outer->show();
    float_pinned_in(patch.node);
    reposition_pinned();
    if (DNode* parent = find(patch.parent_path))
        recompute_grow(*parent);
}

void DesktopView::replace_node(const Patch& patch)
{
    // The patch carries no index: the new node takes the old one's slot in the parent's layout.
    int position = -1;
    // Has to be read before remove_node takes the old widget out of its layout. It stays -1 for a
    // floating node or one directly in the root layout, and insert_node then goes by patch.index.
    if (DNode* old = find(patch.path); old && old->outer && !old->floating && !old->side_floated)
        if (QBoxLayout* layout = parent_layout(*old); layout && layout != root_layout)
            position = layout->indexOf(old->outer);
    remove_node(patch.path);
    insert_node(patch, position);
}

void DesktopView::remove_node(const std::string& path)
{
    // Comes before the lookup, so a modal under this path is removed even when nodes has no record
    // of it.
    remove_modal(path);
    auto found = nodes.find(path);
    if (found == nodes.end())
        return;
    DNode& d = found->second;
    if (d.floating || d.side_floated)
        release_floating(d);
    QWidget* outer = d.outer;
    // Copied, because erasing the record below leaves `d` dangling.
    const std::string parent_path = d.parent_path;
    // Collected before the first erase: in_subtree follows the parent records, which the loop
    // below takes away.
    const std::vector<std::string> doomed = subtree(path);
    // A modal dialog below the node is a window of its own and would outlive it.
    for (const std::string& below : doomed)
        if (below != path && modals.count(below))
            remove_modal(below);
    for (const std::string& gone : doomed) {
        // Drops the reverse entry with the record, or a later widget at the same address could be
        // taken for this node.
        if (DNode* node = find(gone))
            outer_paths.erase(node->outer);
        nodes.erase(gone);
    }
    if (outer) {
        if (QWidget* holder = outer->parentWidget())
            if (QLayout* layout = holder->layout())
                layout->removeWidget(outer);
        // Deletion waits for the event loop, so the widget is hidden and detached now to vanish at
        // once and stay out of later layout passes.
        outer->hide();
        outer->setParent(nullptr);
        // Patches run inside event handlers of the very widgets they remove.
        outer->deleteLater();
    }
    if (DNode* parent = find(parent_path))
        recompute_grow(*parent);
}

void DesktopView::apply_editor_value(const Patch& patch)
{
    if (DNode* d = find(patch.path); d && d->editor)
        d->editor->seedLiveValue(patch.node.text);
}

// ---- Opacity ----

double DesktopView::parent_eff_opacity(const std::string& path) const
{
    // A node still being built has no record yet, so its parent is then worked out from the path
    // text. A missing parent counts as fully opaque.
    auto self = nodes.find(path);
    const std::string parent_path =
        self == nodes.end() ? path_before_last_slash(path) : self->second.parent_path;
    if (parent_path.empty())
        return 1;
    auto parent = nodes.find(parent_path);
    return parent == nodes.end() ? 1 : parent->second.eff_opacity;
}

// Compares before assigning, so a widget already at this opacity is not repainted. A label carries
// its opacity in its style sheet and needs that rebuilt instead of a plain repaint.
void DesktopView::push_opacity(DNode& d)
{
    const double e = d.eff_opacity;
    if (d.icon && d.icon->opacity != e) {
        d.icon->opacity = e;
        d.icon->update();
    }
    if (d.box && d.box->opacity != e) {
        d.box->opacity = e;
        d.box->update();
    }
    if (d.label && d.label->opacity != e) {
        d.label->opacity = e;
        d.label->refresh_css();
    }
    if (d.media && d.media->opacity != e) {
        d.media->opacity = e;
        d.media->update();
    }
    if (d.qr && d.qr->opacity != e) {
        d.qr->opacity = e;
        d.qr->update();
    }
}

// ---- Update in place ----

void DesktopView::update_node(const Patch& patch)
{
    const std::string& path = patch.path;
    DNode* found = find(path);
    if (!found)
        return;
    DNode& d = *found;
    const RenderNode& node = patch.node;
    const ResolvedStyle& s = node.style;
    // The order of the steps below matters: update_wrappers may replace d.outer, which
    // update_parent_stretch then looks up in the parent's layout, and update_size sets a height
    // range that update_collapse must override for a collapsed node.
    d.grow = s.grow;
    update_opacity(path, d, s);
    update_box(d, s);
    update_wrappers(path, d, s);
    update_content(d, node);
    update_size(d, s);
    update_collapse(path, d, s);
    update_parent_stretch(d, s);
    update_overlay(d, path, node);
}

void DesktopView::update_opacity(const std::string& path, DNode& d, const ResolvedStyle& s)
{
    d.opacity = s.opacity;
    // Opacities multiply down the tree: 0.8 under a parent at 0.5 gives 0.4, and a child with 0.5
    // of its own then ends at 0.2.
    const double e = parent_eff_opacity(path) * d.opacity;
    // Descendants depend on this node only through this product, so when it is unchanged they need
    // no visit.
    if (e == d.eff_opacity)
        return;
    d.eff_opacity = e;
    push_opacity(d);
    // Path order visits every parent before its descendants.
    for (const std::string& below : subtree(path)) {
        if (below == path)
            continue;
        DNode& child = nodes.at(below);
        const double ce = parent_eff_opacity(below) * child.opacity;
        if (ce != child.eff_opacity) {
            child.eff_opacity = ce;
            push_opacity(child);
        }
    }
}

void DesktopView::update_box(DNode& d, const ResolvedStyle& s)
{
    if (!d.box)
        return;
    d.box->style = s;
    d.box->update();
    if (!d.child_layout)
        return;
    // Scrolling was switched on or off, so the children have to move between the box itself and a
    // scroll area inside it.
    if (d.has_scroll != !s.scroll.empty())
        rebuild_scroll_host(d, s);
    d.row = s.direction.starts_with("Row");
    apply_child_layout(d.child_layout, s);
    d.border = toolkit_int(s.border_thickness);
    d.bottom_inset = d.border + toolkit_int(s.padding_b);
    d.cross_align = s.cross_align;
    d.justify = s.justify;
    d.has_scroll = !s.scroll.empty();
    // Reads d.row and d.cross_align, so it follows their assignment. It also corrects children
    // that rebuild_scroll_host has just placed using the previous values.
    realign_children(d);
    d.child_layout->invalidate();
    recompute_grow(d);
}

void DesktopView::realign_children(DNode& d)
{
    for (int i = 0; i < d.child_layout->count(); ++i) {
        QLayoutItem* item = d.child_layout->itemAt(i);
        QWidget* held = item->widget();
        // Spacers hold no widget and keep their settings.
        if (!held)
            continue;
        if (auto* cap = dynamic_cast<MaxWidthContainer*>(held)) {
            cap->setCapSlot(d.row);
            item->setAlignment({});
            // A width-capped child takes no stretch in a row; in a column it gets its grow factor.
            if (DNode* child = node_of_outer(held))
                d.child_layout->setStretch(i, d.row ? 0 : toolkit_int(child->grow));
        } else {
            item->setAlignment(cross_flag(d.row, d.cross_align));
        }
    }
}

void DesktopView::update_wrappers(const std::string& path, DNode& d, const ResolvedStyle& s)
{
    const bool want_wrapper = s.margin_l > 0 || s.margin_t > 0 || s.margin_r > 0 || s.margin_b > 0;
    const bool want_cap = s.max_width > 0;
    auto* cap = dynamic_cast<MaxWidthContainer*>(d.outer);
    // While the same layers are needed, their numbers are changed in place: a margin going from 8
    // to 12 only moves the contents. Going from 0 to 8 needs a wrapper that does not exist yet, so
    // the layers are rebuilt.
    if (want_wrapper == (d.margin_layout != nullptr) && want_cap == (cap != nullptr)) {
        if (d.margin_layout)
            d.margin_layout->setContentsMargins(toolkit_int(s.margin_l), toolkit_int(s.margin_t),
                                                toolkit_int(s.margin_r), toolkit_int(s.margin_b));
        if (cap && toolkit_int(s.max_width) != cap->cap)
            cap->setCap(toolkit_int(s.max_width));
    } else if (d.outer && d.widget && !d.floating) {
        // A floating node is left as it is, since rebuild_wrappers works on the node's slot in the
        // parent's layout.
        rebuild_wrappers(path, d, s);
    }
}

void DesktopView::update_content(DNode& d, const RenderNode& node)
{
    const ResolvedStyle& s = node.style;
    if (d.editor)
        d.editor->configure(s, s.placeholder, node.text, false);
    if (d.combo)
        d.combo->configure(s, node.combo_options, node.combo_selected);
    if (d.label) {
        d.label->setText(QString::fromStdString(node.text));
        d.label->color = s.text_color;
        d.label->refresh_css();
    }
    if (d.media) {
        d.media->setStyle(s);
        d.media->setSource(s.media_source);
    }
    if (d.qr) {
        d.qr->style = s;
        d.qr->update();
        d.qr->setData(s.qr_data);
    }
    if (d.markdown) {
        d.markdown->setStyle(s);
        const QString text = QString::fromStdString(node.text);
        // Rendering is repeated only for new text; style changes go through setStyle above.
        if (text != d.markdown->text) {
            d.markdown->text = text;
            d.markdown->render();
        }
    }
    if (d.icon)
        update_icon(*d.icon, s);
}

void DesktopView::update_icon(IconWidget& icon, const ResolvedStyle& s)
{
    if (s.fit != icon.fit) {
        icon.fit = s.fit;
        icon.update();
    }
    icon.color = s.text_color;
    icon.render_frame();
    icon.setSource(s.icon_source);
    if (s.rotation != icon.rotation) {
        icon.rotation = s.rotation;
        icon.update();
    }
    apply_icon_size(&icon, s.width, s.height);
}

void DesktopView::update_size(DNode& d, const ResolvedStyle& s)
{
    // Icons were sized with their content.
    if (d.media)
        apply_media_size(d.media, s);
    else if (!d.icon && !d.markdown && d.widget)
        apply_size(d.widget, s.width, s.height);
}

void DesktopView::update_collapse(const std::string& path, DNode& d, const ResolvedStyle& s)
{
    // The kinds listed here do not take part in collapsing.
    if (!d.widget || d.icon || d.editor || d.combo || d.markdown)
        return;
    // A change of state starts the animation. A node that was already collapsed is pressed back to
    // height 0, because update_size may just have given it a height; while an animation runs, its
    // own steps set the range.
    if (s.collapsed != d.collapsed)
        apply_collapse(path, d, s.collapsed, sized_height(d, s));
    else if (!d.collapse_anim && s.collapsed)
        set_height_range(d.widget, 0, 0);
    // Not collapsed: the size step has just set the height range, a fixed height included.
}

void DesktopView::update_parent_stretch(DNode& d, const ResolvedStyle& s)
{
    DNode* parent = d.parent_path.empty() ? nullptr : find(d.parent_path);
    if (!parent || !parent->child_layout)
        return;
    const int i = parent->child_layout->indexOf(d.outer);
    // A node outside the parent's layout, such as a floated one, has no stretch to set.
    if (i < 0)
        return;
    // Same rule as in realign_children: a capped child in a row does not grow.
    const bool capped_in_row = parent->row && dynamic_cast<MaxWidthContainer*>(d.outer);
    parent->child_layout->setStretch(i, capped_in_row ? 0 : toolkit_int(s.grow));
    recompute_grow(*parent);
}

// Swaps the margin and maximum-width layers around d.widget while the widget itself, with its
// state and children, is kept. The new outer widget goes into the same layout slot.
void DesktopView::rebuild_wrappers(const std::string& path, DNode& d, const ResolvedStyle& style)
{
    QBoxLayout* layout = parent_layout(d);
    if (!layout)
        return;
    const int i = layout->indexOf(d.outer);
    if (i < 0)
        return;
    // Stretch and alignment belong to the layout item, which removeWidget discards, so they are
    // read first.
    const int stretch = layout->stretch(i);
    const Qt::Alignment alignment = layout->itemAt(i)->alignment();
    QWidget* old_outer = d.outer;
    layout->removeWidget(old_outer);
    // The old container must stop placing the widget before it is deleted.
    if (auto* old_cap = dynamic_cast<MaxWidthContainer*>(old_outer))
        old_cap->child->removeEventFilter(old_cap);
    // Detached before the old wrapper is deleted, which would otherwise destroy it as a child.
    d.widget->setParent(nullptr);
    d.margin_layout = nullptr;
    outer_paths.erase(old_outer);
    // Without wrappers the outer widget is the node's own widget and must survive.
    if (old_outer != d.widget) {
        old_outer->hide();
        old_outer->setParent(nullptr);
        old_outer->deleteLater();
    }
    QWidget* outer = wrap_outer(d, d.widget, style, false);
    const DNode* parent = d.parent_path.empty() ? nullptr : find(d.parent_path);
    if (auto* cap = dynamic_cast<MaxWidthContainer*>(outer); cap && parent && parent->row)
        cap->setCapSlot(true);
    d.outer = outer;
    outer_paths[outer] = path;
    layout->insertWidget(i, outer, stretch, alignment);
    // setParent hid the widget, so it needs an explicit show inside its new wrapper.
    d.widget->show();
    outer->show();
}

// Moves the children out of the old layout and into a new one, either directly on the box or
// inside a new scroll area, keeping their order.
void DesktopView::rebuild_scroll_host(DNode& d, const ResolvedStyle& style)
{
    std::vector<QWidget*> kept;
    while (QLayoutItem* item = d.child_layout->takeAt(0)) {
        if (QWidget* held = item->widget()) {
            // Unparented so that the children are not deleted along with the old scroll area.
            held->setParent(nullptr);
            kept.push_back(held);
        }
        // takeAt hands over ownership of the item; deleting it leaves the widget alone.
        delete item;
    }
    // Only the box's own scroll host, not one inside a floated panel.
    auto* old_area = d.widget->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    if (old_area) {
        QScrollBar* bar = old_area->verticalScrollBar();
        // The map is keyed by pointer, so the entry must go before the bar does. Disconnecting
        // keeps the dying bar from reporting further movement.
        scroll_values.erase(bar);
        QObject::disconnect(bar, nullptr, &lifetime, nullptr);
    }
    delete d.child_layout;
    d.child_layout = nullptr;
    if (old_area) {
        // Deleted later: a scroll bar's own signal may be what led here.
        old_area->hide();
        old_area->setParent(nullptr);
        old_area->deleteLater();
    }
    // A widget accepts a new layout only after the old one is gone. If the child layout sat
    // directly on the box, it was deleted above and this is a null delete.
    delete d.widget->layout();

    const bool scrolls = !style.scroll.empty();
    QWidget* host = scrolls ? build_scroll_host(d.widget, style) : d.widget;
    d.child_layout = new QBoxLayout(layout_direction(style.direction), host);
    apply_child_layout(d.child_layout, style);
    d.has_scroll = scrolls;
    d.child_layout->addStretch(0);
    // One for the leading stretch just added, and one more when the node has a label.
    d.leading_count = d.label ? 2 : 1;
    for (QWidget* held : kept) {
        const bool capped = dynamic_cast<MaxWidthContainer*>(held) != nullptr;
        const DNode* owner = node_of_outer(held);
        // A widget that belongs to no node gets no stretch, nor does a capped child in a row.
        const int stretch = !owner || (capped && d.row) ? 0 : toolkit_int(owner->grow);
        d.child_layout->addWidget(held, stretch, capped ? Qt::Alignment() : cross_flag(d.row, d.cross_align));
        held->show();
    }
    d.child_layout->addStretch(d.trailing_stretch);
    if (host != d.widget) {
        host->show();
        if (auto* area = d.widget->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
            area->show();
    }
}

// ---- Collapse ----

void DesktopView::apply_collapse(const std::string& path, DNode& d, bool collapsed, int fixed)
{
    d.collapsed = collapsed;
    // A stop short of the end emits no finished signal, so the pointer has to be cleared here; the
    // animation deletes itself.
    if (d.collapse_anim) {
        d.collapse_anim->stop();
        d.collapse_anim = nullptr;
    }
    QWidget* widget = d.widget;
    widget->setMaximumHeight(max_widget_size);
    const int full = widget->sizeHint().height();
    // A reversal halfway starts from the full or zero height, not from the current one. With a
    // hint of 120, collapsing runs from 120 to 0 and passes 60 after 75 ms.
    const int from = collapsed ? full : 0;
    const int to = collapsed ? 0 : full;
    // Minimum and maximum are equal during the animation, so the layout cannot choose another
    // height before the first step.
    set_height_range(widget, from, from);

    auto* anim = new QVariantAnimation(widget);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setDuration(collapse_ms);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    d.collapse_anim = anim;
    // The animation is a child of the widget, so the captured pointer cannot outlive it; the
    // lifetime context ends the connection with the view.
    QObject::connect(anim, &QVariantAnimation::valueChanged, &lifetime, [this, widget](const QVariant& value) {
        set_height_range(widget, value.toInt(), value.toInt());
        reposition_pinned();
    });
    QObject::connect(anim, &QAbstractAnimation::finished, &lifetime, [this, path, anim, widget, collapsed, fixed] {
        // Looked up again by path, since the node may have been removed while the animation ran
        // and `d` would be dangling.
        DNode* now = find(path);
        if (!now)
            return;
        // A newer animation may already be recorded, and its pointer must stay.
        if (now->collapse_anim == anim)
            now->collapse_anim = nullptr;
        // Replaces the last animated height with the lasting rule: closed, the style's fixed
        // height, or a free range so that later content can grow.
        if (collapsed)
            set_height_range(widget, 0, 0);
        else if (fixed > 0)
            widget->setFixedHeight(fixed);
        else
            set_height_range(widget, 0, max_widget_size);
        reposition_pinned();
    });
    // The animation deletes itself when it stops, which is why both ways of ending it clear
    // d.collapse_anim.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace Tavrin::detail
