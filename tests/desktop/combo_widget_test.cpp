/*
 * Tests a combo box widget that wraps a QComboBox and paints its own chevron in a strip beside it.
 * The tests pass a style, an option list and a selected id through configure(), then read the
 * inner QComboBox, the margins or a painted image. The fixture holds the shown window, the widget
 * and two records: the ids passed to on_select, and a count of item model signals. Programmatic
 * changes must leave the first record empty, while key events and the activated signal fill it.
 * Parameterized suites derive from the same fixture, so each case starts with a fresh widget.
 */
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "desktop/input_widgets_p.h"
#include "editor_test_support.h"
#include "tests/support/param_name.h"

namespace Tavrin::detail {
namespace {

using Options = std::vector<ComboOption>;

const Options fruit = {{"a", "Apple"}, {"b", "Banana"}, {"c", "Cherry"}};

// Flattens the items to "id=label" strings, such as "a=Apple", so that one comparison covers ids,
// labels, order and count. The id is read from the item's user data.
std::vector<std::string> items(const QComboBox& combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo.count(); ++i)
        out.push_back(combo.itemData(i).toString().toStdString() + "=" + combo.itemText(i).toStdString());
    return out;
}

// Gives option lists the same "id=label" form, which makes them directly comparable with the items
// of a QComboBox.
std::vector<std::string> items(const Options& options)
{
    std::vector<std::string> out;
    for (const ComboOption& o : options)
        out.push_back(o.id + "=" + o.label);
    return out;
}

// A combo widget in a shown window, recording what it reports and how often its items change.
struct Combo : ::testing::Test {
    QWidget window;
    // Owned by the window through Qt parenting; the fixture does not delete it.
    ComboWidget* widget = nullptr;
    std::vector<std::string> selections;
    int item_changes = 0;

    // The callback is installed before any configure(), so a selection wrongly reported during
    // set-up would show in selections too.
    void SetUp() override
    {
        window.resize(400, 300);
        widget = new ComboWidget(&window);
        widget->setGeometry(10, 10, 200, 40);
        widget->on_select = [this](const std::string& id) { selections.push_back(id); };
        window.show();
        testing_support::spin_events(5);
    }

    // Call this after the first configure(), otherwise the initial filling is counted as well. The
    // connections belong to the model the combo box has at that moment.
    void count_item_changes()
    {
        QAbstractItemModel* model = widget->combo->model();
        const auto bump = [this] { ++item_changes; };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, bump);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, bump);
        QObject::connect(model, &QAbstractItemModel::modelReset, bump);
        QObject::connect(model, &QAbstractItemModel::dataChanged, bump);
    }
};

struct RebuildCase {
    const char* name;
    Options next;
    // True if configure() with these options must touch the item model.
    bool rebuilt;
};

class ComboRebuild : public Combo, public ::testing::WithParamInterface<RebuildCase> {};

// Configures twice with the same style and selected id, so the option list is the one thing that
// can cause model signals in the second call.
TEST_P(ComboRebuild, ItemsAreRebuiltOnlyWhenTheOptionsChange)
{
    widget->configure(ResolvedStyle{}, fruit, "b");
    count_item_changes();
    widget->configure(ResolvedStyle{}, GetParam().next, "b");
    // A rebuild may emit several signals, for instance one for clearing and more for inserting, so
    // the test asks whether there were any and not how many.
    EXPECT_EQ(item_changes > 0, GetParam().rebuilt);
    EXPECT_EQ(items(*widget->combo), items(GetParam().next));
    EXPECT_EQ(items(widget->options), items(GetParam().next));
    // Holds even where the selected "b" is no longer in the list, as in the Id and Empty cases.
    EXPECT_TRUE(selections.empty());
}

// Each changed case differs from the fruit list in one respect. "Id" turns "b" into "B" with the
// same label, so ids must be compared with regard to case; "Label" keeps the ids, so comparing ids
// alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    Options, ComboRebuild,
    ::testing::Values(RebuildCase{"Same", fruit, false},
                      RebuildCase{"Label", {{"a", "Apple"}, {"b", "Plantain"}, {"c", "Cherry"}}, true},
                      RebuildCase{"Order", {{"b", "Banana"}, {"a", "Apple"}, {"c", "Cherry"}}, true},
                      RebuildCase{"Id", {{"a", "Apple"}, {"B", "Banana"}, {"c", "Cherry"}}, true},
                      RebuildCase{"Longer", {{"a", "Apple"}, {"b", "Banana"}, {"c", "Cherry"}, {"d", "Date"}}, true},
                      RebuildCase{"Shorter", {{"a", "Apple"}, {"b", "Banana"}}, true},
                      RebuildCase{"Empty", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct SelectCase {
    const char* selected;
    int current;  // after starting on "b" (index 1)
};

class ComboSelect : public Combo, public ::testing::WithParamInterface<SelectCase> {};

// The options stay the same between the two calls, so this covers selection without a rebuild.
TEST_P(ComboSelect, ConfigureSelectsAKnownIdSilently)
{
    widget->configure(ResolvedStyle{}, fruit, "b");
    // Without this starting point, an expected index of 1 for unknown ids would not show that the
    // earlier selection was kept.
    ASSERT_EQ(widget->combo->currentIndex(), 1);
    widget->configure(ResolvedStyle{}, fruit, GetParam().selected);
    EXPECT_EQ(widget->combo->currentIndex(), GetParam().current);
    EXPECT_TRUE(selections.empty()) << "a programmatic selection is not reported";
}

// Ids are matched exactly: "C" does not find "c". An id that is not in the list, including the
// empty one, leaves index 1 in place and does not clear the selection.
INSTANTIATE_TEST_SUITE_P(Ids, ComboSelect,
                         ::testing::Values(SelectCase{"c", 2}, SelectCase{"a", 0}, SelectCase{"b", 1},
                                           SelectCase{"C", 1}, SelectCase{"unknown", 1}, SelectCase{"", 1}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.selected); });

// "c" moves from index 2 to index 1 in the new list. The index therefore has to be looked up after
// the rebuild; the old index 2 would lie outside a list of two items.
TEST_F(Combo, RebuildThenSelectsTheGivenOption)
{
    widget->configure(ResolvedStyle{}, fruit, "c");
    widget->configure(ResolvedStyle{}, {{"x", "X"}, {"c", "Cherry"}}, "c");
    EXPECT_EQ(widget->combo->currentIndex(), 1);
    EXPECT_TRUE(selections.empty());
}

TEST_F(Combo, UserChoiceReportsTheOptionId)
{
    widget->configure(ResolvedStyle{}, fruit, "b");
    // On a closed combo box, Down moves to the next item and emits activated as a user choice
    // does, here going from index 1 to 2.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(widget->combo, &down);
    EXPECT_EQ(widget->combo->currentIndex(), 2);
    EXPECT_EQ(selections, (std::vector<std::string>{"c"}));

    // The toolkit reports a choice of the current option too; it is passed on.
    emit widget->combo->activated(2);
    EXPECT_EQ(selections, (std::vector<std::string>{"c", "c"}));
    // Index -1 stands for no item, so there is no id to report and the record stays at two
    // entries.
    emit widget->combo->activated(-1);
    EXPECT_EQ(selections.size(), 2u);
}

// With on_select cleared, a user choice still moves the selection from 0 to 1, and the widget must
// not try to call the empty callback.
TEST_F(Combo, UserChoiceWithoutCallbackOnlyChangesTheWidget)
{
    widget->on_select = nullptr;
    widget->configure(ResolvedStyle{}, fruit, "a");
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(widget->combo, &down);
    EXPECT_EQ(widget->combo->currentIndex(), 1);
}

struct SheetCase {
    const char* name;
    const char* text_color;
    const char* fill;
    bool fill_is_gradient;
    const char* border_fill;
    bool border_is_gradient;
    const char* sheet;
};

class ComboSheet : public Combo, public ::testing::WithParamInterface<SheetCase> {};

// The sheet is compared as a whole string, so the order and spacing of the declarations count as
// well as their values.
TEST_P(ComboSheet, InnerComboStyleSheet)
{
    const SheetCase& c = GetParam();
    ResolvedStyle style;
    style.text_color = c.text_color;
    style.fill = c.fill;
    style.fill_is_gradient = c.fill_is_gradient;
    style.border_fill = c.border_fill;
    style.border_is_gradient = c.border_is_gradient;
    widget->configure(style, fruit, "a");
    EXPECT_EQ(widget->combo->styleSheet().toStdString(), c.sheet);
}

// Leaves the QComboBox rule open, so that a case can add a text colour before COMBO_DROP closes it
// with its leading brace.
#define COMBO_BASE "QComboBox { background: transparent; border: none;"
#define COMBO_DROP " } QComboBox::drop-down { border: none; width: 0px; }"

// A rule for the popup list appears when the fill is a plain, visible colour. An empty fill, a
// gradient, or "#00202020", whose leading alpha byte is 00, leaves it out. The list border takes
// the text colour when the border fill is empty or a gradient, and without a text colour the color
// declaration is dropped from both rules.
INSTANTIATE_TEST_SUITE_P(
    Styles, ComboSheet,
    ::testing::Values(
        SheetCase{"Plain", "", "", false, "", false, COMBO_BASE COMBO_DROP},
        SheetCase{"Coloured", "#ffffff", "", false, "", false, COMBO_BASE " color: #ffffff;" COMBO_DROP},
        SheetCase{"ListBackground", "#ffffff", "#202020", false, "#404040", false,
                  COMBO_BASE " color: #ffffff;" COMBO_DROP
                             " QComboBox QAbstractItemView { background: #202020; border: 1px solid #404040; color: "
                             "#ffffff; }"},
        SheetCase{"GradientBorderUsesTextColour", "#ffffff", "#202020", false, "0:#000000,1:#ffffff", true,
                  COMBO_BASE " color: #ffffff;" COMBO_DROP
                             " QComboBox QAbstractItemView { background: #202020; border: 1px solid #ffffff; color: "
                             "#ffffff; }"},
        SheetCase{"EmptyBorderUsesTextColour", "#eeeeee", "#202020", false, "", false,
                  COMBO_BASE " color: #eeeeee;" COMBO_DROP
                             " QComboBox QAbstractItemView { background: #202020; border: 1px solid #eeeeee; color: "
                             "#eeeeee; }"},
        SheetCase{"NoTextColour", "", "#202020", false, "#404040", false,
                  COMBO_BASE COMBO_DROP " QComboBox QAbstractItemView { background: #202020; border: 1px solid #404040; }"},
        SheetCase{"GradientFillGivesNoList", "#ffffff", "0:#000000,1:#ffffff", true, "#404040", false,
                  COMBO_BASE " color: #ffffff;" COMBO_DROP},
        SheetCase{"TransparentFillGivesNoList", "", "#00202020", false, "#404040", false, COMBO_BASE COMBO_DROP}),
    [](const auto& info) { return std::string(info.param.name); });

struct StripCase {
    double font_size;
    int strip;
    double pen;
};

class ComboStrip : public Combo, public ::testing::WithParamInterface<StripCase> {};

// Each margin is padding plus border: 4+1, 2+1, 6+1 and 2+1. At font size 14 the strip takes 17
// pixels, which leaves the inner combo box 200-5-7-17 = 171 pixels wide and 34 high.
TEST_P(ComboStrip, ChevronStripAndPenFollowTheFontSize)
{
    ResolvedStyle style;
    style.font_size = GetParam().font_size;
    style.padding_l = 4;
    style.padding_t = 2;
    style.padding_r = 6;
    style.padding_b = 2;
    style.border_thickness = 1;
    widget->configure(style, fruit, "a");
    EXPECT_EQ(widget->margins, QMargins(5, 3, 7, 3));
    EXPECT_EQ(widget->chevron_width(), GetParam().strip);
    EXPECT_NEAR(widget->chevron_pen_width(), GetParam().pen, 0.005);
    EXPECT_EQ(widget->combo->geometry(), QRect(5, 3, 200 - 5 - 7 - GetParam().strip, 40 - 6));
    // The popup list spans the whole widget, including the margins and the strip that the inner
    // combo box does not cover.
    EXPECT_EQ(widget->combo->view()->minimumWidth(), 200);
    EXPECT_EQ(widget->combo->font().pixelSize(), static_cast<int>(widget->font_px + 0.5));
}

// The pen is a ninth of the font size but at least 1.5: 27 gives 3, while 9 would give 1 and is
// raised. Font size 0 gives the same results as 14.
INSTANTIATE_TEST_SUITE_P(Fonts, ComboStrip,
                         ::testing::Values(StripCase{14, 17, 14.0 / 9}, StripCase{9, 11, 1.5}, StripCase{0, 17, 14.0 / 9},
                                           StripCase{27, 32, 3}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.font_size); });

TEST_F(Combo, ResizePlacesTheInnerComboAndRunsTheCallback)
{
    int resizes = 0;
    widget->on_resize = [&] { ++resizes; };
    widget->configure(ResolvedStyle{}, fruit, "a");
    widget->resize(300, 50);
    // The callback was set before configure(), so a count of 1 also shows that configuring at an
    // unchanged size does not run it.
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(widget->combo->geometry(), QRect(0, 0, 300 - 17, 50));
    EXPECT_EQ(widget->combo->view()->minimumWidth(), 300);
}

TEST_F(Combo, ChevronIsPaintedInTheStripAtHalfAlpha)
{
    ResolvedStyle style;
    style.text_color = "#ff0000";
    style.font_size = 18;
    widget->configure(style, fruit, "a");
    widget->resize(200, 40);
    // This renders without child widgets, so the inner combo box and its text are not in the
    // image, just what the outer widget paints.
    const QImage image = testing_support::paint_image(*widget);
    // Strip 22 pixels wide: centre x = 189, y = 20; the tip of the "v" lies 2 pixels below the centre.
    const QRgb tip = image.pixel(189, 22);
    // Half alpha is about 127; the wide bounds leave room for antialiasing at the tip.
    EXPECT_GT(qAlpha(tip), 60);
    EXPECT_LT(qAlpha(tip), 200) << "half alpha";
    EXPECT_GT(qRed(tip), 0);
    EXPECT_EQ(qGreen(tip), 0);
    EXPECT_EQ(qAlpha(image.pixel(189, 12)), 0) << "above the chevron";
    EXPECT_EQ(qAlpha(image.pixel(150, 20)), 0) << "nothing over the inner combo box";
}

TEST_F(Combo, BoxPaintingComesFirst)
{
    ResolvedStyle style;
    style.fill = "#0000ff";
    style.text_color = "#ff0000";
    widget->configure(style, fruit, "a");
    widget->style = style;
    const QImage image = testing_support::paint_image(*widget);
    EXPECT_EQ(image.pixel(100, 20), qRgb(0, 0, 255));
    // The default strip is 17 pixels wide, so its centre lies about 9 pixels from the right edge.
    // Red at half alpha over opaque blue gives a red value near 127, hence the bound of 100.
    const QRgb tip = image.pixel(widget->width() - 9, 21);
    EXPECT_GT(qRed(tip), 100) << "chevron over the fill";
}

TEST_F(Combo, PressInTheStripOpensTheList)
{
    widget->configure(ResolvedStyle{}, fruit, "a");
    // Five pixels from the right edge lies inside the 17 pixel strip, where the outer widget and
    // not the inner combo box has to handle the press.
    const QPointF at(widget->width() - 5, widget->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_TRUE(widget->combo->view()->isVisible());
    // Closing the list without a choice must not report anything.
    widget->combo->hidePopup();
    EXPECT_TRUE(selections.empty());
}

// The hint grows by 3+5 = 8 in width and 2+4 = 6 in height. The minimum width is 0, so a layout
// may shrink the widget below its contents, but the height is kept.
TEST_F(Combo, SizeHintAddsTheMarginsButNotTheStrip)
{
    ResolvedStyle style;
    style.padding_l = 3;
    style.padding_r = 5;
    style.padding_t = 2;
    style.padding_b = 4;
    widget->configure(style, fruit, "a");
    const QSize inner = widget->combo->sizeHint();
    EXPECT_EQ(widget->sizeHint(), QSize(inner.width() + 8, inner.height() + 6));
    EXPECT_EQ(widget->minimumSizeHint(), QSize(0, inner.height() + 6));
}

TEST_F(Combo, InnerComboSetUp)
{
    EXPECT_EQ(widget->combo->parentWidget(), widget);
    EXPECT_EQ(widget->combo->sizeAdjustPolicy(), QComboBox::AdjustToContentsOnFirstShow);
    EXPECT_EQ(widget->combo->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace Tavrin::detail
