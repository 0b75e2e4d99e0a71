/*
 * Checks set_window_icon by reading back the sizes, and once a pixel, of the application's window
 * icon. A bare name leads to an SVG rendered at seven square sizes; a name ending in .png, in
 * capitals too, leads to an image scaled with its aspect kept. The icon and the search directories
 * are process-wide, so the fixture resets both before and after a test.
 */
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include "desktop/reconciler.h"
#include "host/run_desktop.h"
#include "tests/host/run_test_support.h"

namespace Tavrin {
namespace {

// Ascending order matters, because the lists are compared element by element.
QList<QSize> square_sizes() {
    QList<QSize> sizes;
    for (int s : {16, 24, 32, 48, 64, 128, 256}) sizes.push_back(QSize(s, s));
    return sizes;
}

class WindowIcon : public test::ScratchSettingsTest {
protected:
    void SetUp() override {
        ScratchSettingsTest::SetUp();
        QApplication::setWindowIcon(QIcon());
        // The missing directory comes first, so finding an asset shows that the search moves on to
        // the next one.
        set_icon_dirs({scratch_path("missing").toStdString(), dir_.path().toStdString()});
    }
    void TearDown() override {
        QApplication::setWindowIcon(QIcon());
        set_icon_dirs({});
        ScratchSettingsTest::TearDown();
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(scratch_path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QList<QSize> installed() { return QApplication::windowIcon().availableSizes(); }
};

TEST_F(WindowIcon, SvgAssetIsRenderedAtEverySize) {
    write("badge.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect id="r" width="10" height="10" fill="#f00"/></svg>)");
    set_window_icon("badge");
    EXPECT_EQ(installed(), square_sizes());
    const QImage big = QApplication::windowIcon().pixmap(QSize(256, 256)).toImage();
    EXPECT_EQ(big.pixelColor(128, 128), QColor("#f00"));
}

TEST_F(WindowIcon, UnreadableSvgStillGivesTransparentImages) {
    write("broken.svg", "this is not svg");
    set_window_icon("broken");
    // Unlike an unreadable PNG, this leaves an icon that is not null.
    EXPECT_EQ(installed(), square_sizes());
}

TEST_F(WindowIcon, PngInCapitalsTakesTheRasterBranchKeepingTheAspect) {
    QImage wide(40, 20, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(scratch_path("Logo.PNG"), "PNG"));
    set_window_icon("Logo.PNG");
    QList<QSize> want;
    // The source is 40 by 20, so 16 gives 16 by 8 and 256 gives 256 by 128.
    for (int s : {16, 24, 32, 48, 64, 128, 256}) want.push_back(QSize(s, s / 2));
    EXPECT_EQ(installed(), want);
}

TEST_F(WindowIcon, NothingFoundLeavesNoIcon) {
    write("other.svg", "<svg/>");
    // "other.svg" finds nothing although that file exists: SVG assets are named without their
    // ending.
    for (const char* name : {"absent", "absent.png", "other.svg", ""}) {
        SCOPED_TRACE(name);
        set_window_icon(name);
        EXPECT_TRUE(QApplication::windowIcon().isNull());
    }
}

TEST_F(WindowIcon, UnreadablePngLeavesNoIcon) {
    write("fake.png", "not a png");
    set_window_icon("fake.png");
    EXPECT_TRUE(QApplication::windowIcon().isNull());
}

}  // namespace
}  // namespace Tavrin
