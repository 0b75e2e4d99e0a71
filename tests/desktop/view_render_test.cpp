// The render cycle over a small definition fixture: first render, events to
// the model, deferred renders, window intents and window-state reports.
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "desktop/box_widgets_p.h"
#include "desktop/input_widgets_p.h"
#include "desktop/reconciler.h"
#include "desktop/reconciler_p.h"
#include "model/tapp.h"

using namespace Tavrin;
using namespace Tavrin::detail;

namespace {

const std::string fixture = std::string(TAVRIN_SOURCE_DIR) + "/tests/desktop/view_fixture";

// Counts the queued calls delivered to a widget: each deferred render is one.
class QueuedCallCounter : public QObject {
public:
    int calls = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt delivers a queued call as a MetaCall event to the receiving object, so the filter has
        // to sit on the object the render is queued for, here the root.
        if (event->type() == QEvent::MetaCall)
            ++calls;
        // Lets the event pass, so the counted render still takes place.
        return false;
    }
};

class ViewRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.init(fixture + "/themes", fixture + "/styles", "Dark", {}));
        app.root_layer = "App";
        // The first render happens inside this call, so the definitions must be loaded and the
        // root layer named before it.
        root = reconcile(app);
    }

    void TearDown() override
    {
        // The widgets go before the model, which as a member is destroyed only after TearDown.
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget* named(const char* name) { return root->findChild<QWidget*>(name); }

    // Returns null when no label shows the text, which the tests also use to prove that a text is
    // gone.
    QLabel* label_showing(const QString& text)
    {
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    }

    void press(QWidget* widget)
    {
        // A failed assertion here only leaves this helper; the calling test goes on.
        ASSERT_NE(widget, nullptr);
        const QPointF at(2, 2);
        QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Delivered directly, so the whole reaction to the press has run when this returns.
        QApplication::sendEvent(widget, &event);
    }

    TApp app;
    QWidget* root = nullptr;
};

}  // namespace

TEST_F(ViewRender, FirstRenderBuildsTheWholeTreeUnderTheRoot)
{
    EXPECT_NE(dynamic_cast<RootContainer*>(root), nullptr);
    EXPECT_EQ(root->parentWidget(), nullptr);
    ASSERT_NE(named("App"), nullptr);
    for (const char* name : {"Go", "Close", "Max", "Panel", "Field"})
        EXPECT_NE(named("App")->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_NE(label_showing("Hello"), nullptr);
    EXPECT_NE(label_showing("Inside"), nullptr);
    EXPECT_TRUE(app.previous_tree);
}

TEST_F(ViewRender, ClickReachesTheModelAndRendersAtOnce)
{
    int clicks = 0;
    app.click_handlers["App/Go"] = [&] {
        ++clicks;
        app.text_overrides["App/Title"] = "Clicked";
    };
    // No events are processed before the checks, so the new text can only come from a render made
    // during the press itself.
    press(named("Go"));
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(label_showing("Clicked"), nullptr);
    EXPECT_EQ(label_showing("Hello"), nullptr);
}

TEST_F(ViewRender, WindowIntentsNeverReachTheModel)
{
    int clicks = 0;
    // The handlers are there only to show that these presses are held back: the counter must still
    // be 0 at the end.
    app.click_handlers["App/Close"] = [&] { ++clicks; };
    app.click_handlers["App/Max"] = [&] { ++clicks; };
    root->show();

    press(named("Max"));
    // The window's change of state is reported through events, and only then does the model gain
    // or lose "Maximized".
    QApplication::processEvents();
    EXPECT_TRUE(root->isMaximized());
    EXPECT_TRUE(app.app_states.count("Maximized"));

    press(named("Max"));
    QApplication::processEvents();
    EXPECT_FALSE(root->isMaximized());
    EXPECT_FALSE(app.app_states.count("Maximized"));

    press(named("Close"));
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(clicks, 0);
}

TEST_F(ViewRender, RenderRequestsInOneLoopTurnYieldOneRender)
{
    QueuedCallCounter counter;
    root->installEventFilter(&counter);
    app.text_overrides["App/Title"] = "Later";
    auto* editor = dynamic_cast<EditorWidget*>(named("Field"));
    ASSERT_NE(editor, nullptr);

    // Two requests from the model and one edit between them, all before the event loop runs, must
    // share a single queued render.
    app.render_handler();
    editor->on_input("typed");
    app.render_handler();
    EXPECT_NE(label_showing("Hello"), nullptr);  // deferred

    QApplication::processEvents();
    EXPECT_EQ(counter.calls, 1);
    EXPECT_NE(label_showing("Later"), nullptr);
    EXPECT_EQ(app.editor_text("App/Field"), "typed");

    app.render_handler();
    QApplication::processEvents();
    EXPECT_EQ(counter.calls, 2);  // a later turn renders again
    root->removeEventFilter(&counter);
}

TEST_F(ViewRender, HiddenNodeLeavesAndReturnsToItsPlace)
{
    QWidget* app_box = named("App");
    app.hidden_paths.insert("App/Go");
    app.render_handler();
    QApplication::processEvents();
    // Removed widgets are deleted later, and processEvents does not run such deletions, so Go
    // could still be found without this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(named("Go"), nullptr);

    app.hidden_paths.clear();
    app.render_handler();
    QApplication::processEvents();
    QWidget* go = named("Go");
    ASSERT_NE(go, nullptr);
    const QLayout* layout = app_box->layout();
    // Go has to return between the title and Close, not at the end of the layout. Reading app_box
    // again works because the box itself is kept through both renders.
    EXPECT_EQ(layout->indexOf(go), layout->indexOf(named("Close")) - 1);
    EXPECT_EQ(layout->indexOf(go), layout->indexOf(label_showing("Hello")) + 1);
}

TEST_F(ViewRender, PathStateFadesTheSubtree)
{
    auto* panel = dynamic_cast<VBoxWidget*>(named("Panel"));
    ASSERT_NE(panel, nullptr);
    app.path_states["App/Panel"] = {"Faded"};
    app.render_handler();
    QApplication::processEvents();
    // Read through the pointer taken before the render, so the panel must have been updated in
    // place. The label sets nothing itself and takes the 0.5 from the panel.
    EXPECT_EQ(panel->opacity, 0.5);
    auto* inside = dynamic_cast<WrapLabel*>(label_showing("Inside"));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->opacity, 0.5);
}

TEST_F(ViewRender, NarrowResizeReachesTheModel)
{
    root->show();
    root->resize(500, 300);
    QApplication::processEvents();
    EXPECT_TRUE(app.app_states.count("Narrow"));
    // Widening has to take the state away again. The two widths lie on either side of the limit,
    // so its exact value is not tested.
    root->resize(1200, 300);
    QApplication::processEvents();
    EXPECT_FALSE(app.app_states.count("Narrow"));
}
