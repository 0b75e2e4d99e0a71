#pragma once

// Helpers of the editor, combo-box, Markdown and QR widget tests. The QApplication comes
// from the shared environment of the desktop tests.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

namespace Tavrin::testing_support {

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
