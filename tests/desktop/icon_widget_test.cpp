/*
 * Checks the icon widget through its public fields and through images painted from it. A source is
 * loaded by name, render_frame() turns it into a drawable frame with the current colour, and
 * painting places that frame by fit, rotation and opacity. A colour change therefore needs another
 * render_frame() before it shows, while the placement fields act on the next paint. Animated
 * sources also own a timer that renders later frames, and static or missing ones have none.
 */
#include <QPointer>
#include <QTimer>

#include "desktop/box_widgets_p.h"
#include "desktop/icon_widget_p.h"
#include "media_test_support.h"

namespace {

using media_test::AssetDirs;
using media_test::is_clear;
using media_test::is_red;
using media_test::paint;
using media_test::spin;
using media_test::write_file;
using Tavrin::detail::apply_icon_size;
using Tavrin::detail::IconWidget;

// The rect has an id, so it takes the icon's colour. The black fill shows when no colour is set.
const char* const kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<rect id="bg" width="24" height="24" fill="#000"/></svg>)";

// No id here, so the red is the SVG's own. Only the left half is painted, which makes a rotation
// visible.
const char* const kLeftHalf =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<rect width="12" height="24" fill="#ff0000"/></svg>)";

// Twice as wide as high, for deriving one side from the other.
const char* const kWide =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12" viewBox="0 0 24 12">)"
    R"(<rect id="bg" width="24" height="12" fill="#000"/></svg>)";

// A block that slides from the left half to the right half within 150 ms and stays there.
const char* const kSliding =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">)"
    R"(<rect id="block" x="0" width="10" height="10" fill="#000">)"
    R"(<animate attributeName="x" from="0" to="10" dur="150ms" fill="freeze"/></rect></svg>)";

class IconWidgetTest : public AssetDirs {
protected:
    void SetUp() override
    {
        AssetDirs::SetUp();
        write_file(in_first("square.svg"), kSquare);
        write_file(in_first("half.svg"), kLeftHalf);
        write_file(in_first("wide.svg"), kWide);
        write_file(in_second("sliding.svg"), kSliding);
    }
};

TEST_F(IconWidgetTest, StaticIconRunsNoFrameTimer)
{
    IconWidget icon("square");
    EXPECT_EQ(icon.svg, QString(kSquare));
    ASSERT_TRUE(icon.animator);
    EXPECT_FALSE(icon.animator->animated());
    EXPECT_EQ(icon.frame_timer, nullptr);
    EXPECT_TRUE(icon.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(icon.renderer.isValid()) << "nothing is rendered before render_frame";
    icon.render_frame();
    EXPECT_TRUE(icon.renderer.isValid());
}

// A missing icon leaves no animator and no valid renderer, yet setting a colour, rendering and
// painting must still work and leave the image clear.
TEST_F(IconWidgetTest, MissingIconPaintsNothing)
{
    IconWidget icon("absent");
    EXPECT_TRUE(icon.svg.isEmpty());
    EXPECT_FALSE(icon.animator);
    icon.color = "red";
    icon.render_frame();
    EXPECT_FALSE(icon.renderer.isValid());
    icon.resize(24, 24);
    const QImage image = paint(icon);
    EXPECT_TRUE(is_clear(image, 12, 12));
}

// Covers both directions: without a colour the SVG's black remains, and after setting one the next
// render_frame() replaces it.
TEST_F(IconWidgetTest, ColourRecoloursAndEmptyColourKeepsTheSvgColours)
{
    IconWidget icon("square");
    icon.resize(24, 24);
    icon.render_frame();
    EXPECT_EQ(paint(icon).pixelColor(12, 12), QColor(Qt::black));
    icon.color = "#ff0000";
    icon.render_frame();
    EXPECT_TRUE(is_red(paint(icon), 12, 12));
}

TEST_F(IconWidgetTest, FitPlacesTheSvg)
{
    IconWidget icon("square");
    icon.color = "red";
    icon.render_frame();
    icon.resize(48, 24);

    EXPECT_EQ(icon.target_rect(), QRect(0, 0, 48, 24)) << "empty fit stretches";

    // The 24 by 24 SVG is scaled by the larger ratio, 48 / 24 = 2, to 48 by 48. It is centred, so
    // y = (24 - 48) / 2 = -12 and the top and bottom are cut off.
    icon.fit = "Cover";
    EXPECT_EQ(icon.target_rect(), QRect(0, -12, 48, 48));
    QImage image = paint(icon);
    EXPECT_TRUE(is_red(image, 0, 0));
    EXPECT_TRUE(is_red(image, 47, 23));

    // Both names use the smaller ratio, 24 / 24 = 1, and centre the result at x = (48 - 24) / 2 =
    // 12. That leaves clear strips on the left and right.
    for (const char* inside : {"Aspect", "Contain"}) {
        icon.fit = inside;
        EXPECT_EQ(icon.target_rect(), QRect(12, 0, 24, 24)) << inside;
        image = paint(icon);
        EXPECT_TRUE(is_clear(image, 5, 12)) << inside;
        EXPECT_TRUE(is_red(image, 24, 12)) << inside;
        EXPECT_TRUE(is_clear(image, 42, 12)) << inside;
    }
}

TEST_F(IconWidgetTest, RotationTurnsClockwiseAboutTheCentre)
{
    IconWidget icon("half");
    icon.render_frame();
    icon.resize(24, 24);
    QImage image = paint(icon);
    EXPECT_TRUE(is_red(image, 4, 18));
    EXPECT_TRUE(is_clear(image, 18, 4));
    // A clockwise quarter turn brings the red left half to the top, so (18, 4) is now red and (4,
    // 18) clear. Turning the other way would bring it to the bottom and fail both checks. No new
    // render_frame() is needed.
    icon.rotation = 90;
    image = paint(icon);
    EXPECT_TRUE(is_red(image, 18, 4));
    EXPECT_TRUE(is_clear(image, 4, 18));
}

TEST_F(IconWidgetTest, OpacityFadesThePainting)
{
    IconWidget icon("half");
    icon.render_frame();
    icon.resize(24, 24);
    icon.opacity = 0.5;
    // Half of 255 is 127.5; the tolerance allows for rounding while painting.
    const int alpha = paint(icon).pixelColor(4, 12).alpha();
    EXPECT_NEAR(alpha, 128, 3);
}

// Requested size and the limits expected afterwards. A request of 0 means unset, and equal minimum
// and maximum mean that the side is fixed.
struct SizeCase {
    const char* icon;
    double width;
    double height;
    int min_w, max_w, min_h, max_h;
};

// With the 24 by 12 icon, a width of 32 gives a height of 32 * 12 / 24 = 16, and a height of 6
// gives a width of 12. When both are given the ratio is ignored and each is rounded: 10.5 to 11
// and 7.4 to 7.
TEST_F(IconWidgetTest, ApplyIconSize)
{
    constexpr int free = Tavrin::detail::max_widget_size;
    const SizeCase cases[] = {
        {"wide", 32, 0, 32, 32, 16, 16},     // height from the aspect ratio
        {"wide", 0, 6, 12, 12, 6, 6},        // width from the aspect ratio
        {"wide", 10.5, 7.4, 11, 11, 7, 7},   // both given: rounded
        {"wide", 0, 0, 0, free, 0, free},    // unset: free
        {"absent", 32, 0, 32, 32, 0, free},  // no SVG: no ratio
    };
    for (const SizeCase& c : cases) {
        IconWidget icon(c.icon);
        icon.render_frame();
        // Starts from tight limits, so a side that should be free passes only if apply_icon_size()
        // clears the old ones.
        icon.setFixedSize(5, 5);
        apply_icon_size(&icon, c.width, c.height);
        const std::string what = std::string(c.icon) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(icon.minimumWidth(), c.min_w) << what;
        EXPECT_EQ(icon.maximumWidth(), c.max_w) << what;
        EXPECT_EQ(icon.minimumHeight(), c.min_h) << what;
        EXPECT_EQ(icon.maximumHeight(), c.max_h) << what;
    }
}

TEST_F(IconWidgetTest, AnimatedIconBakesFramesOnItsOwnTimer)
{
    IconWidget icon("sliding");
    ASSERT_TRUE(icon.animator && icon.animator->animated());
    ASSERT_NE(icon.frame_timer, nullptr);
    EXPECT_TRUE(icon.frame_timer->isActive());
    EXPECT_EQ(icon.frame_timer->interval(), 16);
    EXPECT_EQ(icon.frame_timer->parent(), &icon);

    icon.color = "red";
    icon.render_frame();
    icon.resize(20, 10);
    QImage image = paint(icon);
    EXPECT_TRUE(is_red(image, 1, 5));
    EXPECT_TRUE(is_clear(image, 18, 5));

    // Twice the length of the 150 ms animation. The block stays at its end position, so a slow
    // machine that runs over doesn't change the result. No render_frame() call is made here; the
    // timer has to do it.
    spin(300);
    image = paint(icon);
    EXPECT_TRUE(is_clear(image, 1, 5));
    EXPECT_TRUE(is_red(image, 18, 5)) << "the timer baked later frames, recoloured";
}

// Setting the name it already has must be a no-op: the timer is the same object and the clock has
// not gone back.
TEST_F(IconWidgetTest, SameNameDoesNotRestartTheAnimation)
{
    IconWidget icon("sliding");
    QTimer* const timer = icon.frame_timer;
    spin(40);
    const qint64 before = icon.clock.elapsed();
    icon.setSource("sliding");
    EXPECT_EQ(icon.frame_timer, timer);
    EXPECT_GE(icon.clock.elapsed(), before);
}

TEST_F(IconWidgetTest, SwitchingSourcesStartsAndStopsTheAnimation)
{
    IconWidget icon("sliding");
    icon.render_frame();
    // The widget's own field is cleared at once, but the old timer is only scheduled for deletion.
    // The QPointer checks that it is gone once those deletions are delivered.
    QPointer<QTimer> old_timer = icon.frame_timer;

    icon.setSource("square");
    EXPECT_EQ(icon.name, "square");
    EXPECT_EQ(icon.frame_timer, nullptr);
    ASSERT_TRUE(icon.animator);
    EXPECT_FALSE(icon.animator->animated());
    EXPECT_TRUE(icon.renderer.isValid()) << "a source change renders the new frame";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old_timer.isNull());

    // Lets the clock reach at least 40 ms first, so that a restart shows up as a clearly smaller
    // value after the switch.
    spin(40);
    const qint64 before = icon.clock.elapsed();
    ASSERT_GE(before, 40);
    icon.setSource("sliding");
    ASSERT_NE(icon.frame_timer, nullptr);
    EXPECT_TRUE(icon.frame_timer->isActive());
    EXPECT_LT(icon.clock.elapsed(), before) << "the animation time counts from the switch";

    // Switching to a missing icon must also drop the last frame, or the widget would go on
    // painting the old picture.
    icon.setSource("absent");
    EXPECT_EQ(icon.frame_timer, nullptr);
    EXPECT_FALSE(icon.animator);
    EXPECT_FALSE(icon.renderer.isValid());
}

}  // namespace
