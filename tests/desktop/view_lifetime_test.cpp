// The view dies with the root widget `reconcile` returns; handlers that fire
// while the root's children are torn down must not reach it.
#include <fstream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "desktop/reconciler.h"
#include "model/tapp.h"

using namespace Tavrin;

namespace {

const std::string themes = std::string(TAVRIN_SOURCE_DIR) + "/tests/desktop/view_fixture/themes";

void write(const QString& path, const char* text)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // app.init reads the directory.
    std::ofstream(path.toStdString()) << text;
}

TEST(ViewLifetime, DeletingTheRootWithScrollHostsAndVideosIsClean)
{
    QTemporaryDir styles;
    ASSERT_TRUE(styles.isValid());
    ASSERT_TRUE(QDir(styles.path()).mkpath("mounts"));
    ASSERT_TRUE(QDir(styles.path()).mkpath("widgets"));
    write(styles.filePath("widgets/kinds.wdr"), "Box\nText\nVideo\nEditor\n");
    write(styles.filePath("mounts/theme.wdr"), "Theme:\n    Foreground: \"#e3e3e3\"\n");
    write(styles.filePath("mounts/app.wdr"),
          "App:\n"
          "    Layout.Scroll: \"Vertical\"\n"
          "    Pane << Tavrin/Box:\n"
          "        Layout.Scroll: \"Both\"\n"
          "        Label << Tavrin/Text:\n"
          "            Text: \"Inside\"\n"
          "        Clip << Tavrin/Video:\n"
          "            Size.Width: 40\n"
          "            Size.Height: 20\n"
          "        Notes << Tavrin/Editor:\n"
          "            Multiline: true\n"
          "            Text: \"some text\"\n");

    TApp app;
    ASSERT_TRUE(app.init(themes, styles.path().toStdString(), "Dark", {}));
    app.root_layer = "App";
    QWidget* root = reconcile(app);
    ASSERT_NE(root, nullptr);
    // At least two scroll bars must exist, or the deletion below would not exercise the teardown
    // of scroll hosts at all.
    ASSERT_GE(root->findChildren<QScrollBar*>().size(), 2);
    root->resize(300, 200);
    root->show();
    // Processing events lets the shown window lay out and paint, so the teardown starts from a
    // live view rather than a freshly built one.
    QApplication::processEvents();

    // The app outlives its window, and with it the render handler, which can still be called once
    // the view is gone.
    delete root;
    // Late requests and deferred deletes after the root is gone are dropped.
    ASSERT_TRUE(app.render_handler);
    app.render_handler();
    // A null receiver covers the pending deletes of all objects in this thread. They are run here
    // explicitly because processEvents alone may leave them waiting for an event loop to regain
    // control.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

}  // namespace
