// Renders asked for while a patch list is applied wait until it is done: a
// scroll bar clamped inside an update must not re-render under that update.
#include <fstream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "desktop/reconciler_p.h"
#include "model/tapp.h"

using namespace Tavrin;
using namespace Tavrin::detail;

namespace {

const std::string themes = std::string(TAVRIN_SOURCE_DIR) + "/tests/desktop/view_fixture/themes";

void write(const QString& path, const char* text)
{
    std::ofstream(path.toStdString()) << text;
}

// A pane shown only while the controls are hidden, scrolling a tall child; the
// state "Tall" makes the pane taller, which shrinks its scroll range at once.
class ViewReentry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(styles.isValid());
        ASSERT_TRUE(QDir(styles.path()).mkpath("mounts"));
        ASSERT_TRUE(QDir(styles.path()).mkpath("widgets"));
        write(styles.filePath("widgets/kinds.wdr"), "Box\nText\n");
        write(styles.filePath("mounts/theme.wdr"), "Theme:\n    Foreground: \"#e3e3e3\"\n");
        write(styles.filePath("mounts/app.wdr"),
              "App:\n"
              "    Layout.Direction: \"Column\"\n"
              "    Pane << Tavrin/Box:\n"
              "        Visible: 0 @ControlsHidden: 1\n"
              "        Size.Height: 100 @Tall: 400\n"
              "        Layout.Scroll: \"Vertical\"\n"
              "        Long << Tavrin/Box:\n"
              "            Size.Height: 2000\n"
              "    Footer << Tavrin/Text:\n"
              "        Text: \"Footer\"\n");
        ASSERT_TRUE(app.init(themes, styles.path().toStdString(), "Dark", {}));
        app.root_layer = "App";
        app.app_states.insert("ControlsHidden");
        app.set_viewport_width(300);  // Narrow: scrolling reaches the model
        view = new DesktopView(app);
        view->render_now();
        view->root->resize(300, 700);
        view->root->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        delete view->root;
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QScrollBar* pane_bar()
    {
        auto found = view->nodes.find("App/Pane");
        if (found == view->nodes.end())
            return nullptr;
        auto* area = found->second.widget->findChild<QScrollArea*>();
        return area ? area->verticalScrollBar() : nullptr;
    }

    QTemporaryDir styles;
    TApp app;
    DesktopView* view = nullptr;
};

}  // namespace

TEST_F(ViewReentry, ClampedScrollInsideAnUpdateRendersOnceTheListIsApplied)
{
    QScrollBar* bar = pane_bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GE(bar->maximum(), 1800);
    bar->setValue(1800);  // scrolling down: the controls are already hidden
    ASSERT_TRUE(app.app_states.count("ControlsHidden"));
    ASSERT_TRUE(view->nodes.count("App/Pane"));

    // The taller pane clamps the bar while its update runs; that shows the
    // controls again, and the render this asks for removes the pane.
    app.path_states["App/Pane"] = {"Tall"};
    view->render_now();

    EXPECT_FALSE(app.app_states.count("ControlsHidden"));
    EXPECT_FALSE(view->nodes.count("App/Pane"));
    EXPECT_FALSE(view->nodes.count("App/Pane/Long"));
    EXPECT_TRUE(view->nodes.count("App/Footer"));
    EXPECT_FALSE(view->applying);
    EXPECT_FALSE(view->render_after_apply);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->root->findChild<QWidget*>("Pane"), nullptr);
}
