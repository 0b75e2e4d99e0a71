#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "desktop/text_widgets_p.h"
#include "editor_test_support.h"
#include "model/tqr.h"
#include "tests/support/param_name.h"

namespace Tavrin::detail {
namespace {

using testing_support::paint_image;

bool is_dark(QRgb pixel) { return qAlpha(pixel) > 200 && qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40; }
bool is_clear(QRgb pixel) { return qAlpha(pixel) < 30; }

// A 21 x 21 symbol (version 1) in a 210 x 250 widget without padding.
struct Version1 : ::testing::Test {
    QrWidget qr;
    void SetUp() override
    {
        qr.resize(210, 250);
        qr.setData("HELLO");
        ASSERT_EQ(qr.size, 21);
    }
};

TEST_F(Version1, ModulesAreTenPixelsAndTheSymbolIsCentredVertically)
{
    const QImage image = paint_image(qr);
    // The finder pattern's top row is dark from x 0 to 70 on the row y 20..30.
    EXPECT_TRUE(is_dark(image.pixel(35, 25)));
    EXPECT_TRUE(is_dark(image.pixel(5, 21)));
    EXPECT_TRUE(is_clear(image.pixel(35, 18))) << "nothing above the symbol";
    // Module (1, 1) lies inside the finder's light ring.
    EXPECT_TRUE(is_clear(image.pixel(15, 35)));
    // Module 7 of row 0 is the light separator.
    EXPECT_TRUE(is_clear(image.pixel(75, 25)));
    // Nothing below the symbol (rows end at y 230).
    EXPECT_TRUE(is_clear(image.pixel(35, 235)));
}

TEST_F(Version1, OuterCornersAreRoundedAndInnerJoinsSquare)
{
    const QImage image = paint_image(qr);
    // Corner radius 3.5: the outermost pixel of the finder's top-left corner stays clear.
    EXPECT_TRUE(is_clear(image.pixel(0, 20)));
    EXPECT_TRUE(is_dark(image.pixel(3, 23)));
    // Between modules 0 and 1 of the top row the edge runs straight.
    EXPECT_TRUE(is_dark(image.pixel(9, 20)));
    EXPECT_TRUE(is_dark(image.pixel(10, 20)));
    // The top-right corner of the finder (module 6, row 0) is rounded.
    EXPECT_TRUE(is_clear(image.pixel(69, 20)));
}

TEST(QrModulesPath, SingleModuleIsARoundedSquare)
{
    const std::vector<std::uint8_t> modules = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    const QPainterPath path = qr_modules_path(modules, 3, QRectF(0, 0, 300, 300));
    EXPECT_TRUE(path.contains(QPointF(150, 150)));
    // Radius 35: points in each corner outside the arc are left out.
    for (const QPointF corner : {QPointF(103, 103), QPointF(197, 103), QPointF(197, 197), QPointF(103, 197)})
        EXPECT_FALSE(path.contains(corner)) << corner.x() << "," << corner.y();
    // The rounding stops at the radius: mid-edge points are inside.
    EXPECT_TRUE(path.contains(QPointF(150, 101)));
    EXPECT_TRUE(path.contains(QPointF(101, 150)));
    const QRectF bounds = path.boundingRect();
    EXPECT_DOUBLE_EQ(bounds.left(), 100);
    EXPECT_DOUBLE_EQ(bounds.width(), 100);
}

TEST(QrModulesPath, AdjacentModulesMergeIntoOneBarWithSquareInnerCorners)
{
    const std::vector<std::uint8_t> modules = {0, 0, 0, 1, 1, 0, 0, 0, 0};
    const QPainterPath path = qr_modules_path(modules, 3, QRectF(0, 0, 300, 300));
    EXPECT_TRUE(path.contains(QPointF(100, 101))) << "joint on the top edge";
    EXPECT_TRUE(path.contains(QPointF(100, 199))) << "joint on the bottom edge";
    EXPECT_TRUE(path.contains(QPointF(99, 102)));
    EXPECT_TRUE(path.contains(QPointF(101, 102)));
    EXPECT_FALSE(path.contains(QPointF(3, 103)));
    EXPECT_FALSE(path.contains(QPointF(197, 103)));
    EXPECT_FALSE(path.contains(QPointF(197, 197)));
    EXPECT_FALSE(path.contains(QPointF(3, 197)));
}

TEST(QrModulesPath, CornerRoundsOnlyWhenBothNeighboursAreLight)
{
    // An L: (0,0), (0,1), (1,1). Module (0,1) has dark above and dark right.
    const std::vector<std::uint8_t> modules = {1, 0, 1, 1};
    const QPainterPath path = qr_modules_path(modules, 2, QRectF(0, 0, 200, 200));
    EXPECT_FALSE(path.contains(QPointF(3, 197))) << "bottom-left of (0,1): below and left absent";
    EXPECT_FALSE(path.contains(QPointF(3, 3))) << "top-left of (0,0)";
    EXPECT_FALSE(path.contains(QPointF(197, 103))) << "top-right of (1,1): above light, right absent";
    // The concave corner at (100, 100) is filled square.
    EXPECT_TRUE(path.contains(QPointF(99, 101)));
    EXPECT_TRUE(path.contains(QPointF(101, 101)));
}

TEST(QrModulesPath, NoModulesOrShortDataGiveAnEmptyPath)
{
    EXPECT_TRUE(qr_modules_path({}, 0, QRectF(0, 0, 10, 10)).isEmpty());
    EXPECT_TRUE(qr_modules_path({1, 1}, 2, QRectF(0, 0, 10, 10)).isEmpty());
}

struct ColourCase {
    const char* text_color;
    QRgb expected;
};

class QrDarkColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(QrDarkColour, ModulesTakeTheTextColourOrBlack)
{
    QrWidget qr;
    qr.resize(210, 210);
    qr.style.text_color = GetParam().text_color;
    qr.setData("HELLO");
    const QImage image = paint_image(qr);
    EXPECT_EQ(image.pixel(35, 5), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Colours, QrDarkColour,
                         ::testing::Values(ColourCase{"#ff0000", qRgb(255, 0, 0)}, ColourCase{"", qRgb(0, 0, 0)},
                                           ColourCase{"not a colour", qRgb(0, 0, 0)},
                                           ColourCase{"#12", qRgb(0, 0, 0)}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.text_color); });

TEST(QrWidget, PaddingShrinksAndCentresTheSymbol)
{
    QrWidget qr;
    qr.resize(250, 230);
    qr.style.padding_l = 40;
    qr.style.padding_t = 10;
    qr.style.padding_r = 0;
    qr.style.padding_b = 10;
    qr.setData("HELLO");
    // Available 210 x 210 at (40, 10): the first module covers 40..50 x 10..20.
    const QImage image = paint_image(qr);
    EXPECT_TRUE(is_clear(image.pixel(38, 15)));
    EXPECT_TRUE(is_dark(image.pixel(45, 15)));
    EXPECT_TRUE(is_dark(image.pixel(245, 15)));
}

TEST(QrWidget, BackgroundIsClippedToTheRoundedOutline)
{
    QrWidget qr;
    qr.resize(100, 100);
    qr.style.fill = "#00ff00";
    qr.style.radius_tl = qr.style.radius_tr = qr.style.radius_bl = qr.style.radius_br = 20;
    qr.setData("");
    const QImage image = paint_image(qr);
    EXPECT_TRUE(is_clear(image.pixel(1, 1)));
    EXPECT_TRUE(is_clear(image.pixel(98, 98)));
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 255, 0)) << "no symbol: background only";
    EXPECT_EQ(image.pixel(50, 1), qRgb(0, 255, 0));
}

TEST(QrWidget, GradientBackgroundRunsTopToBottom)
{
    QrWidget qr;
    qr.resize(40, 100);
    qr.style.fill = "0:#ff0000,1:#0000ff";
    qr.style.fill_is_gradient = true;
    const QImage image = paint_image(qr);
    EXPECT_GT(qRed(image.pixel(20, 1)), 240);
    EXPECT_GT(qBlue(image.pixel(20, 98)), 240);
}

TEST(QrWidget, OpacityFadesThePainting)
{
    QrWidget qr;
    qr.resize(40, 40);
    qr.style.fill = "#ffffff";
    qr.opacity = 0.5;
    EXPECT_NEAR(qAlpha(paint_image(qr).pixel(20, 20)), 128, 2);
    qr.opacity = -1;
    EXPECT_EQ(qAlpha(paint_image(qr).pixel(20, 20)), 0);
}

TEST(QrWidget, SameTextIsEncodedOnce)
{
    QrWidget qr;
    qr.setData("HELLO");
    ASSERT_EQ(qr.size, 21);
    // A marker in the stored modules survives a second call with the same text.
    qr.modules[0] = 7;
    qr.setData("HELLO");
    EXPECT_EQ(qr.modules[0], 7);
    qr.setData("HELLO!");
    EXPECT_EQ(qr.data, "HELLO!");
    EXPECT_EQ(qr.modules, encode_qr("HELLO!").modules);
}

TEST(QrWidget, UnchangedTextIsEncodedAgainAfterAFailedEncoding)
{
    QrWidget qr;
    qr.data = "HELLO";  // as if the last encoding had given nothing
    qr.setData("HELLO");
    EXPECT_EQ(qr.size, 21);
}

TEST(QrWidget, EmptyOrUnencodableTextGivesNoSymbol)
{
    QrWidget qr;
    qr.setData("HELLO");
    qr.setData("");
    EXPECT_EQ(qr.size, 0);
    EXPECT_TRUE(qr.modules.empty());
    qr.setData(std::string(8000, 'x'));
    EXPECT_EQ(qr.size, 0);
    qr.resize(60, 60);
    qr.style.fill = "#ffffff";
    EXPECT_EQ(paint_image(qr).pixel(30, 30), qRgb(255, 255, 255));
}

TEST(QrWidget, IsTransparentForMouseEvents)
{
    QrWidget qr;
    EXPECT_TRUE(qr.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace Tavrin::detail
