/*
 * Checks how ImageWidget loads, paints and caches pictures, first from local media directories and
 * then over a loopback HTTP server. Local files are loaded inside setSource(), so those tests look
 * at the result right away; downloads leave `pending` set until the reply is handled, so those
 * tests wait. The server holds a request until the test answers it, which fixes the order of
 * replies. The image cache, the download limits and the network manager are shared state, so the
 * download tests use unique paths, restore the values they change and drop the manager in
 * TearDown().
 */
#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "desktop/media_widgets_p.h"
#include "media_http_server.h"
#include "media_test_support.h"

namespace {

using media_test::AssetDirs;
using media_test::HoldingHttpServer;
using media_test::is_clear;
using media_test::is_red;
using media_test::paint;
using media_test::png_bytes;
using media_test::spin;
using media_test::wait_until;
using media_test::write_file;
using Tavrin::ResolvedStyle;
using Tavrin::detail::ImageWidget;
using Tavrin::detail::media_cache;
using Tavrin::detail::media_limits;

// Small download limits for one test; the defaults come back afterwards.
class SmallImageLimits {
public:
    // The old limits are copied in the initialiser list, before the body overwrites them.
    // media_limits() gives a reference to shared state, so the change applies beyond this object.
    explicit SmallImageLimits(Tavrin::TransferLimits limits) : saved_(media_limits()) { media_limits() = limits; }
    ~SmallImageLimits() { media_limits() = saved_; }
    SmallImageLimits(const SmallImageLimits&) = delete;
    SmallImageLimits& operator=(const SmallImageLimits&) = delete;

private:
    Tavrin::TransferLimits saved_;
};

const char* const kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
    R"(<rect id="bg" width="10" height="10" fill="#000"/></svg>)";

const char* const kPulsing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
    R"(<rect id="bg" width="10" height="10" fill="#000">)"
    R"(<animate attributeName="opacity" values="1;0;1" dur="1s" repeatCount="indefinite"/></rect></svg>)";

ResolvedStyle with_fit(std::string fit)
{
    ResolvedStyle style;
    style.fit = std::move(fit);
    return style;
}

using ImageLocal = AssetDirs;

TEST_F(ImageLocal, RasterImageFromTheMediaDirectories)
{
    write_file(in_second("photos/banner.png"), png_bytes(40, 10));
    ImageWidget image;
    EXPECT_TRUE(image.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(image.intrinsicSize().isValid());
    image.setSource("photos/banner.png");
    EXPECT_EQ(image.intrinsicSize(), QSize(40, 10));
    EXPECT_FALSE(image.pending);
    EXPECT_TRUE(image.svg.isEmpty());
}

TEST_F(ImageLocal, FormatComesFromTheContent)
{
    write_file(in_first("really_png.jpg"), png_bytes(8, 4));
    ImageWidget image;
    image.setSource("really_png.jpg");
    EXPECT_EQ(image.intrinsicSize(), QSize(8, 4));
}

TEST_F(ImageLocal, SameSourceReloadsOnlyWhenNothingIsShown)
{
    // The same source is set three times: the first call finds no file, the second retries because
    // the pixmap is null and shows 6 x 6, the third keeps that picture although the file is now 9
    // x 9. An empty source clears both the image and the stored name.
    ImageWidget image;
    image.setSource("late.png");
    EXPECT_TRUE(image.pixmap.isNull());
    write_file(in_first("late.png"), png_bytes(6, 6));
    image.setSource("late.png");
    EXPECT_EQ(image.intrinsicSize(), QSize(6, 6)) << "an attempt that left nothing is repeated";
    write_file(in_first("late.png"), png_bytes(9, 9));
    image.setSource("late.png");
    EXPECT_EQ(image.intrinsicSize(), QSize(6, 6)) << "a shown image is kept";
    image.setSource("");
    EXPECT_TRUE(image.pixmap.isNull());
    EXPECT_TRUE(image.source.empty());
}

TEST_F(ImageLocal, CapitalSchemeIsALocalPath)
{
    // Only lower-case "http://" and "https://" name network addresses.
    write_file(in_first("HTTP:/host/pic.png"), png_bytes(3, 5));
    ImageWidget image;
    // Taken as a file path, the double slash counts as one, so this reaches the file written under
    // `HTTP:/host`.
    image.setSource("HTTP://host/pic.png");
    EXPECT_FALSE(image.pending);
    EXPECT_EQ(image.intrinsicSize(), QSize(3, 5));
}

TEST_F(ImageLocal, SvgFileIsRecolouredByTheTextColour)
{
    write_file(in_first("Logo.SVG"), kSquare);
    ImageWidget image;
    image.resize(10, 10);
    ResolvedStyle style;
    style.text_color = "red";
    image.setStyle(style);
    image.setSource("Logo.SVG");
    EXPECT_EQ(image.svg, QString(kSquare));
    EXPECT_EQ(image.intrinsicSize(), QSize(10, 10));
    EXPECT_EQ(image.frame_timer, nullptr) << "a static SVG runs no timer";
    EXPECT_TRUE(is_red(paint(image), 5, 5));

    style.text_color = "#00ff00";
    // The source is unchanged here, so setStyle() must itself rebuild the picture from the new
    // colour.
    image.setStyle(style);
    EXPECT_EQ(paint(image).pixelColor(5, 5), QColor(Qt::green)) << "a new text colour reloads the SVG";
}

TEST_F(ImageLocal, AnimatedSvgRunsAFrameTimer)
{
    write_file(in_first("pulse.svg"), kPulsing);
    ImageWidget image;
    image.setSource("pulse.svg");
    ASSERT_TRUE(image.animator && image.animator->animated());
    ASSERT_NE(image.frame_timer, nullptr);
    EXPECT_EQ(image.frame_timer->interval(), 16);
    EXPECT_TRUE(image.frame_timer->isActive());

    write_file(in_first("still.png"), png_bytes(2, 2));
    // Switching to a raster file must drop the SVG state; a timer left behind would go on firing
    // for a picture no longer shown.
    image.setSource("still.png");
    EXPECT_EQ(image.frame_timer, nullptr);
    EXPECT_FALSE(image.animator);
    EXPECT_TRUE(image.svg.isEmpty());
    EXPECT_FALSE(image.renderer.isValid());
}

TEST_F(ImageLocal, InsideFitsLetterboxAndOtherFitsCover)
{
    write_file(in_first("dot.png"), png_bytes(10, 10));
    ImageWidget image;
    image.resize(40, 20);
    image.setSource("dot.png");
    for (const char* inside : {"Aspect", "Contain"}) {
        image.setStyle(with_fit(inside));
        // The smaller of 40/10 and 20/10 is taken: scale 2 gives 20 x 20, centred at x = (40 - 20)
        // / 2 = 10. Columns 5 and 34 therefore lie in the clear margins.
        EXPECT_EQ(image.fit_dst(QSize(10, 10)), QRect(10, 0, 20, 20)) << inside;
        const QImage shot = paint(image);
        EXPECT_TRUE(is_clear(shot, 5, 10)) << inside;
        EXPECT_TRUE(is_red(shot, 20, 10)) << inside;
        EXPECT_TRUE(is_clear(shot, 34, 10)) << inside;
    }
    for (const char* cover : {"", "Cover"}) {
        image.setStyle(with_fit(cover));
        // Covering takes the larger scale, 4: the result is 40 x 40, centred at y = (20 - 40) / 2
        // = -10, so ten rows are cut off at top and bottom.
        EXPECT_EQ(image.fit_dst(QSize(10, 10)), QRect(0, -10, 40, 40)) << cover;
        const QImage shot = paint(image);
        EXPECT_TRUE(is_red(shot, 0, 0)) << cover;
        EXPECT_TRUE(is_red(shot, 39, 19)) << cover;
    }
}

TEST_F(ImageLocal, BackgroundAndCornersClipTheImage)
{
    write_file(in_first("dot.png"), png_bytes(10, 10));
    ImageWidget image;
    image.resize(40, 20);
    ResolvedStyle style = with_fit("Contain");
    style.fill = "#ff0000ff";
    style.radius_tl = style.radius_tr = style.radius_bl = style.radius_br = 8;
    image.setStyle(style);
    image.setSource("dot.png");
    QImage shot = paint(image);
    EXPECT_EQ(shot.pixelColor(5, 10), QColor(Qt::blue)) << "background around the letterbox";
    // With radius 8 the corner circle is centred at (8, 8), about 11 pixels from the corner, so
    // (0, 0) falls outside it.
    EXPECT_TRUE(is_clear(shot, 0, 0)) << "outside the rounded outline";
    EXPECT_TRUE(is_red(shot, 20, 10));

    style.fit.clear();
    image.setStyle(style);
    shot = paint(image);
    EXPECT_TRUE(is_red(shot, 39, 10)) << "the empty fit covers";
    EXPECT_TRUE(is_clear(shot, 39, 0)) << "and is clipped to the rounded outline";

    style.fill = "0:#ffff0000,1:#ff0000ff";
    style.fill_is_gradient = true;
    image.setStyle(style);
    // Without an image only the background is painted; red near the top and blue near the bottom
    // show that stop 0 is at the top.
    image.setSource("");
    shot = paint(image);
    EXPECT_GT(shot.pixelColor(20, 1).red(), 200);
    EXPECT_GT(shot.pixelColor(20, 18).blue(), 200);
}

TEST_F(ImageLocal, OpacityFadesEverything)
{
    write_file(in_first("dot.png"), png_bytes(10, 10));
    ImageWidget image;
    image.resize(10, 10);
    image.setSource("dot.png");
    image.opacity = 0.5;
    EXPECT_NEAR(paint(image).pixelColor(5, 5).alpha(), 128, 3);
    image.opacity = -1;
    EXPECT_TRUE(is_clear(paint(image), 5, 5));
}

// --- downloads over a loopback server ---

class ImageDownload : public AssetDirs {
protected:
    HoldingHttpServer server;

    void SetUp() override
    {
        AssetDirs::SetUp();
        ASSERT_TRUE(server.listening());
    }

    // The download manager goes while the event loop still runs: left to the
    // application object's destruction, its network thread leaves objects behind.
    void TearDown() override
    {
        wait_until([] {
            // Carries out pending deleteLater() calls at once, so finished replies leave the
            // manager's children and the wait can end.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return Tavrin::detail::media_nam()->findChildren<QNetworkReply*>().isEmpty();
        }, 2000);
        // The next download test calls media_nam() again, so it has to hand out a new manager
        // after this deletion.
        delete Tavrin::detail::media_nam();
        spin(20);
        AssetDirs::TearDown();
    }

    // A path no other test uses, since the cache lives for the whole program.
    QString unique_path(const char* name) const
    {
        // Yields for instance `/WidgetDestroyedBeforeTheReply/orphan-40123.png`. The number is the
        // server's port, taken as the text after the last colon of its base URL.
        return QStringLiteral("/%1/%2-%3.png")
            .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            .arg(QString::fromUtf8(name))
            .arg(server.url(QString()).section(':', -1));
    }
};

TEST_F(ImageDownload, CacheServesWidgetsCreatedAfterTheFirstReply)
{
    const QString path = unique_path("shared");
    const std::string address = server.url(path).toStdString();
    ImageWidget a;
    ImageWidget b;
    a.setSource(address);
    b.setSource(address);
    EXPECT_TRUE(a.pending && b.pending);
    ASSERT_TRUE(wait_until([&] { return server.requests(path) == 2; })) << "both widgets send a request";

    ASSERT_TRUE(server.respond(path, 200, png_bytes(7, 3)));
    // Either widget may own the first request, so the wait accepts whichever got its picture; the
    // inequality below then says exactly one did.
    ASSERT_TRUE(wait_until([&] { return !a.pixmap.isNull() || !b.pixmap.isNull(); }));
    EXPECT_NE(a.pixmap.isNull(), b.pixmap.isNull()) << "each widget waits for its own reply";
    EXPECT_TRUE(media_cache().contains(server.url(path)));

    ASSERT_TRUE(server.respond(path, 200, png_bytes(7, 3)));
    ASSERT_TRUE(wait_until([&] { return !a.pixmap.isNull() && !b.pixmap.isNull(); }));
    EXPECT_FALSE(a.pending || b.pending);

    // The cache is filled by now, so setSource() completes without a request; the pause below
    // gives a stray third one time to arrive.
    ImageWidget c;
    c.setSource(address);
    EXPECT_FALSE(c.pending);
    EXPECT_EQ(c.intrinsicSize(), QSize(7, 3)) << "shown from the cache at once";
    spin(50);
    EXPECT_EQ(server.requests(path), 2);
}

TEST_F(ImageDownload, ReplyForAnAbandonedAddressOnlyFillsTheCache)
{
    const QString first = unique_path("first");
    const QString second = unique_path("second");
    ImageWidget image;
    image.setSource(server.url(first).toStdString());
    ASSERT_TRUE(wait_until([&] { return server.requests(first) == 1; }));
    image.setSource(server.url(second).toStdString());
    ASSERT_TRUE(wait_until([&] { return server.requests(second) == 1; }));

    // The widget has moved on to `second`: this reply must neither appear in it nor clear its
    // `pending` flag, but its picture still goes into the cache.
    ASSERT_TRUE(server.respond(first, 200, png_bytes(4, 4)));
    ASSERT_TRUE(wait_until([&] { return media_cache().contains(server.url(first)); }));
    EXPECT_TRUE(image.pixmap.isNull());
    EXPECT_TRUE(image.pending);

    ASSERT_TRUE(server.respond(second, 200, png_bytes(6, 2)));
    ASSERT_TRUE(wait_until([&] { return !image.pending; }));
    EXPECT_EQ(image.intrinsicSize(), QSize(6, 2));
}

TEST_F(ImageDownload, FailedDownloadLeavesItBlankAndIsRetried)
{
    const QString path = unique_path("flaky");
    const std::string address = server.url(path).toStdString();
    ImageWidget image;
    image.setSource(address);
    ASSERT_TRUE(wait_until([&] { return server.requests(path) == 1; }));
    // Both failed attempts end with `pending` false and a null pixmap, the state in which
    // setSource() tries the same address again. The first fails by status, the second by content
    // that does not decode, and neither enters the cache.
    ASSERT_TRUE(server.respond(path, 404, "gone"));
    ASSERT_TRUE(wait_until([&] { return !image.pending; }));
    EXPECT_TRUE(image.pixmap.isNull());

    image.setSource(address);
    EXPECT_TRUE(image.pending);
    ASSERT_TRUE(wait_until([&] { return server.requests(path) == 2; }));
    ASSERT_TRUE(server.respond(path, 200, "not an image"));
    ASSERT_TRUE(wait_until([&] { return !image.pending; }));
    EXPECT_TRUE(image.pixmap.isNull());
    EXPECT_FALSE(media_cache().contains(server.url(path)));

    image.setSource(address);
    ASSERT_TRUE(wait_until([&] { return server.requests(path) == 3; }));
    ASSERT_TRUE(server.respond(path, 200, png_bytes(2, 2)));
    ASSERT_TRUE(wait_until([&] { return !image.pending; }));
    EXPECT_EQ(image.intrinsicSize(), QSize(2, 2));
}

TEST_F(ImageDownload, WidgetDestroyedBeforeTheReply)
{
    const QString path = unique_path("orphan");
    auto image = std::make_unique<ImageWidget>();
    image->setSource(server.url(path).toStdString());
    ASSERT_TRUE(wait_until([&] { return server.requests(path) == 1; }));
    image.reset();
    ASSERT_TRUE(server.respond(path, 200, png_bytes(2, 2)));
    EXPECT_TRUE(wait_until([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Tavrin::detail::media_nam()->findChildren<QNetworkReply*>().isEmpty();
    })) << "the reply is released although no widget handles it";
}

TEST_F(ImageDownload, AnEndlessImageIsCutAtTheCapAndLeftBlank)
{
    // Caps the body at 256 * 1024 = 262144 bytes. Data keeps flowing, so the idle timeout stays
    // out of play and the cap has to end the download.
    const SmallImageLimits small({256 * 1024, 5000, 10000, 10});
    const QString path = unique_path("endless");
    ImageWidget image;
    image.setSource(server.url(path).toStdString());
    ASSERT_TRUE(wait_until([&] { return server.requests(path) == 1; }));
    ASSERT_TRUE(server.stream_endless(path));
    ASSERT_TRUE(wait_until([&] { return !image.pending; }));
    EXPECT_TRUE(image.pixmap.isNull());
    EXPECT_FALSE(media_cache().contains(server.url(path)));
}

TEST_F(ImageDownload, AServerThatNeverAnswersTimesOut)
{
    // The idle timeout is the second value, 200 here instead of 5000, well below the 3000 that the
    // wait allows.
    const SmallImageLimits small({256 * 1024, 200, 10000, 10});
    const QString path = unique_path("silent");
    ImageWidget image;
    image.setSource(server.url(path).toStdString());
    ASSERT_TRUE(image.pending);
    ASSERT_TRUE(wait_until([&] { return !image.pending; }, 3000)) << "the idle timeout ends the wait";
    EXPECT_TRUE(image.pixmap.isNull());
    EXPECT_EQ(server.requests(path), 1);
}

TEST_F(ImageDownload, TheCacheKeepsTheMostRecentImagesWithinItsBound)
{
    // Room for two decoded 10 x 10 images, not three.
    const qsizetype one = QImage::fromData(png_bytes(10, 10)).sizeInBytes();
    struct Bound {
        // Reads the bound before setMaxCost() below changes it; the destructor puts it back even
        // when an ASSERT leaves the test early.
        qsizetype saved = media_cache().maxCost();
        ~Bound() { media_cache().setMaxCost(saved); }
    } restore;
    // Two and a half images: at 400 bytes each the bound is 1000, so two cost 800 and fit, while a
    // third makes 1200 and pushes out the oldest.
    media_cache().setMaxCost(2 * one + one / 2);
    std::vector<QString> paths;
    for (const char* name : {"oldest", "middle", "newest"}) {
        // Each download finishes before the next begins, so insertion order matches the list; the
        // widget dies at the end of the round and the cache alone keeps the picture.
        paths.push_back(unique_path(name));
        ImageWidget image;
        image.setSource(server.url(paths.back()).toStdString());
        ASSERT_TRUE(wait_until([&] { return server.requests(paths.back()) == 1; }));
        ASSERT_TRUE(server.respond(paths.back(), 200, png_bytes(10, 10)));
        ASSERT_TRUE(wait_until([&] { return !image.pending; }));
    }
    EXPECT_LE(media_cache().totalCost(), media_cache().maxCost());
    EXPECT_FALSE(media_cache().contains(server.url(paths[0])));
    EXPECT_TRUE(media_cache().contains(server.url(paths[1])));
    EXPECT_TRUE(media_cache().contains(server.url(paths[2])));
}

TEST(ImageCache, DefaultBoundIsTheDocumentedOne)
{
    // Holds after the tests above only because they put the shared bound and limits back.
    EXPECT_EQ(media_cache().maxCost(), Tavrin::net_limits::image_cache_bytes);
    EXPECT_EQ(media_limits().max_response_bytes, Tavrin::net_limits::image.max_response_bytes);
}

}  // namespace
