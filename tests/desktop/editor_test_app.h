#pragma once

// The one QApplication of the desktop test program, shared by every suite.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace Tavrin::testing_support {

// Creates the offscreen application on first use unless another suite already made one.
inline QApplication* test_app()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests_desktop";
    static char* argv[] = {name, nullptr};
    // Kept for the whole process: widgets of later suites need it.
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { test_app(); }
};

// Runs the event loop for about `ms` milliseconds (timers and animations advance).
inline void spin_events(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The widget's own painting on a transparent image, without any window background.
inline QImage paint_image(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.QWidget::render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

}  // namespace Tavrin::testing_support
