// placeholder: the floating panels and overlays are written in this file by
// their owner, who replaces it whole. Until then panels stay in the layout and
// a modal node is built like any other node, hidden.

#include "desktop/box_widgets_p.h"
#include "desktop/icon_widget_p.h"
#include "desktop/input_widgets_p.h"
#include "desktop/media_widgets_p.h"
#include "desktop/reconciler_p.h"
#include "desktop/text_widgets_p.h"

namespace Tavrin::detail {

void DesktopView::float_pinned_in(const RenderNode&) {}
void DesktopView::float_bar(DNode&, const std::string&, double) {}
void DesktopView::float_side(DNode&, const std::string&, double, double) {}
void DesktopView::place_pinned(DNode&, double) {}
void DesktopView::place_side(DNode&, double) {}
void DesktopView::set_anchor_reserve(const std::string&, int) {}
void DesktopView::reposition_pinned() {}
void DesktopView::slide_bar(const std::string&, double, double) {}
void DesktopView::slide_side(const std::string&, double, double) {}

void DesktopView::insert_modal(const Patch& patch)
{
    QWidget* outer = build_subtree(patch.node, patch.parent_path);
    outer->setParent(root);
    outer->hide();
}

void DesktopView::remove_modal(const std::string& path) { modals.erase(path); }
void DesktopView::release_floating(DNode&) {}
void DesktopView::update_overlay(DNode&, const std::string&, const RenderNode&) {}

}  // namespace Tavrin::detail
