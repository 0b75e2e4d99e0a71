// Floating panels over a small definition fixture: placement by slide
// fraction, anchor reserve, slides, un-floating, the side-sheet scrim and
// modal dialogs, all driven through reconcile and the model's renders.
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "desktop/box_widgets_p.h"
#include "desktop/reconciler.h"
#include "model/tapp.h"

using namespace Tavrin;
using Tavrin::detail::VBoxWidget;

namespace {

const std::string fixture = std::string(TAVRIN_SOURCE_DIR) + "/tests/desktop/float_fixture";
constexpr int slide_wait_ms = 400;  // slides take 200 ms

// Four rounds, because handling one event can post others, such as a layout request after a show.
// It doesn't wait for time to pass, so a slide begun by a render is still near its start when this
// returns.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

// Runs a real event loop so that timers and animations advance, then settles whatever the last
// animation step posted.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    settle();
}

// Qt holds back deleteLater() objects while no event loop is running, so the plain calls in
// settle() leave them alive. Asking for the DeferredDelete type by name destroys them now; tests
// that expect a QPointer to become null need this first.
void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The side-sheet scrim: the anchor's unnamed box child painted black at half alpha.
VBoxWidget* scrim_of(QWidget* anchor)
{
    if (!anchor)
        return nullptr;
    // Direct children only, so the scrim of a nested anchor is not taken for this one. A named box
    // with the same fill is passed over as well.
    for (auto* child : anchor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* box = dynamic_cast<VBoxWidget*>(child); box && box->objectName().isEmpty() &&
                                                           box->style.fill == "#80000000")
            return box;
    return nullptr;
}

// Returns -1 when the widget is null or has no opacity effect. Real opacities lie between 0 and 1,
// so a test can expect -1 to mean that no effect is installed.
double effect_opacity(QWidget* widget)
{
    auto* effect = widget ? dynamic_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : -1;
}

// Returns -1 without an anchor or a layout, which no expected margin equals. A margin of 0
// therefore shows that the layout exists and reserves nothing.
int bottom_margin(QWidget* anchor)
{
    return anchor && anchor->layout() ? anchor->layout()->contentsMargins().bottom() : -1;
}

// Sends the press to the deepest visible child at the point, as the window system would, with the
// position translated to that child's coordinates. This shows which widget lies on top there. A
// failed ASSERT leaves only this helper, and the calling test runs on.
void press(QWidget* anchor, QPoint at)
{
    QWidget* target = anchor->childAt(at);
    ASSERT_NE(target, nullptr);
    const QPointF local = target->mapFrom(anchor, at);
    QMouseEvent event(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

class FloatPanels : public ::testing::Test {
protected:
    // States passed here hold for the first reconcile, so panels are placed at once and no slide
    // has to be awaited. Anything else the first build must see, such as hidden_paths, has to be
    // set on app before this call. The default geometry gives the 1200 by 900 root that the
    // RootNodeAsAnchor case counts on.
    void start(const std::string& layer, const std::set<std::string>& states = {},
               QRect geometry = QRect(0, 0, 1200, 900))
    {
        ASSERT_TRUE(app.init(fixture + "/themes", fixture + "/styles", "Dark (T)"));
        app.root_layer = layer;
        app.app_states.insert(states.begin(), states.end());
        // The slashes in this key show up as %2F in the row's widget name, which the
        // RowWithSlashInItsName case looks up.
        app.lists["items"] = {ListEntry{"dir:/home/a", {}}};
        root.reset(reconcile(app));
        root->setGeometry(geometry);
        root->show();
        settle();
    }

    // Runs the model's own render callback, the path a running application takes, so the existing
    // widget tree is updated and not rebuilt by another reconcile.
    void render()
    {
        app.render_handler();
        settle();
    }

    // Changes one state and renders, but doesn't wait for a slide. A test that checks a final
    // position calls wait_ms afterwards; one that checks the moment after the update does not.
    void set_state(const std::string& state, bool on)
    {
        if (on)
            app.app_states.insert(state);
        else
            app.app_states.erase(state);
        render();
    }

    // A widget found by a chain of node names, each below the one before.
    QWidget* named(std::initializer_list<const char*> chain) const
    {
        QWidget* at = root.get();
        for (const char* name : chain) {
            if (!at)
                return nullptr;
            at = at->findChild<QWidget*>(QString::fromUtf8(name));
        }
        return at;
    }

    TApp app;
    std::unique_ptr<QWidget> root;  // destroyed before the model
};

// One row of the placement table. Geometry is in the anchor's coordinates and is compared only for
// visible panels, so hidden rows leave it empty. A negative scrim_opacity demands that the anchor
// has no scrim at all, which also leaves scrim_geometry unused.
struct Placement {
    const char* name;
    const char* layer;
    std::set<std::string> states;
    std::vector<const char*> anchor;
    const char* panel;
    QRect geometry;
    bool visible;
    int reserve_margin;    // anchor's bottom margin; -1 when not checked
    double scrim_opacity;  // -1 for panels without a scrim
    QRect scrim_geometry;
};

// WithParamInterface is used because TestWithParam derives from Test itself, and together with
// FloatPanels that would give the class two Test bases.
class FloatPlacement : public FloatPanels, public ::testing::WithParamInterface<Placement> {};

TEST_P(FloatPlacement, PanelSitsAtItsFraction)
{
    const Placement& c = GetParam();
    start(c.layer, c.states);
    QWidget* anchor = root.get();
    // Same walk as named(), written out because the chain is a vector here and named() takes an
    // initializer list.
    for (const char* name : c.anchor)
        anchor = anchor ? anchor->findChild<QWidget*>(QString::fromUtf8(name)) : nullptr;
    ASSERT_NE(anchor, nullptr);
    QWidget* panel = anchor->findChild<QWidget*>(QString::fromUtf8(c.panel));
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(panel->parentWidget(), anchor);  // over the anchor, out of its layout
    EXPECT_EQ(anchor->layout()->indexOf(panel), -1);
    EXPECT_EQ(panel->isVisible(), c.visible);
    if (c.visible) {
        EXPECT_EQ(panel->geometry(), c.geometry);
    }
    // Zero is checked too: it is the expected value for sheets that must reserve nothing.
    if (c.reserve_margin >= 0) {
        EXPECT_EQ(bottom_margin(anchor), c.reserve_margin);
    }

    VBoxWidget* scrim = scrim_of(anchor);
    if (c.scrim_opacity < 0) {
        EXPECT_EQ(scrim, nullptr);
        return;
    }
    // From here on the row is a side sheet. Even a hidden one must still own a scrim, at opacity
    // 0, not visible, and covering the anchor's inner area.
    ASSERT_NE(scrim, nullptr);
    EXPECT_DOUBLE_EQ(effect_opacity(scrim), c.scrim_opacity);
    EXPECT_EQ(scrim->isVisible(), c.visible);
    EXPECT_EQ(scrim->geometry(), c.scrim_geometry);
    EXPECT_DOUBLE_EQ(effect_opacity(panel), -1);  // the sheet itself keeps full opacity
}

// The numbers follow from the anchor's size, its border and the slide fraction. A 60 high bar in a
// 500 by 400 anchor with a 1 pixel border rests at y = 400 - 1 - 60 = 339 and reserves 60 + 1 =
// 61. Half slid out it sits 30 lower, at 369, and reserves 30 + 1 = 31. A 320 wide drawer in a
// 1000 wide anchor starts at x = 680, and at half at 680 + 160 = 840 with the scrim at 0.5.
const Placement placements[] = {
    {"PinnedShown", "Pinned", {}, {"Anchor"}, "Bar", {1, 339, 498, 60}, true, 61, -1, {}},
    {"PinnedHalf", "Pinned", {"Half"}, {"Anchor"}, "Bar", {1, 369, 498, 60}, true, 31, -1, {}},
    {"PinnedHidden", "Pinned", {"Gone"}, {"Anchor"}, "Bar", {}, false, 1, -1, {}},
    {"PinnedWithItsOwnHeight", "FixedBar", {}, {"Anchor"}, "Bar", {1, 339, 498, 60}, true, 61, -1, {}},
    {"PinnedFarBeyondHidden", "Pinned", {"Huge"}, {"Anchor"}, "Bar", {}, false, 1, -1, {}},
    {"BottomSheetReservesNothing", "Sheets", {}, {"Plain"}, "Sheet", {0, 250, 400, 50}, true, 0, -1, {}},
    {"BottomSheetHalf", "Sheets", {"Moved"}, {"Plain"}, "Sheet", {0, 275, 400, 50}, true, 0, -1, {}},
    {"ModalSheetReservesNothing", "Sheets", {}, {"Modal"}, "Sheet", {0, 250, 400, 50}, true, 0, -1, {}},
    {"SideSheetShown", "Side", {}, {"Wide"}, "Drawer", {680, 0, 320, 300}, true, -1, 1, {0, 0, 1000, 300}},
    {"SideSheetHalf", "Side", {"Half"}, {"Wide"}, "Drawer", {840, 0, 320, 300}, true, -1, 0.5, {0, 0, 1000, 300}},
    {"SideSheetHidden", "Side", {"Closed"}, {"Wide"}, "Drawer", {}, false, -1, 0, {0, 0, 1000, 300}},
    {"SideSheetFillsNarrowAnchor", "Side", {}, {"Slim"}, "Drawer", {0, 0, 300, 200}, true, -1, 1, {0, 0, 300, 200}},
    {"SideSheetWithItsOwnWidth", "Side", {}, {"Sized"}, "Drawer", {350, 0, 250, 200}, true, -1, 1, {0, 0, 600, 200}},
    {"SideSheetInsideBorder", "Side", {}, {"Framed"}, "Drawer", {278, 2, 320, 196}, true, -1, 1, {2, 2, 596, 196}},
    {"RowWithSlashInItsName", "Rows", {}, {"List"}, "dir:%2Fhome%2Fa", {0, 260, 400, 40}, true, 40, -1, {}},
    {"RootNodeAsAnchor", "Stretchy", {}, {"Stretchy"}, "Bar", {0, 860, 1200, 40}, true, 40, -1, {}},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FloatPlacement, ::testing::ValuesIn(placements),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one bar through half, hidden and back. The reserve has to end at the part still showing
// plus the border: 30 + 1, then 0 + 1, then 60 + 1.
TEST_F(FloatPanels, PinnedBarSlidesAndReservesItsShownPart)
{
    start("Pinned");
    QWidget* anchor = named({"Anchor"});
    QWidget* bar = named({"Anchor", "Bar"});
    ASSERT_NE(bar, nullptr);

    set_state("Half", true);
    EXPECT_EQ(bar->y(), 339);  // the slide moves it, not the update
    wait_ms(slide_wait_ms);
    EXPECT_EQ(bar->geometry(), QRect(1, 369, 498, 60));
    EXPECT_EQ(bottom_margin(anchor), 31);
    EXPECT_DOUBLE_EQ(effect_opacity(bar), 0.5);

    // No wait between these two renders, so the second target arrives while the slide back may
    // still be running. The bar must end at the latest target.
    set_state("Half", false);
    set_state("Gone", true);
    wait_ms(slide_wait_ms);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bottom_margin(anchor), 1);

    set_state("Gone", false);
    EXPECT_TRUE(bar->isVisible());  // shown while it slides in
    wait_ms(slide_wait_ms);
    EXPECT_EQ(bar->geometry(), QRect(1, 339, 498, 60));
    EXPECT_EQ(bottom_margin(anchor), 61);
}

// Both sheets get the same state change, but only the modal one moves, from 250 to 250 + 25 = 275.
// The plain sheet takes its fraction when it floats, which is why the BottomSheetHalf case,
// starting with the state already set, does find it at 275.
TEST_F(FloatPanels, BottomSheetStaysWhereItFloatedWhileModalSheetSlides)
{
    start("Sheets");
    QWidget* sheet = named({"Plain", "Sheet"});
    QWidget* modal_sheet = named({"Modal", "Sheet"});
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(modal_sheet, nullptr);

    set_state("Moved", true);
    wait_ms(slide_wait_ms);
    EXPECT_EQ(sheet->geometry(), QRect(0, 250, 400, 50));
    EXPECT_EQ(modal_sheet->geometry(), QRect(0, 275, 400, 50));
    EXPECT_EQ(bottom_margin(named({"Plain"})), 0);
    EXPECT_EQ(bottom_margin(named({"Modal"})), 0);
}

// Docking and floating again must keep the same widget, since the bar pointer taken at the start
// is used throughout. Neither change is awaited: the layout position, geometry and margin must be
// right straight after the render.
TEST_F(FloatPanels, BarLeavingItsOverlayReturnsAsFirstChild)
{
    start("Pinned");
    QWidget* anchor = named({"Anchor"});
    QWidget* bar = named({"Anchor", "Bar"});
    ASSERT_NE(bar, nullptr);

    set_state("Docked", true);
    EXPECT_EQ(anchor->layout()->indexOf(bar), 1);  // right after the leading stretch
    EXPECT_EQ(anchor->layout()->indexOf(named({"Anchor", "Content"})), 2);
    EXPECT_TRUE(bar->isVisible());
    // An opacity effect left over from floating would go on fading the docked bar.
    EXPECT_EQ(bar->graphicsEffect(), nullptr);
    EXPECT_EQ(bottom_margin(anchor), 1);

    set_state("Docked", false);  // and floats again
    EXPECT_EQ(anchor->layout()->indexOf(bar), -1);
    EXPECT_EQ(bar->geometry(), QRect(1, 339, 498, 60));
    EXPECT_EQ(bottom_margin(anchor), 61);
}

// When a bar becomes a side sheet, its reserve and its opacity effect must go. It then fills the
// area inside the 1 pixel border, 498 by 398 in a 500 by 400 anchor, and the margin falls back
// from 61 to 1.
TEST_F(FloatPanels, FloatedBarTurningSideSheetLeavesTheBarState)
{
    start("Pinned");
    QWidget* anchor = named({"Anchor"});
    QWidget* bar = named({"Anchor", "Bar"});
    ASSERT_NE(bar, nullptr);

    set_state("Drawer", true);
    EXPECT_EQ(bar->geometry(), QRect(1, 1, 498, 398));  // no width set: fills the anchor
    EXPECT_EQ(bottom_margin(anchor), 1);
    EXPECT_NE(scrim_of(anchor), nullptr);
    EXPECT_EQ(bar->graphicsEffect(), nullptr);

    set_state("Drawer", false);  // a side sheet stays one
    EXPECT_EQ(bar->geometry(), QRect(1, 1, 498, 398));
    EXPECT_EQ(bottom_margin(anchor), 1);
}

TEST_F(FloatPanels, SideSheetIgnoresBottomPanelOverlays)
{
    start("Side");
    QWidget* drawer = named({"Wide", "Drawer"});
    ASSERT_NE(drawer, nullptr);
    // A bottom panel overlay would move the drawer, give it an opacity effect or raise the
    // anchor's bottom margin, so the three checks cover each trace it could leave.
    set_state("Pinned", true);
    EXPECT_EQ(drawer->geometry(), QRect(680, 0, 320, 300));
    EXPECT_EQ(drawer->graphicsEffect(), nullptr);
    EXPECT_EQ(bottom_margin(named({"Wide"})), 0);
}

TEST_F(FloatPanels, ScrimClickReachesTheModelAsClickOnTheSheet)
{
    start("Side");
    std::vector<std::string> clicks;
    // The click is reported under the sheet's path, not the scrim's. The handler only changes a
    // state and this test never renders after the press, so the slide seen below proves that the
    // click itself led to a render.
    app.click_handlers["Side/Wide/Drawer"] = [&] {
        clicks.push_back("Side/Wide/Drawer");
        app.app_states.insert("Closed");
    };
    QWidget* anchor = named({"Wide"});
    QWidget* drawer = named({"Wide", "Drawer"});
    VBoxWidget* scrim = scrim_of(anchor);
    ASSERT_NE(scrim, nullptr);

    press(anchor, {800, 100});  // on the sheet, not the scrim
    EXPECT_TRUE(clicks.empty());
    // The scrim lies over the anchor's own content.
    EXPECT_EQ(anchor->childAt(QPoint(500, 10)), scrim);

    // x = 100 is left of the drawer's edge at 680, so this press lands on the scrim.
    press(anchor, {100, 100});
    EXPECT_EQ(clicks, std::vector<std::string>{"Side/Wide/Drawer"});
    EXPECT_TRUE(scrim->isVisible());  // the render started a slide
    wait_ms(slide_wait_ms);
    EXPECT_FALSE(drawer->isVisible());
    EXPECT_FALSE(scrim->isVisible());
    EXPECT_DOUBLE_EQ(effect_opacity(scrim), 0);
}

TEST_F(FloatPanels, ScrimCoversChildrenInsertedAfterTheSheetFloated)
{
    // Hiding the node before start() keeps it out of the first build. The later render then
    // inserts it into an anchor that already has its scrim, where a newly added child would
    // normally stack on top.
    app.hidden_paths.insert("Side/Wide/Late");
    start("Side");
    app.hidden_paths.clear();
    render();
    QWidget* anchor = named({"Wide"});
    QWidget* late = named({"Wide", "Late"});
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(late->isVisible());
    const QPoint centre = late->geometry().center();
    // Guards the check below: under the sheet, childAt would find the sheet and say nothing about
    // the scrim.
    ASSERT_LT(centre.x(), 680);  // left of the sheet
    EXPECT_EQ(anchor->childAt(centre), scrim_of(anchor));
}

// The scrim is a sibling of the sheet, so deleting the sheet does not delete it through Qt's
// parent ownership. The QPointer turns null only once the scrim is really destroyed.
TEST_F(FloatPanels, RemovingAShownSideSheetDeletesItsScrim)
{
    start("Side");
    QPointer<VBoxWidget> scrim = scrim_of(named({"Wide"}));
    ASSERT_FALSE(scrim.isNull());
    app.hidden_paths.insert("Side/Wide/Drawer");
    render();
    flush_deletes();
    EXPECT_TRUE(scrim.isNull());
    EXPECT_EQ(named({"Wide", "Drawer"}), nullptr);
    EXPECT_NE(scrim_of(named({"Slim"})), nullptr);  // other sheets keep theirs
}

// Only the window size changes and no render follows, so the bar must be placed again by the
// resize itself: y = 600 - 40 = 560 over the full 800 width.
TEST_F(FloatPanels, RootResizeReplacesBarOverTheRootNode)
{
    start("Stretchy");
    root->resize(800, 600);
    settle();
    EXPECT_EQ(named({"Stretchy", "Bar"})->geometry(), QRect(0, 560, 800, 40));
}

// Finds the dialog's dimming layer among the root's direct children by its exact style sheet text.
// It is a different widget from the one scrim_of() finds, which is recognised by its box fill.
QWidget* modal_scrim(QWidget* root)
{
    for (auto* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->styleSheet() == "background-color: rgba(0, 0, 0, 0.5);")
            return child;
    return nullptr;
}

TEST_F(FloatPanels, ModalDialogCentresOverTheWindowAboveADimmedRoot)
{
    // Starts without the dialog, so that the first check proves no dimming layer exists until one
    // is shown.
    app.hidden_paths.insert("Dialogs/Dialog");
    start("Dialogs", {}, QRect(100, 100, 1000, 700));
    EXPECT_EQ(modal_scrim(root.get()), nullptr);

    app.hidden_paths.clear();
    render();
    // The lookup starts at the root and still succeeds, so the dialog remains in the root's object
    // tree although it is a window of its own.
    QWidget* box = named({"Dialog"});
    ASSERT_NE(box, nullptr);
    QPointer<QWidget> dialog = box->window();
    QPointer<QWidget> scrim = modal_scrim(root.get());
    ASSERT_NE(dialog.data(), root.get());
    ASSERT_FALSE(scrim.isNull());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // Screen coordinates. The root covers 1000 by 700 from (100, 100), so a 300 by 200 dialog is
    // centred at x = 100 + 350 and y = 100 + 250.
    EXPECT_EQ(dialog->geometry(), QRect(450, 350, 300, 200));
    EXPECT_TRUE(scrim->isVisible());
    EXPECT_EQ(scrim->geometry(), QRect(0, 0, 1000, 700));

    // Panels inside a dialog stay in its layout.
    QWidget* footer = named({"Dialog", "Footer"});
    ASSERT_NE(footer, nullptr);
    EXPECT_GE(box->layout()->indexOf(footer), 0);

    // The dimming layer follows the new root size, while the dialog keeps its place. Centring it
    // again would have put it at (350, 300).
    root->resize(800, 600);
    settle();
    EXPECT_EQ(scrim->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(dialog->pos(), QPoint(450, 350));

    app.hidden_paths.insert("Dialogs/Dialog");
    render();
    flush_deletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(scrim.isNull());
    EXPECT_EQ(named({"Dialog"}), nullptr);
}

}  // namespace
