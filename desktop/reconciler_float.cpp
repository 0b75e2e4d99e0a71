// Floating panels and overlays of the desktop view: side sheets with their
// scrim, bottom sheets and pinned bars laid over their parent box, and modal
// dialogs as frameless windows over a dimmed root.

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWidget>

#include "desktop/box_widgets_p.h"
#include "desktop/reconciler_p.h"

namespace Tavrin::detail {

namespace {

constexpr int slide_ms = 200;
constexpr const char* side_sheet = "SideSheet";
constexpr const char* scrim_fill = "#80000000";
constexpr const char* modal_scrim_css = "background-color: rgba(0, 0, 0, 0.5);";

bool is_bar_overlay(const std::string& overlay)
{
    return overlay == "ModalSheet" || overlay == "BottomSheet" || overlay == "PinnedBottom";
}

int clamp_int(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The anchor of a floated panel: its parent, when that is a box.
DNode* anchor_box(DesktopView& view, const std::string& anchor_path)
{
    DNode* anchor = view.find(anchor_path);
    return anchor && anchor->box ? anchor : nullptr;
}

void lower_floated_count(DesktopView& view, const std::string& anchor_path)
{
    if (DNode* anchor = view.find(anchor_path))
        anchor->floated_count = std::max(0, anchor->floated_count - 1);
}

// Takes a panel's outer widget out of the layout it sits in and lays it over the anchor box.
void lift_onto(QWidget* outer, VBoxWidget* anchor_box_widget)
{
    if (QWidget* parent = outer->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(outer);
    outer->setParent(anchor_box_widget);
}

void set_bar_flags(DNode& d, const std::string& overlay)
{
    d.is_sheet = overlay == "ModalSheet" || overlay == "BottomSheet";
    d.is_modal_sheet = overlay == "ModalSheet";
}

void show_bar_if_shown(DNode& d)
{
    d.outer->setVisible(d.bar_fraction < 1);
}

void show_side_if_shown(DNode& d)
{
    const bool shown = d.side_fraction < 1;
    if (d.scrim)
        d.scrim->setVisible(shown);
    d.outer->setVisible(shown);
}

// Puts a floated bottom panel back into its parent's layout, as the first child.
void unfloat_bar(DesktopView& view, DNode& d, const RenderNode& node)
{
    d.floating = false;
    d.is_sheet = false;
    d.is_modal_sheet = false;
    d.sliding = false;
    view.set_anchor_reserve(d.anchor_path, 0);
    lower_floated_count(view, d.anchor_path);
    d.anchor_path.clear();
    d.outer->setGraphicsEffect(nullptr);  // deletes the effect
    d.bar_effect = nullptr;
    d.outer->setVisible(true);
    d.bar_fraction = 0;
    d.outer->setParent(nullptr);
    // Re-parenting hides a widget; one that found no layout stays parked and hidden.
    if (view.attach(d.outer, d.parent_path, 0, node))
        d.outer->show();
}

// A 200 ms eased slide; both callbacks look the panel up again by path.
void run_slide(QWidget* owner, double from, double to, std::function<void(double)> on_value,
               std::function<void()> on_done)
{
    auto* anim = new QVariantAnimation(owner);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setDuration(slide_ms);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner,
                     [on_value = std::move(on_value)](const QVariant& v) { on_value(v.toDouble()); });
    QObject::connect(anim, &QVariantAnimation::finished, owner, std::move(on_done));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

void DesktopView::float_pinned_in(const RenderNode& node)
{
    const std::string& overlay = node.style.overlay;
    if (overlay == side_sheet) {
        if (DNode* d = find(node.path))
            float_side(*d, node.path, node.style.translate_x, node.style.max_width);
    } else if (is_bar_overlay(overlay)) {
        if (DNode* d = find(node.path)) {
            set_bar_flags(*d, overlay);
            float_bar(*d, node.path, node.style.translate_y);
        }
    }
    for (const RenderNode& child : node.children)
        float_pinned_in(child);
}

void DesktopView::float_bar(DNode& d, const std::string& path, double fraction)
{
    // A side sheet stays one for its whole life.
    if (d.floating || d.side_floated || !d.outer)
        return;
    DNode* anchor = anchor_box(*this, d.parent_path);
    if (!anchor)
        return;
    d.anchor_path = d.parent_path;
    if (auto* cap = dynamic_cast<MaxWidthContainer*>(d.outer); cap && d.is_sheet && cap->cap_slot)
        cap->setCapSlot(false);  // a sheet spans its anchor
    anchor->box->on_resize = [this] { reposition_pinned(); };
    lift_onto(d.outer, anchor->box);
    if (!d.bar_effect) {
        d.bar_effect = new QGraphicsOpacityEffect(d.outer);
        d.outer->setGraphicsEffect(d.bar_effect);
    }
    d.outer->show();
    d.outer->raise();
    d.floating = true;
    floated_paths.insert(path);
    d.sliding = false;
    ++anchor->floated_count;
    place_pinned(d, fraction);
    show_bar_if_shown(d);
}

void DesktopView::float_side(DNode& d, const std::string& path, double fraction, double width)
{
    if (d.side_floated || !d.outer)
        return;
    DNode* anchor = anchor_box(*this, d.parent_path);
    if (!anchor)
        return;
    d.anchor_path = d.parent_path;
    d.side_width = width;
    anchor->box->on_resize = [this] { reposition_pinned(); };
    lift_onto(d.outer, anchor->box);
    d.outer->show();

    auto* scrim = new VBoxWidget(anchor->box);
    scrim->style = ResolvedStyle{};
    scrim->style.fill = scrim_fill;
    scrim->update();
    scrim->on_click = [this, path] { on_event(path, "click"); };
    auto* effect = new QGraphicsOpacityEffect(scrim);
    scrim->setGraphicsEffect(effect);
    scrim->show();

    d.scrim = scrim;
    d.scrim_effect = effect;
    d.side_floated = true;
    floated_paths.insert(path);
    d.sliding = false;
    ++anchor->floated_count;
    place_side(d, fraction);
    show_side_if_shown(d);
}

void DesktopView::place_pinned(DNode& d, double fraction)
{
    DNode* anchor = anchor_box(*this, d.anchor_path);
    if (!anchor || !d.outer)
        return;
    const long long b = anchor->border;
    const int w = clamp_int(anchor->box->width() - 2 * b);
    int h = d.outer->hasHeightForWidth() ? d.outer->heightForWidth(w) : 0;
    if (h < 1)
        h = d.outer->sizeHint().height();
    // The height the panel really gets: a bar with a height of its own has a
    // fixed height that its layout's hint does not show.
    h = std::clamp(h, d.outer->minimumHeight(), std::max(d.outer->minimumHeight(), d.outer->maximumHeight()));
    d.outer->resize(w, h);
    d.outer->move(clamp_int(b), clamp_int(anchor->box->height() - b - h + (long long)toolkit_int(fraction * h)));
    d.outer->raise();
    d.bar_fraction = fraction;
    if (d.bar_effect)
        d.bar_effect->setOpacity(1 - fraction);
    // A fraction beyond 1 must not give the layout a negative margin.
    set_anchor_reserve(d.anchor_path, d.is_sheet ? 0 : std::max(0, toolkit_int((1 - fraction) * h)));
}

void DesktopView::place_side(DNode& d, double fraction)
{
    DNode* anchor = anchor_box(*this, d.anchor_path);
    if (!anchor || !d.outer)
        return;
    const long long b = anchor->border;
    const int a = clamp_int(std::max(0LL, anchor->box->width() - 2 * b));
    const int h = clamp_int(std::max(0LL, anchor->box->height() - 2 * b));
    const int preferred = toolkit_int(d.side_width);
    int f = d.side_width > 0 && a >= preferred ? preferred : a;
    // A sheet with a width of its own keeps it, still flush with the right edge.
    f = std::clamp(f, d.outer->minimumWidth(), std::max(d.outer->minimumWidth(), d.outer->maximumWidth()));
    d.outer->resize(f, h);
    d.outer->move(clamp_int(b + a - f + toolkit_int(f * fraction)), clamp_int(b));
    d.side_fraction = fraction;
    // Raised first so the scrim lies directly under the sheet, above every
    // other child of the anchor, also those inserted after the sheet floated.
    d.outer->raise();
    if (d.scrim) {
        d.scrim->setGeometry(clamp_int(b), clamp_int(b), a, h);
        d.scrim->stackUnder(d.outer);
        if (d.scrim_effect)
            d.scrim_effect->setOpacity(1 - fraction);
    }
    d.outer->raise();
}

void DesktopView::set_anchor_reserve(const std::string& anchor_path, int reserve)
{
    DNode* anchor = find(anchor_path);
    if (!anchor || !anchor->child_layout)
        return;
    const QMargins m = anchor->child_layout->contentsMargins();
    anchor->child_layout->setContentsMargins(m.left(), m.top(), m.right(),
                                             clamp_int((long long)reserve + anchor->bottom_inset));
}

void DesktopView::reposition_pinned()
{
    // Placing resizes panels, which may be anchors themselves and call back
    // here; that only places panels and leaves the map unchanged.
    std::erase_if(floated_paths, [this](const std::string& path) {
        const DNode* d = find(path);
        return !d || (!d->floating && !d->side_floated);
    });
    const std::vector<std::string> paths(floated_paths.begin(), floated_paths.end());
    for (const std::string& path : paths) {
        DNode* found = find(path);
        if (!found)
            continue;
        DNode& d = *found;
        if (d.floating && !d.sliding) {
            place_pinned(d, d.bar_fraction);
            if (d.outer)
                show_bar_if_shown(d);
        } else if (d.side_floated && !d.sliding) {
            place_side(d, d.side_fraction);
            if (d.outer)
                show_side_if_shown(d);
        }
    }
}

void DesktopView::slide_bar(const std::string& path, double from, double to)
{
    DNode* d = find(path);
    if (!d || !d->outer)
        return;
    d->outer->setVisible(true);
    d->sliding = true;
    run_slide(
        root, from, to,
        [this, path](double v) {
            if (DNode* n = find(path); n && n->floating)
                place_pinned(*n, v);
        },
        [this, path, to] {
            DNode* n = find(path);
            if (!n || !n->floating || !n->outer)
                return;
            n->sliding = false;
            place_pinned(*n, to);
            show_bar_if_shown(*n);
        });
}

void DesktopView::slide_side(const std::string& path, double from, double to)
{
    DNode* d = find(path);
    if (!d || !d->outer)
        return;
    d->outer->setVisible(true);
    if (d->scrim)
        d->scrim->setVisible(true);
    d->sliding = true;
    run_slide(
        root, from, to,
        [this, path](double v) {
            if (DNode* n = find(path); n && n->side_floated)
                place_side(*n, v);
        },
        [this, path, to] {
            DNode* n = find(path);
            if (!n || !n->side_floated || !n->outer)
                return;
            n->sliding = false;
            place_side(*n, to);
            show_side_if_shown(*n);
        });
}

void DesktopView::insert_modal(const Patch& patch)
{
    // A second insert of the same path must not leave the first dialog up.
    remove_modal(patch.path);

    auto* scrim = new QWidget(root);
    scrim->setStyleSheet(modal_scrim_css);
    scrim->setGeometry(0, 0, root->width(), root->height());
    scrim->show();
    scrim->raise();

    auto* dialog = new QWidget(root, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build_subtree(patch.node, patch.parent_path));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog->adjustSize();

    if (QWidget* window = root->window()) {
        const QRect area = window->geometry();
        dialog->move(area.x() + (area.width() - dialog->width()) / 2,
                     area.y() + (area.height() - dialog->height()) / 2);
    }
    dialog->show();
    modals[patch.path] = {dialog, scrim};
}

void DesktopView::remove_modal(const std::string& path)
{
    const auto it = modals.find(path);
    if (it == modals.end())
        return;
    auto [dialog, scrim] = it->second;
    if (scrim)
        scrim->deleteLater();
    if (dialog)
        dialog->deleteLater();
    modals.erase(it);
}

void DesktopView::release_floating(DNode& d)
{
    if (d.floating) {
        set_anchor_reserve(d.anchor_path, 0);
        lower_floated_count(*this, d.anchor_path);
        d.floating = false;
    }
    if (d.side_floated) {
        if (d.scrim)
            d.scrim->deleteLater();
        d.scrim = nullptr;
        d.scrim_effect = nullptr;
        lower_floated_count(*this, d.anchor_path);
        d.side_floated = false;
    }
}

void DesktopView::update_overlay(DNode& d, const std::string& path, const RenderNode& node)
{
    const ResolvedStyle& s = node.style;
    if (s.overlay == side_sheet) {
        if (d.side_floated) {
            d.side_width = s.max_width;
            if (s.translate_x != d.side_fraction)
                slide_side(path, d.side_fraction, s.translate_x);
            else
                place_side(d, d.side_fraction);
            return;
        }
        // A bar that becomes a side sheet leaves the bar state first.
        if (d.floating)
            unfloat_bar(*this, d, node);
        float_side(d, path, s.translate_x, s.max_width);
    } else if (is_bar_overlay(s.overlay)) {
        if (d.floating) {
            const bool fixed_sheet = d.is_sheet && !d.is_modal_sheet;
            if (!fixed_sheet && s.translate_y != d.bar_fraction)
                slide_bar(path, d.bar_fraction, s.translate_y);
            return;
        }
        if (d.side_floated)
            return;
        set_bar_flags(d, s.overlay);
        float_bar(d, path, s.translate_y);
    } else if (d.floating) {
        unfloat_bar(*this, d, node);
    }
}

}  // namespace Tavrin::detail
