/*
 * Checks how apply_media_size turns a style's width, height, aspect ratio and fit into the minimum
 * and maximum size of an image or video widget. Each test builds styles with sized, applies them
 * and compares all four limits through expect_span. Equal minimum and maximum mean a fixed side,
 * while 0 to kFree means a side left to the layout. Several tests apply one style after another to
 * the same widget, so limits left over from the earlier call would show up as failures.
 */
#include "desktop/box_widgets_p.h"
#include "desktop/media_widgets_p.h"
#include "media_test_support.h"

namespace {

using media_test::AssetDirs;
using media_test::png_bytes;
using media_test::write_file;
using Tavrin::ResolvedStyle;
using Tavrin::detail::apply_media_size;
using Tavrin::detail::ImageWidget;
using Tavrin::detail::MediaWidget;
using Tavrin::detail::VideoWidget;

constexpr int kFree = Tavrin::detail::max_widget_size;

struct Span {
    int min_w, max_w, min_h, max_h;
};

Span span_of(const QWidget& widget)
{
    return {widget.minimumWidth(), widget.maximumWidth(), widget.minimumHeight(), widget.maximumHeight()};
}

void expect_span(const QWidget& widget, Span expected, const std::string& what)
{
    const Span got = span_of(widget);
    EXPECT_EQ(got.min_w, expected.min_w) << what;
    EXPECT_EQ(got.max_w, expected.max_w) << what;
    EXPECT_EQ(got.min_h, expected.min_h) << what;
    EXPECT_EQ(got.max_h, expected.max_h) << what;
}

// Zero stands for "not given" in width, height and ratio, so a test names just the values it is
// about.
ResolvedStyle sized(double width, double height, double ratio = 0, std::string fit = {})
{
    ResolvedStyle style;
    style.width = width;
    style.height = height;
    style.aspect_ratio = ratio;
    style.fit = std::move(fit);
    return style;
}

class MediaSize : public AssetDirs {
protected:
    void SetUp() override
    {
        AssetDirs::SetUp();
        write_file(in_first("banner.png"), png_bytes(400, 100));
    }
};

TEST_F(MediaSize, AspectRatioFixesOnlyTheWidthAndDrivesTheHeight)
{
    ImageWidget image;
    // A height fixed beforehand shows that the ratio releases it: the limits must go back to
    // 0..kFree although the style also asks for height 80.
    image.setFixedHeight(7);
    apply_media_size(&image, sized(300, 80, 1.5));
    expect_span(image, {300, 300, 0, kFree}, "ratio 1.5");
    EXPECT_TRUE(image.hasHeightForWidth());
    EXPECT_TRUE(image.sizePolicy().hasHeightForWidth());
    EXPECT_EQ(image.heightForWidth(300), 200);
    // 301 / 1.5 is 200.67, which truncation would turn into 200.
    EXPECT_EQ(image.heightForWidth(301), 201) << "rounded";

    apply_media_size(&image, sized(0, 0, 1.5));
    expect_span(image, {0, kFree, 0, kFree}, "ratio without width");

    apply_media_size(&image, sized(50, 20));
    EXPECT_FALSE(image.hasHeightForWidth());
    EXPECT_FALSE(image.sizePolicy().hasHeightForWidth());
    EXPECT_EQ(image.heightForWidth(300), -1);
    expect_span(image, {50, 50, 20, 20}, "ratio dropped");
}

TEST_F(MediaSize, AspectFitTakesTheMissingSideFromTheImage)
{
    ImageWidget image;
    image.setSource("banner.png");
    ASSERT_EQ(image.intrinsicSize(), QSize(400, 100));

    // The image is 400 x 100, so width 200 gives height 200 * 100 / 400 = 50.
    apply_media_size(&image, sized(200, 0, 0, "Aspect"));
    expect_span(image, {200, 200, 50, 50}, "width given");
    // The width comes from the unrounded height: 30.2 * 4 = 120.8, rounded to 121. Rounding the
    // height to 30 first would give 120.
    apply_media_size(&image, sized(0, 30.2, 0, "Aspect"));
    expect_span(image, {121, 121, 30, 30}, "height given, rounded");
    apply_media_size(&image, sized(90, 40, 0, "Aspect"));
    expect_span(image, {90, 90, 40, 40}, "both given");
    apply_media_size(&image, sized(200, 0, 0, "Contain"));
    expect_span(image, {200, 200, 0, kFree}, "only Aspect consults the image");
}

TEST_F(MediaSize, AspectFitWithoutIntrinsicSize)
{
    VideoWidget video;
    apply_media_size(&video, sized(200, 0, 0, "Aspect"));
    expect_span(video, {200, 200, 0, kFree}, "video has no intrinsic size");

    ImageWidget blank;
    blank.setSource("missing.png");
    // "Aspect" rounds 200.6 up to 201 even when there is no image to take the height from; a plain
    // size would truncate to 200.
    apply_media_size(&blank, sized(200.6, 0, 0, "Aspect"));
    expect_span(blank, {201, 201, 0, kFree}, "image not found");
}

TEST_F(MediaSize, PlainSizesTruncateWhileRatiosRound)
{
    ImageWidget image;
    apply_media_size(&image, sized(99.7, 0));
    expect_span(image, {99, 99, 0, kFree}, "no ratio, no fit");
    apply_media_size(&image, sized(99.7, 0, 2));
    expect_span(image, {100, 100, 0, kFree}, "with ratio");
    apply_media_size(&image, sized(0, 49.9));
    expect_span(image, {0, kFree, 49, 49}, "height only");
}

}  // namespace
