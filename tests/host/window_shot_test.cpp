#include <QApplication>
#include <QGuiApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "demo/demo_app.h"
#include "desktop/reconciler.h"
#include "host/run_desktop.h"
#include "model/tapp.h"
#include "tests/host/run_test_support.h"

namespace Tavrin {
namespace {

// Runs the loop until the window is exposed and its first frame is painted.
bool show_and_paint(QWidget& window) {
    bool painted = false;
    after_first_frame(&window, [&painted] { painted = true; });
    window.show();
    const QDeadlineTimer deadline(10000);
    while (!painted && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return painted && window.windowHandle() && window.windowHandle()->isExposed();
}

// Rounded, antialiased, half-transparent boxes and text, as the renderer's widgets paint.
std::unique_ptr<QWidget> styled_window(bool translucent) {
    auto window = std::make_unique<QWidget>();
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    window->resize(240, 160);
    auto* layout = new QVBoxLayout(window.get());
    for (const char* sheet : {"background: rgba(30, 60, 200, 140); border-radius: 14px; color: white;",
                              "background: #ddeeaa; border: 2px solid #335; border-radius: 9px;"}) {
        auto* label = new QLabel("Shot \xE2\x80\x94 frame", window.get());
        label->setStyleSheet(sheet);
        layout->addWidget(label);
    }
    return window;
}

// X11 stores a translucent window as premultiplied ARGB; the offscreen platform has no
// alpha in its store, so there the plain grab must be taken.
bool store_has_alpha() { return QGuiApplication::platformName() == "xcb"; }

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The picture and its file are those of a grab, byte for byte; on X11 from the store.
void expect_frame_is_grab(QWidget& window) {
    const QImage grabbed = window.grab().toImage();
    EXPECT_TRUE(window_shot(window) == grabbed);
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(save_window_shot(window, dir.filePath("shot.png")));
    ASSERT_TRUE(window.grab().save(dir.filePath("grab.png")));
    EXPECT_EQ(file_bytes(dir.filePath("shot.png")), file_bytes(dir.filePath("grab.png")));
    if (!store_has_alpha()) return;
    const QImage* frame = painted_frame(window);
    ASSERT_NE(frame, nullptr) << "the painted frame was not used";
    EXPECT_EQ(frame->format(), grabbed.format());
    EXPECT_TRUE(*frame == grabbed) << "the painted frame differs from a grab";
}

TEST(WindowShot, PaintedFrameIsTheGrab) {
    test::qt_app();
    const auto window = styled_window(true);
    ASSERT_TRUE(show_and_paint(*window));
    expect_frame_is_grab(*window);
}

// A change not yet painted is painted first, so the picture shows it.
TEST(WindowShot, PendingChangesArePaintedFirst) {
    test::qt_app();
    const auto window = styled_window(true);
    ASSERT_TRUE(show_and_paint(*window));
    const QImage before = window_shot(*window);
    window->findChild<QLabel*>()->setText("Changed after the first frame");
    expect_frame_is_grab(*window);
    EXPECT_FALSE(window_shot(*window) == before);
}

// Opaque or hidden windows take the plain grab.
TEST(WindowShot, OtherWindowsAreGrabbed) {
    test::qt_app();
    const auto opaque = styled_window(false);
    ASSERT_TRUE(show_and_paint(*opaque));
    EXPECT_EQ(painted_frame(*opaque), nullptr);
    EXPECT_TRUE(window_shot(*opaque) == opaque->grab().toImage());

    const auto hidden = styled_window(true);
    EXPECT_EQ(painted_frame(*hidden), nullptr);
    EXPECT_TRUE(window_shot(*hidden) == hidden->grab().toImage());
}

// The demonstration's own first frame, as the start-up screenshot takes it.
TEST(WindowShot, DemoWindowFrameIsTheGrab) {
    test::qt_app();
    TApp app;
    ASSERT_TRUE(app.init(TAVRIN_SOURCE_DIR "/themes", TAVRIN_SOURCE_DIR "/styles", "Dark (vevarurizivurizov)",
                         {TAVRIN_SOURCE_DIR "/examples/demo/styles"}));
    app.app_states.insert("Desktop");
    build_app(app);
    set_icon_dirs({TAVRIN_SOURCE_DIR "/examples/demo/icons", TAVRIN_SOURCE_DIR "/icons"});
    std::unique_ptr<QWidget> window(reconcile(app));
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->resize(1000, 700);
    ASSERT_TRUE(show_and_paint(*window));
    expect_frame_is_grab(*window);
}

}  // namespace
}  // namespace Tavrin
