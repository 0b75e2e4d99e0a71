// Painting helpers, box presses, label style sheets and the width cap.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "desktop/box_widgets_p.h"

using namespace Tavrin;
using namespace Tavrin::detail;

namespace {

// The order is top left, top right, bottom left, bottom right, so by rows rather than clockwise.
ResolvedStyle radii(double tl, double tr, double bl, double br)
{
    ResolvedStyle style;
    style.radius_tl = tl;
    style.radius_tr = tr;
    style.radius_bl = bl;
    style.radius_br = br;
    return style;
}

QImage paint(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels; starting transparent lets the tests read alpha 0 where
    // the widget drew nothing. For the same reason the render flags below leave out
    // DrawWindowBackground.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// sendEvent delivers at once, so a test can check its counter straight after, and like a real
// press an ignored one goes on to the parent widget.
void press(QWidget& widget, QPointF at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

// ---- rounded_path ----

struct CornerCase {
    // Becomes part of the test name, so it must be unique in its list and hold only letters,
    // digits and underscores.
    const char* name;
    ResolvedStyle style;
    QPointF probe;   // just inside a corner of a 100 x 50 rectangle
    bool inside;
};

class RoundedPathCorners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(RoundedPathCorners, CornerIsCutOnlyWhenItHasARadius)
{
    const CornerCase& c = GetParam();
    // With radius 10 the top left arc is centred at (10, 10); the probe (0.5, 0.5) is about 13.4
    // away and so outside, while a square corner contains it.
    const QPainterPath path = rounded_path(QRectF(0, 0, 100, 50), c.style);
    EXPECT_EQ(path.contains(c.probe), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, RoundedPathCorners,
    ::testing::Values(CornerCase{"SquareTopLeft", radii(0, 10, 10, 10), {0.5, 0.5}, true},
                      CornerCase{"RoundTopLeft", radii(10, 0, 0, 0), {0.5, 0.5}, false},
                      CornerCase{"RoundTopRight", radii(0, 10, 0, 0), {99.5, 0.5}, false},
                      CornerCase{"RoundBottomRight", radii(0, 0, 0, 10), {99.5, 49.5}, false},
                      CornerCase{"RoundBottomLeft", radii(0, 0, 10, 0), {0.5, 49.5}, false},
                      CornerCase{"OtherCornersStaySquare", radii(10, 0, 0, 0), {99.5, 49.5}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundedPath, StartsAfterTheTopLeftRadiusAndKeepsTheRectangle)
{
    const QPainterPath path = rounded_path(QRectF(2, 3, 100, 50), radii(10, 6, 4, 8));
    // The path begins on the top edge where the corner arc ends: left 2 plus radius 10 is 12, at
    // the rectangle's top, 3.
    EXPECT_EQ(path.elementAt(0).x, 12);
    EXPECT_EQ(path.elementAt(0).y, 3);
    EXPECT_EQ(path.boundingRect(), QRectF(2, 3, 100, 50));
}

// ---- parse_stops ----

struct StopsCase {
    const char* name;
    std::string text;
    QGradientStops stops;
};

class ParseStops : public ::testing::TestWithParam<StopsCase> {};

TEST_P(ParseStops, ReadsPositionColourPairs)
{
    EXPECT_EQ(parse_stops(GetParam().text), GetParam().stops);
}

// Colours with eight digits put alpha first, so #80ff0000 is red with alpha 128. A part such as
// blue is a valid colour but is dropped for want of a colon, whereas an unreadable position keeps
// its stop, at 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseStops,
    ::testing::Values(
        StopsCase{"TwoPairs", "0:#ff0000,1:#0000ff", {{0, QColor(255, 0, 0)}, {1, QColor(0, 0, 255)}}},
        StopsCase{"SpacesAroundEverything", " 0.5 :  #00ff00 ", {{0.5, QColor(0, 255, 0)}}},
        StopsCase{"AlphaFirstColour", "0:#80ff0000", {{0, QColor(255, 0, 0, 128)}}},
        StopsCase{"PartWithoutColonSkipped", "0:red,blue,1:#0000ff", {{0, QColor("red")}, {1, QColor(0, 0, 255)}}},
        StopsCase{"EmptyPartsDropped", ",,0:red,", {{0, QColor("red")}}},
        StopsCase{"UnreadablePositionIsZero", "x:#0000ff", {{0, QColor(0, 0, 255)}}},
        StopsCase{"OrderOfTheTextKept", "1:#0000ff,0:#ff0000", {{1, QColor(0, 0, 255)}, {0, QColor(255, 0, 0)}}},
        StopsCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- box painting ----

TEST(BoxPaint, VerticalGradientRunsTopToBottom)
{
    VBoxWidget box;
    box.resize(40, 100);
    box.style.fill = "0:#ff0000,1:#0000ff";
    box.style.fill_is_gradient = true;
    const QImage image = paint(box);
    const QColor top = image.pixelColor(20, 0), bottom = image.pixelColor(20, 99);
    // Limits rather than equality, because the centres of the first and last pixel rows lie half a
    // pixel inside the gradient, about 255 * 0.5 / 100 = 1.3 away from the pure colour.
    EXPECT_GT(top.red(), 240);
    EXPECT_LT(top.blue(), 15);
    EXPECT_GT(bottom.blue(), 240);
    EXPECT_LT(bottom.red(), 15);
}

TEST(BoxPaint, GradientWithoutReadableStopsPaintsNothing)
{
    VBoxWidget box;
    box.resize(20, 20);
    // No colon, so no position and colour pair can be read from it.
    box.style.fill = "junk";
    box.style.fill_is_gradient = true;
    EXPECT_EQ(paint(box).pixelColor(10, 10).alpha(), 0);
}

TEST(BoxPaint, ZeroThicknessPaintsNoBorder)
{
    VBoxWidget box;
    box.resize(40, 40);
    box.style.fill = "#ff0000";
    box.style.border_fill = "#0000ff";
    const QImage image = paint(box);
    EXPECT_EQ(image.pixelColor(0, 20), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(255, 0, 0));
}

TEST(BoxPaint, ThicknessWithoutBorderColourStillInsetsTheFill)
{
    VBoxWidget box;
    box.resize(40, 40);
    box.style.fill = "#ff0000";
    box.style.border_thickness = 8;
    const QImage image = paint(box);
    // Column 1 lies inside the 8 pixel border band, which stays unpainted when no border colour is
    // set.
    EXPECT_EQ(image.pixelColor(1, 20).alpha(), 0);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(255, 0, 0));
}

TEST(BoxPaint, BorderIsStrokedInsideTheWidget)
{
    VBoxWidget box;
    box.resize(40, 40);
    box.style.fill = "#ff0000";
    box.style.border_fill = "#0000ff";
    box.style.border_thickness = 4;
    const QImage image = paint(box);
    EXPECT_EQ(image.pixelColor(0, 20), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(255, 0, 0));
}

TEST(BoxPaint, OpacityFadesOnlyTheBox)
{
    VBoxWidget box;
    box.resize(20, 20);
    box.style.fill = "#ff0000";
    box.opacity = 0.5;
    // Half of 255 is 127.5; the tolerance of 2 allows for rounding while painting.
    EXPECT_NEAR(paint(box).pixelColor(10, 10).alpha(), 128, 2);
}

// ---- presses ----

struct GripCase {
    const char* name;
    QSize size;
    QPoint at;
    Qt::Edges edges;
};

class GripEdges : public ::testing::TestWithParam<GripCase> {};

TEST_P(GripEdges, EightPixelBands)
{
    const GripCase& c = GetParam();
    EXPECT_EQ(grip_edges(c.at, c.size), c.edges);
}

// The bands include their limit: x = 8 is left and x = 92, which is 100 - 8, is right. In a box 16
// wide x = 8 meets both conditions, and left wins.
INSTANTIATE_TEST_SUITE_P(
    Presses, GripEdges,
    ::testing::Values(GripCase{"LeftAtEight", {100, 100}, {8, 50}, Qt::LeftEdge},
                      GripCase{"NothingAtNine", {100, 100}, {9, 50}, {}},
                      GripCase{"RightAtNinetyTwo", {100, 100}, {92, 50}, Qt::RightEdge},
                      GripCase{"TopLeftCorner", {100, 100}, {3, 3}, Qt::TopEdge | Qt::LeftEdge},
                      GripCase{"BottomRightCorner", {100, 100}, {95, 97}, Qt::BottomEdge | Qt::RightEdge},
                      GripCase{"NarrowBoxCountsLeftOnly", {16, 100}, {8, 50}, Qt::LeftEdge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxPress, ClickCallbackTakesThePressEvenWithAGrip)
{
    VBoxWidget box;
    box.resize(100, 100);
    box.grip = true;
    int clicks = 0;
    box.on_click = [&] { ++clicks; };
    // (2, 2) lies within the top and left grip bands, so the grip would have a claim on this press
    // if the callback did not come first.
    press(box, {2, 2});
    EXPECT_EQ(clicks, 1);
}

TEST(BoxPress, PlainBoxPassesThePressToItsParent)
{
    VBoxWidget parent;
    int clicks = 0;
    parent.on_click = [&] { ++clicks; };
    // Has neither callback nor grip, so the press stays unhandled and travels up; the parent owns
    // and deletes it.
    auto* child = new VBoxWidget(&parent);
    parent.resize(100, 100);
    child->setGeometry(10, 10, 50, 50);
    press(*child, {5, 5});
    EXPECT_EQ(clicks, 1);
}

// ---- labels ----

TEST(WrapLabelCss, ColourAndOpacity)
{
    struct Case {
        std::string color;
        double opacity;
        QString css;
    };
    // Opacity 0.5 turns alpha 255 into 127.5, rounded to 128, hex 80. A colour's own alpha
    // survives at opacity 1, and an empty or unreadable colour adds no colour rule.
    const Case cases[] = {
        {"#ff0000", 0.5, "background: transparent; color: #80ff0000;"},
        {"#ff0000", 1, "background: transparent; color: #ffff0000;"},
        {"#80112233", 1, "background: transparent; color: #80112233;"},
        {"", 1, "background: transparent;"},
        {"not a colour", 1, "background: transparent;"},
    };
    for (const Case& c : cases) {
        WrapLabel label("text");
        label.color = c.color;
        label.opacity = c.opacity;
        label.refresh_css();
        EXPECT_EQ(label.styleSheet(), c.css) << c.color << " at " << c.opacity;
    }
}

TEST(WrapLabelCss, EmptyColourFadesThePaletteColourOnce)
{
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    parent.setPalette(palette);
    auto* label = new WrapLabel("text");
    label->setParent(&parent);
    label->opacity = 0.5;
    label->refresh_css();
    // The second refresh must start from the palette's colour again; fading its own earlier result
    // would give alpha 64, hex 40.
    label->opacity = 0.5;
    label->refresh_css();
    EXPECT_EQ(label->styleSheet(), "background: transparent; color: #80000000;");
}

TEST(WrapLabelSize, WrappingLabelAsksForItsOneLineWidth)
{
    WrapLabel label("a rather long caption that would wrap");
    label.setWordWrap(true);
    const QFontMetrics metrics(label.font());
    EXPECT_EQ(label.sizeHint().width(), metrics.size(Qt::TextSingleLine, label.text()).width());
}

// ---- MaxWidthContainer ----

TEST(MaxWidthContainer, CentresTheCappedChild)
{
    struct Case {
        int slot;
        QRect child;
    };
    // The child gets the smaller of slot and cap, and the rest is split: (1000 - 600) / 2 = 200 on
    // the left. Slot 601 leaves one pixel, which halves to 0 in integers, so the child stays at 0.
    for (const Case& c : {Case{1000, {200, 0, 600, 30}}, Case{400, {0, 0, 400, 30}}, Case{601, {0, 0, 600, 30}}}) {
        MaxWidthContainer container(new QWidget, 600);
        container.resize(c.slot, 30);
        // The container is never shown, so Qt holds back the resize event and the placing has to
        // be called directly.
        container.place_child();
        EXPECT_EQ(container.child->geometry(), c.child) << c.slot;
    }
}

TEST(MaxWidthContainer, SizeHintByMode)
{
    auto* child = new QLabel("short");
    const int natural = child->sizeHint().width();
    MaxWidthContainer container(child, 600);
    EXPECT_EQ(container.sizeHint().width(), natural);
    EXPECT_EQ(container.minimumSizeHint().width(), 0);
    // In capped slot mode the container itself asks for the cap and grows no wider; switching back
    // must restore both the unlimited width and the Expanding policy.
    container.setCapSlot(true);
    EXPECT_EQ(container.sizeHint().width(), 600);
    EXPECT_EQ(container.maximumWidth(), 600);
    EXPECT_EQ(container.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    container.setCapSlot(false);
    EXPECT_EQ(container.maximumWidth(), max_widget_size);
    EXPECT_EQ(container.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(MaxWidthContainer, WideChildAsksForItsHeightAtTheCap)
{
    // 400 letters with each run of four changed to www and a space make 100 short words, which
    // gives word wrap places to break.
    auto* child = new QLabel(QString(400, u'w').replace(QStringLiteral("wwww"), QStringLiteral("www ")));
    child->setWordWrap(true);
    MaxWidthContainer container(child, 100);
    ASSERT_TRUE(container.hasHeightForWidth());
    EXPECT_EQ(container.sizeHint().height(), child->heightForWidth(100));
    // A slot of 1000 still leaves the child only 100 wide, so the height must not be computed from
    // the slot.
    EXPECT_EQ(container.heightForWidth(1000), child->heightForWidth(100));
}

TEST(MaxWidthContainer, NewCapFollowsInCappedSlotMode)
{
    MaxWidthContainer container(new QWidget, 300);
    container.setCapSlot(true);
    container.setCap(200);
    EXPECT_EQ(container.maximumWidth(), 200);
    container.resize(200, 10);
    container.place_child();
    EXPECT_EQ(container.child->width(), 200);
}

TEST(MaxWidthContainer, ChildLayoutRequestReplacesTheChild)
{
    auto* child = new QWidget;
    auto* layout = new QVBoxLayout(child);
    MaxWidthContainer container(child, 100);
    container.resize(300, 40);
    container.show();
    // Delivers the events from show first, so that the next correction can come only from the
    // layout change.
    QApplication::processEvents();
    // Deliberately wrong, so the final check proves a new placement: (300 - 100) / 2 = 100 from
    // the left, full height 40.
    child->setGeometry(0, 0, 10, 10);
    layout->addWidget(new QLabel("more"));
    QApplication::processEvents();
    EXPECT_EQ(child->geometry(), QRect(100, 0, 100, 40));
}

TEST(MaxWidthContainer, SlotFollowsTheChildsOwnHeightLimits)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    // No margins or spacing, so below->y() equals the container's height exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* child = new QWidget;
    auto* caption = new QLabel("a wrapping caption");
    caption->setWordWrap(true);  // the slot's height then comes from height-for-width
    (new QVBoxLayout(child))->addWidget(caption);
    child->setFixedHeight(100);
    auto* container = new MaxWidthContainer(child, 200);
    auto* below = new QWidget;
    below->setFixedHeight(10);
    layout->addWidget(container);
    layout->addWidget(below);
    // Absorbs the spare height of the 300 pixel column, which might otherwise stretch the
    // container.
    layout->addStretch(1);
    column.resize(400, 300);
    column.show();
    QApplication::processEvents();
    EXPECT_EQ(container->height(), 100);
    EXPECT_EQ(below->y(), 100);

    // With both limits at 0 the slot must close completely even though the caption inside still
    // asks for height.
    child->setMinimumHeight(0);  // collapsed
    child->setMaximumHeight(0);
    QApplication::processEvents();
    EXPECT_EQ(container->height(), 0);
    EXPECT_EQ(below->y(), 0);

    // Growing back from 0 shows that the collapsed height was not kept.
    child->setFixedHeight(40);
    QApplication::processEvents();
    EXPECT_EQ(container->height(), 40);
    EXPECT_EQ(below->y(), 40);
}

// ---- fonts ----

TEST(FontFamily, EmptyChangesNothingMonospaceHints)
{
    QFont font;
    const QFont before = font;
    apply_font_family(font, "");
    EXPECT_EQ(font, before);
    apply_font_family(font, "monospace");
    // The hint lets Qt choose a fixed-pitch font where no family is called monospace.
    EXPECT_EQ(font.styleHint(), QFont::Monospace);
    EXPECT_EQ(font.families().value(0), "monospace");
}
