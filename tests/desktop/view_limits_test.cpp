// The view over model trees that outside input shapes: ids that hold "/" or repeat,
// and layer trees far deeper than a render tree may be.
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "desktop/reconciler.h"
#include "desktop/reconciler_p.h"
#include "model/tlimits.h"
#include "tests/model/dir_list_app.h"

using namespace Tavrin;
using namespace Tavrin::detail;
using Tavrin::testing::HandBuiltApp;
using Tavrin::testing::set;
using Wendra::WLayer;

namespace {

void press(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    const QPointF at(2, 2);
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct Window {
    explicit Window(TApp& app) : root(reconcile(app)) {}
    ~Window()
    {
        delete root;
        flush_deletes();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    QWidget* named(const char* name) const { return root->findChild<QWidget*>(name); }

    QWidget* root;
};

struct DirApp : Tavrin::testing::DirListApp {
    DirApp()
    {
        set(remove_button, "Size.Width", 20.0);
        set(remove_button, "Size.Height", 20.0);
        app.lists["dirs"] = {{"dir:/a", {}}, {"dir:/a/Remove", {}}, {"dir:/a", {}}, {"x", {}}};
        app.layer_engine.root()->resolve_bases();
    }
};

TEST(ViewLimits, RemoveButtonsOfEscapedRowsRemoveTheirOwnRow)
{
    DirApp f;
    Window window(f.app);
    for (const char* name : {"dir:%2Fa", "dir:%2Fa:sep", "dir:%2Fa%2FRemove", "dir:%2Fa%2FRemove:sep", "x"})
        EXPECT_NE(window.named(name), nullptr) << name;

    press(window.named("dir:%2Fa%2FRemove")->findChild<QWidget*>("Remove"));
    flush_deletes();
    EXPECT_EQ(f.calls, (std::vector<std::string>{"dirs,dir:/a/Remove,remove"}));
    EXPECT_EQ(window.named("dir:%2Fa%2FRemove"), nullptr);
    EXPECT_EQ(window.named("dir:%2Fa%2FRemove:sep"), nullptr);
    ASSERT_NE(window.named("dir:%2Fa"), nullptr);

    // The duplicate "dir:/a" never had a widget of its own: one click removes the row.
    press(window.named("dir:%2Fa")->findChild<QWidget*>("Remove"));
    flush_deletes();
    EXPECT_EQ(f.calls.back(), "dirs,dir:/a,remove");
    EXPECT_EQ(window.named("dir:%2Fa"), nullptr);
    EXPECT_EQ(window.named("dir:%2Fa:sep"), nullptr);
    EXPECT_NE(window.named("x"), nullptr);
}

// App/a/a/... six thousand levels deep: the window shows the first max_render_depth levels.
TEST(ViewLimits, DeepLayerTreeShowsTheRenderedLevels)
{
    HandBuiltApp h;
    WLayer* at = h.app_layer;
    for (int i = 0; i < 6000; ++i)
        at = h.add(at, "a");
    h.app.layer_engine.root()->resolve_bases();
    Window window(h.app);
    window.root->resize(400, 300);
    window.root->show();
    QApplication::processEvents();
    EXPECT_FALSE(window.root->grab().isNull());

    std::size_t levels = 0;
    for (QWidget* w = window.named("App"); w; w = w->findChild<QWidget*>("a", Qt::FindDirectChildrenOnly))
        ++levels;
    EXPECT_EQ(levels, max_render_depth);

    // A text change at the last level is one update, deep in the widget tree.
    std::string path = "App";
    for (std::size_t i = 1; i < max_render_depth; ++i)
        path += "/a";
    h.app.text_overrides[path] = "deep";
    h.app.render_handler();
    QApplication::processEvents();
    EXPECT_FALSE(window.root->grab().isNull());
}

} // namespace
