/*
 * Shows images and videos fitted into a rounded, filled box, and sizes them from the node's style.
 * An image source is taken from the shared cache, downloaded, or read from disk, and ends up
 * either as a pixmap or as SVG text that is rendered again for each animation frame. A video
 * creates its player only when playback is first asked for, and each valid frame is copied into an
 * image for painting. Both paint the background first, because that also sets the clipping and
 * opacity for the content.
 */
#include "desktop/media_widgets_p.h"

#include <algorithm>

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include "desktop/box_widgets_p.h"
#include "desktop/icon_widget_p.h"
#include "desktop/media_backend.h"
#include "desktop/net_transfer.h"

namespace Tavrin::detail {

// Decoded network images for the whole process, keyed by address. Costs are given in bytes of
// pixel data, so the limit bounds memory, not the number of images.
QCache<QString, QImage>& media_cache()
{
    static QCache<QString, QImage> cache(net_limits::image_cache_bytes);
    return cache;
}

// Hands out a changeable copy of the default limits; each new request reads the values as they
// stand then.
TransferLimits& media_limits()
{
    static TransferLimits limits = net_limits::image;
    return limits;
}

QNetworkAccessManager* media_nam()
{
    // Guarded, so that a manager destroyed with its application object is made anew.
    static QPointer<QNetworkAccessManager> nam;
    if (!nam)
        nam = new QNetworkAccessManager(QCoreApplication::instance());
    return nam;
}

namespace {

// Decodes a finished download and caches it; a null image when it failed.
QImage cache_image(const QNetworkReply& reply, const QByteArray& body, const QString& address)
{
    if (reply.error() != QNetworkReply::NoError)
        return {};
    // Bytes that are no readable image also give a null image, and nulls are not cached, so a
    // later request downloads again.
    QImage image = QImage::fromData(body);
    // The cache owns its copy; an image costlier than the whole cache is simply not kept.
    if (!image.isNull())
        media_cache().insert(address, new QImage(image), image.sizeInBytes());
    return image;
}

}  // namespace

// The prefixes are matched in lower case only; any other source is looked up as a local file.
bool is_network_source(const std::string& source)
{
    return source.starts_with("http://") || source.starts_with("https://");
}

MediaWidget::MediaWidget(QWidget* parent) : QWidget(parent) {}

QSize MediaWidget::intrinsicSize() const
{
    return {};
}

int MediaWidget::heightForWidth(int width) const
{
    // Rounded to the nearest pixel: width 100 at ratio 1.5 gives 66.67, so 67.
    if (aspect_ratio > 0)
        return toolkit_int(width / aspect_ratio + 0.5);
    return QWidget::heightForWidth(width);
}

bool MediaWidget::hasHeightForWidth() const
{
    return aspect_ratio > 0;
}

// Leaves its clip path, opacity and render hints on the painter, so whatever the caller draws next
// is cut to the rounded corners and faded alike.
void MediaWidget::paint_background(QPainter& painter, const ResolvedStyle& style) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (opacity < 1)
        painter.setOpacity(std::max(opacity, 0.0));
    const QRectF area(rect());
    const QPainterPath outline = rounded_path(area, style);
    painter.setClipPath(outline);
    const QBrush brush = fill_brush(style.fill, style.fill_is_gradient, area);
    if (brush.style() != Qt::NoBrush)
        painter.fillPath(outline, brush);
}

// --- ImageWidget ---

ImageWidget::ImageWidget(QWidget* parent) : MediaWidget(parent)
{
    // Clicks pass to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageWidget::~ImageWidget() = default;

void ImageWidget::setStyle(const ResolvedStyle& new_style)
{
    // Compared before the old style is overwritten. The text colour is baked into the loaded SVG,
    // so a new one needs a reload; other style changes need only a repaint.
    const bool recolor = !svg.isEmpty() && new_style.text_color != style.text_color;
    style = new_style;
    if (recolor)
        reload_svg();
    update();
}

// Drops everything the earlier source left behind. A download under way is not cancelled; on_reply
// recognises it as outdated by its address.
void ImageWidget::reset()
{
    pending = false;
    pixmap = QPixmap();
    if (frame_timer) {
        // Stopped at once, so no further frame is baked, though the timer object itself is deleted
        // later from the event loop.
        frame_timer->stop();
        frame_timer->deleteLater();
        frame_timer = nullptr;
    }
    animator.reset();
    svg.clear();
    renderer.load(QByteArray());
}

void ImageWidget::setSource(const std::string& new_source)
{
    // The view calls this on every update; only an earlier attempt that left nothing is repeated.
    if (new_source == source && (!pixmap.isNull() || pending || !svg.isEmpty()))
        return;
    reset();
    source = new_source;
    if (source.empty()) {
        update();
        return;
    }
    const QString text = QString::fromStdString(source);
    if (is_network_source(source)) {
        // The pointer belongs to the cache, and a later insert may delete the image, so it is
        // converted right away and not kept.
        if (const QImage* cached = media_cache().object(text))
            pixmap = QPixmap::fromImage(*cached);
        else
            request(text);
        update();
        return;
    }
    // When no file is found the widget stays blank, and the next call with the same source looks
    // again.
    load_local(read_media_path(text));
    update();
}

void ImageWidget::request(const QString& address)
{
    pending = true;
    QNetworkRequest request{QUrl(address)};
    request.setMaximumRedirectsAllowed(media_limits().max_redirects);
    QNetworkReply* reply = media_nam()->get(request);
    // The reply is watched and released even when this widget is gone before it ends.
    const QPointer<ImageWidget> widget(this);
    watch_reply(reply, media_limits(), request_deadline(media_limits()),
                [widget, address](QNetworkReply& done, const TransferOutcome& outcome) {
                    if (widget)
                        widget->on_reply(done, outcome.body, address);
                    else
                        cache_image(done, outcome.body, address);
                });
}

void ImageWidget::on_reply(QNetworkReply& reply, const QByteArray& body, const QString& address)
{
    const QImage image = cache_image(reply, body, address);
    // If the source went from A to B, the reply for A is cached but not shown, and pending stays
    // set for B.
    if (QString::fromStdString(source) != address)
        return;
    // Cleared on failure too, so that setSource may try the same address again.
    pending = false;
    if (!image.isNull()) {
        pixmap = QPixmap::fromImage(image);
        update();
    }
}

void ImageWidget::load_local(const QString& path)
{
    if (path.isEmpty())
        return;
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        load_svg(path);
        return;
    }
    QImageReader reader(path);
    // The file's content decides the format, so a PNG image named .jpg still loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (!image.isNull())
        pixmap = QPixmap::fromImage(image);
}

void ImageWidget::load_svg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    svg = QString::fromUtf8(file.readAll());
    animator = std::make_unique<SvgAnimator>(svg.toStdString());
    if (animator->animated()) {
        // The clock must run before the first reload below, which reads the elapsed time. A still
        // SVG gets no timer.
        clock.start();
        frame_timer = new QTimer(this);
        connect(frame_timer, &QTimer::timeout, this, [this] {
            reload_svg();
            update();
        });
        frame_timer->start(16);
    }
    // Loads the first frame at once, so intrinsicSize has an answer without waiting for the timer.
    reload_svg();
}

// Starts from the original text every time, so neither recolouring nor animation frames build on
// an earlier result.
void ImageWidget::reload_svg()
{
    if (svg.isEmpty())
        return;
    QString text = svg;
    if (animator && animator->animated())
        text = QString::fromStdString(animator->bake(static_cast<double>(clock.elapsed())));
    renderer.load(recolor_svg(text, style.text_color));
}

QSize ImageWidget::intrinsicSize() const
{
    if (!svg.isEmpty())
        return renderer.defaultSize();
    // Invalid while nothing is loaded, which makes complete_by_aspect leave the style's dimensions
    // as they are.
    return pixmap.isNull() ? QSize() : pixmap.size();
}

// Any other fit, the empty one included, covers the widget, and the clip path cuts off what sticks
// out.
QRect ImageWidget::fit_dst(QSize natural) const
{
    return fit_rect(natural, size(), style.fit == "Aspect" || style.fit == "Contain");
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint_background(painter, style);
    const QSize natural = renderer.defaultSize();
    if (!svg.isEmpty() && renderer.isValid() && natural.width() > 0 && natural.height() > 0)
        renderer.render(&painter, QRectF(fit_dst(natural)));
    else if (!pixmap.isNull())
        painter.drawPixmap(fit_dst(pixmap.size()), pixmap);
}

// --- VideoWidget ---

VideoWidget::VideoWidget(QWidget* parent) : MediaWidget(parent) {}

VideoWidget::~VideoWidget()
{
    // Tear the player down while this object is still whole: its last notifications land here.
    if (sink)
        sink->disconnect(this);
    // Deleted here by hand, ahead of the sink and audio output, which are children and go later
    // with the base class.
    delete player;
}

void VideoWidget::setStyle(const ResolvedStyle& new_style)
{
    style = new_style;
    loop = style.loop;
    autoplay = style.autoplay;
    controls = style.controls;
    // An existing player is muted or unmuted at once; one made later takes the setting in
    // ensurePlayer.
    if (audio)
        audio->setMuted(style.muted);
    update();
}

void VideoWidget::setSource(const std::string& new_source)
{
    if (new_source == source)
        return;
    source = new_source;
    if (is_network_source(source)) {
        url = QUrl(QString::fromStdString(source));
    } else {
        const QString path = read_media_path(QString::fromStdString(source));
        url = path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    // Makes the next play() hand the new address to the player. Clearing the frame keeps the old
    // video's picture from showing until then.
    source_set = false;
    frame = QImage();
    if (player)
        player->stop();
    if (active)
        play();
    update();
}

void VideoWidget::ensurePlayer()
{
    // Without a working media back end the toolkit would crash making the player.
    if (player || !media_backend_status().available)
        return;
    player = new QMediaPlayer(this);
    sink = new QVideoSink(this);
    audio = new QAudioOutput(this);
    player->setVideoSink(sink);
    player->setAudioOutput(audio);
    audio->setMuted(style.muted);
    connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& video_frame) {
        // An invalid frame leaves the last picture in place.
        if (video_frame.isValid())
            frame = video_frame.toImage();
        update();
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &VideoWidget::on_media_status);
    connect(player, &QMediaPlayer::errorOccurred, this, [this] { player->stop(); });
}

void VideoWidget::play()
{
    if (url.isEmpty())
        return;
    ensurePlayer();
    if (!player)
        return;
    // The address is handed over once per source, so playing after a pause resumes and does not
    // reload.
    if (!source_set) {
        player->setSource(url);
        source_set = true;
    }
    player->play();
}

void VideoWidget::on_media_status(QMediaPlayer::MediaStatus status)
{
    // The restart waits for the event loop, so the player is not stopped and reloaded from inside
    // its own notification. Tying it to this object cancels it if the widget is gone by then.
    if (loop && active && status == QMediaPlayer::EndOfMedia)
        QTimer::singleShot(0, this, [this] { restart(); });
}

void VideoWidget::restart()
{
    if (url.isEmpty())
        return;
    ensurePlayer();
    if (!player)
        return;
    player->stop();
    // Cleared in between, so that setting the same address again counts as a change and loads the
    // video afresh.
    player->setSource(QUrl());
    player->setSource(url);
    source_set = true;
    player->play();
}

void VideoWidget::mousePressEvent(QMouseEvent* event)
{
    if (!controls) {
        // Without controls the click is passed on to the parent.
        event->ignore();
        return;
    }
    if (player && player->playbackState() == QMediaPlayer::PlayingState)
        player->pause();
    else
        play();
    event->accept();
}

// Only "Contain" fits inside; "Aspect" covers here, unlike for images. A 1920 by 1080 frame in a
// 400 by 400 widget becomes 400 by 225 when contained and about 711 by 400 when covering.
QRect VideoWidget::frame_dst(QSize natural) const
{
    return fit_rect(natural, size(), style.fit == "Contain");
}

void VideoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint_background(painter, style);
    if (!frame.isNull())
        painter.drawImage(frame_dst(frame.size()), frame);
}

// --- sizing ---

void apply_media_size(MediaWidget* media, const ResolvedStyle& style)
{
    const double ratio = style.aspect_ratio;
    // The size policy is touched only when the ratio changes, which avoids a new layout pass on
    // every update.
    if (ratio != media->aspect_ratio) {
        media->aspect_ratio = ratio;
        QSizePolicy policy = media->sizePolicy();
        policy.setHeightForWidth(ratio > 0);
        media->setSizePolicy(policy);
        media->updateGeometry();
    }
    double width = style.width;
    double height = style.height;
    if (ratio > 0) {
        // The layout asks heightForWidth for the height.
        fix_width(media, width, true);
        // Zero frees the height, so a ratio overrides any height in the style.
        fix_height(media, 0, true);
        return;
    }
    if (style.fit == "Aspect") {
        // A natural size of 800 by 600 with only the width given as 400 yields a height of 300.
        complete_by_aspect(media->intrinsicSize(), width, height);
        fix_width(media, width, true);
        fix_height(media, height, true);
        return;
    }
    // Plain sizes are truncated where the branches above round: 120.7 becomes 120 here and 121
    // there.
    fix_width(media, width, false);
    fix_height(media, height, false);
}

}  // namespace Tavrin::detail
