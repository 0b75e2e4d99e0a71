#pragma once

// Private to the desktop renderer: the image and video widgets of Image and
// Video nodes, and the sizing they share.

#include <memory>
#include <string>

#include <QCache>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaPlayer>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QSvgRenderer>
#include <QUrl>
#include <QWidget>

#include "desktop/net_limits.h"
#include "model/tstyle.h"
#include "svg/tsvganim.h"

class QAudioOutput;
class QNetworkAccessManager;
class QNetworkReply;
class QPainter;
class QTimer;
class QVideoSink;

namespace Tavrin::detail {

// Images downloaded so far, by address, costed in decoded bytes; the least
// recently used go first once net_limits::image_cache_bytes would be passed.
QCache<QString, QImage>& media_cache();
// Limits of every image download; net_limits::image unless a test changes them.
TransferLimits& media_limits();
// The one access manager of all image downloads, a child of the application object.
QNetworkAccessManager* media_nam();

// True for a source that names a network address ("http://" or "https://", case-sensitive).
bool is_network_source(const std::string& source);

// Base of the image and video widgets: an opacity, and an aspect ratio that
// drives the height from the width.
class MediaWidget : public QWidget {
public:
    explicit MediaWidget(QWidget* parent = nullptr);

    double opacity = 1;
    double aspect_ratio = 0;  // width / height; 0 or less: none

    virtual void setStyle(const ResolvedStyle& style) = 0;
    virtual void setSource(const std::string& source) = 0;
    // Natural size of the content; invalid when there is none.
    virtual QSize intrinsicSize() const;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override;

protected:
    // Opens the painting: opacity, the rounded clip and the node's background.
    void paint_background(QPainter& painter, const ResolvedStyle& style) const;
};

// A raster image or an SVG (animated and recoloured like icons) from a media
// file or a network address.
class ImageWidget : public MediaWidget {
public:
    explicit ImageWidget(QWidget* parent = nullptr);
    ~ImageWidget() override;

    QPixmap pixmap;
    std::string source;
    bool pending = false;  // a download of the current source is in flight
    ResolvedStyle style;
    QString svg;
    std::unique_ptr<SvgAnimator> animator;
    QTimer* frame_timer = nullptr;
    QElapsedTimer clock;
    QSvgRenderer renderer;

    void setStyle(const ResolvedStyle& new_style) override;
    void setSource(const std::string& new_source) override;
    QSize intrinsicSize() const override;

    // Where content of `natural` size is painted: inside for "Aspect" and "Contain", else covering.
    QRect fit_dst(QSize natural) const;
    // Bakes (when animated), recolours and loads the SVG frame.
    void reload_svg();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reset();
    void request(const QString& address);
    void on_reply(QNetworkReply& reply, const QByteArray& body, const QString& address);
    void load_local(const QString& path);
    void load_svg(const QString& path);
};

// A local or network video with sound, looping and tap-to-toggle controls.
class VideoWidget : public MediaWidget {
public:
    explicit VideoWidget(QWidget* parent = nullptr);
    ~VideoWidget() override;

    QMediaPlayer* player = nullptr;
    QVideoSink* sink = nullptr;
    QAudioOutput* audio = nullptr;
    QUrl url;  // empty when a local source was not found
    QImage frame;
    bool autoplay = false;
    bool loop = false;
    bool controls = false;
    bool source_set = false;  // the player already holds url
    bool active = false;      // the one video the view lets play
    std::string source;
    ResolvedStyle style;

    void setStyle(const ResolvedStyle& new_style) override;
    void setSource(const std::string& new_source) override;
    // Plays, creating the player on first use; nothing without an address or a
    // working media back end.
    void play();
    void ensurePlayer();
    // Loops an active looping video when it reaches its end.
    void on_media_status(QMediaPlayer::MediaStatus status);
    // Where a frame of `natural` size is painted: inside only for "Contain", else covering.
    QRect frame_dst(QSize natural) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restart();
};

// Sizes a media widget from a node's width, height, aspect ratio and fit.
void apply_media_size(MediaWidget* media, const ResolvedStyle& style);

}  // namespace Tavrin::detail
