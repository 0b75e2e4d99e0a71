#pragma once

// Shared by the icon and media tests: temporary asset directories, event-loop
// waits and a few pixel helpers. The application object comes from view_qt_app.cpp.

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "desktop/reconciler.h"

namespace media_test {

// Runs the event loop until `done` holds or `timeout_ms` pass; returns `done()`.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs the event loop for `ms` milliseconds.
inline void spin(int ms)
{
    wait_until([] { return false; }, ms);
}

inline void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A solid PNG of the given size and colour.
inline QByteArray png_bytes(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The widget painted on a transparent image of its size.
inline QImage paint(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

inline bool is_red(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() > 200;
}

inline bool is_clear(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).alpha() < 20;
}

// Temporary icon and media directories set as the process-wide lookup lists;
// the lists are emptied again afterwards.
class AssetDirs : public ::testing::Test {
protected:
    QTemporaryDir first;
    QTemporaryDir second;

    QString in_first(const QString& name) const { return first.path() + "/" + name; }
    QString in_second(const QString& name) const { return second.path() + "/" + name; }

    void use_icon_dirs() { Tavrin::set_icon_dirs({first.path().toStdString(), second.path().toStdString()}); }
    void use_media_dirs() { Tavrin::set_media_dirs({first.path().toStdString(), second.path().toStdString()}); }

    void SetUp() override
    {
        ASSERT_NE(QCoreApplication::instance(), nullptr);
        ASSERT_TRUE(first.isValid());
        ASSERT_TRUE(second.isValid());
        use_icon_dirs();
        use_media_dirs();
    }

    void TearDown() override
    {
        Tavrin::set_icon_dirs({});
        Tavrin::set_media_dirs({});
    }
};

}  // namespace media_test
