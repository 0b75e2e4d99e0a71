#pragma once

// placeholder: the owner of the media widgets replaces this file whole. It only
// declares what the view calls, with do-nothing bodies, so the renderer links.

#include <string>

#include <QMediaPlayer>
#include <QSize>
#include <QWidget>

#include "model/tstyle.h"

namespace Tavrin::detail {

class MediaWidget : public QWidget {
public:
    explicit MediaWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    double opacity = 1;
    double aspect_ratio = 0;

    virtual void setStyle(const ResolvedStyle& style) = 0;
    virtual void setSource(const std::string& source) = 0;
    virtual QSize intrinsicSize() const { return {}; }
};

class ImageWidget : public MediaWidget {
public:
    explicit ImageWidget(QWidget* parent = nullptr) : MediaWidget(parent) {}
    void setStyle(const ResolvedStyle&) override {}
    void setSource(const std::string&) override {}
};

class VideoWidget : public MediaWidget {
public:
    explicit VideoWidget(QWidget* parent = nullptr) : MediaWidget(parent) {}
    void setStyle(const ResolvedStyle& style) override { autoplay = style.autoplay; }
    void setSource(const std::string&) override {}
    void play() {}

    QMediaPlayer* player = nullptr;
    bool autoplay = false;
    bool active = false;
};

inline void apply_media_size(MediaWidget* media, const ResolvedStyle& style)
{
    if (style.width > 0)
        media->setFixedWidth(static_cast<int>(style.width));
    if (style.height > 0)
        media->setFixedHeight(static_cast<int>(style.height));
}

}  // namespace Tavrin::detail
