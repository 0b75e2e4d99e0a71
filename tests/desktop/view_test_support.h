/*
 * Turns trees and patches given as plain values into what a DesktopView takes, and reads back what
 * the view made of them. The node builders leave paths empty; inserted and replaced run the tree
 * through under to fill them, while updated and removed are given a finished path. ViewTest owns
 * the view for one test: apply hands it the patches, and the accessors then look into its nodes,
 * outer_paths and child layouts.
 */
#pragma once

// Render trees and patches written by hand, and a view over a bare TApp.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>

#include <gtest/gtest.h>

#include "desktop/box_widgets_p.h"
#include "desktop/reconciler_p.h"
#include "model/tapp.h"

namespace view_test {

using namespace Tavrin;
using namespace Tavrin::detail;

inline ResolvedStyle style(const std::function<void(ResolvedStyle&)>& set)
{
    ResolvedStyle s;
    set(s);
    return s;
}

inline RenderNode node(NodeKind kind, std::string name, std::vector<RenderNode> children = {}, ResolvedStyle s = {},
                       std::string text = "")
{
    RenderNode n;
    n.kind = kind;
    n.name = std::move(name);
    n.style = std::move(s);
    n.text = std::move(text);
    n.children = std::move(children);
    return n;
}

inline RenderNode box(std::string name, std::vector<RenderNode> children = {}, ResolvedStyle s = {})
{
    return node(NodeKind::Box, std::move(name), std::move(children), std::move(s));
}

inline RenderNode text(std::string name, std::string shown, ResolvedStyle s = {})
{
    return node(NodeKind::Text, std::move(name), {}, std::move(s), std::move(shown));
}

// Paths as the model builds them: parent path, "/", name (names may hold "/" themselves).
inline RenderNode under(RenderNode n, const std::string& parent = "")
{
    // The node's own path comes first because its children build on it: box a holding box b under
    // "root" gives "root/a" and "root/a/b".
    n.path = parent.empty() ? n.name : parent + "/" + n.name;
    for (RenderNode& child : n.children)
        child = under(std::move(child), n.path);
    return n;
}

inline Patch inserted(RenderNode n, const std::string& parent = "", int index = 0)
{
    // The paths must be filled in before the patch reads n.path.
    n = under(std::move(n), parent);
    return Patch{PatchOp::Insert, n.path, parent, index, n};
}

inline Patch replaced(RenderNode n, const std::string& parent)
{
    n = under(std::move(n), parent);
    return Patch{PatchOp::Replace, n.path, parent, 0, n};
}

inline Patch updated(const std::string& path, RenderNode n)
{
    n.path = path;
    // An update patch carries the node's own values alone, so the children are dropped.
    n.children.clear();
    return Patch{PatchOp::Update, path, {}, 0, n};
}

inline Patch removed(const std::string& path) { return Patch{PatchOp::Remove, path, {}, 0, {}}; }

// Without a running event loop nothing carries out deleteLater, so the posted deletions are
// delivered here by hand.
inline void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { view = new DesktopView(app); }

    void TearDown() override
    {
        // The root is reached through the view, so it goes first; deletions still posted after
        // both run before the next test.
        delete view->root;
        delete view;
        flush_deletes();
    }

    void apply(const std::vector<Patch>& patches) { view->apply_patches(patches); }

    DNode& at(const std::string& path)
    {
        auto found = view->nodes.find(path);
        if (found == view->nodes.end()) {
            ADD_FAILURE() << "no node " << path;
            // The caller needs a reference even after a failure; this one object is shared by all
            // failed lookups.
            static DNode none;
            return none;
        }
        return found->second;
    }

    // The child layout's widgets in order: node paths, "caption" for a button's caption.
    std::vector<std::string> layout_children(const std::string& path)
    {
        std::vector<std::string> out;
        const DNode& d = at(path);
        if (!d.child_layout)
            return out;
        for (int i = 0; i < d.child_layout->count(); ++i) {
            QWidget* held = d.child_layout->itemAt(i)->widget();
            // Stretches and spacers hold no widget and are skipped, so positions in the result are
            // not layout indexes.
            if (!held)
                continue;
            if (held == d.label) {
                out.push_back("caption");
                continue;
            }
            auto found = view->outer_paths.find(held);
            out.push_back(found == view->outer_paths.end() ? "?" : found->second);
        }
        return out;
    }

    // (leading, trailing) stretch factors of a box's child layout.
    std::pair<int, int> end_stretches(const std::string& path)
    {
        const DNode& d = at(path);
        // The box must have a child layout; with a single item both numbers come from it.
        return {d.child_layout->stretch(0), d.child_layout->stretch(d.child_layout->count() - 1)};
    }

    int item_of(const std::string& path)
    {
        const DNode& d = at(path);
        const DNode& parent = at(d.parent_path);
        // Counts spacers as well, unlike layout_children, and is -1 when the layout does not hold
        // the widget.
        return parent.child_layout->indexOf(d.outer);
    }

    TApp app;
    DesktopView* view = nullptr;
};

}  // namespace view_test
