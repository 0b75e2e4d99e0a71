#pragma once

// Private to the desktop renderer: icon and media lookup in the process-wide
// directory lists, the SVG recolouring of monochrome icons, and the icon widget.

#include <memory>
#include <string>

#include <QByteArray>
#include <QElapsedTimer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>

#include "svg/tsvganim.h"

class QTimer;

namespace Tavrin::detail {

// Text of the first icon file dir + "/" + name + ".svg" that opens; empty when none does.
QString read_icon_file(const QString& name);

// Local path of a media source: relative sources are searched in the media
// directories, absolute ones must exist. Empty when nothing exists.
QString read_media_path(const QString& source);

// Gives every path, circle, rect and ellipse with an id (and not excluded by an
// "exclude" comment) the colour, and the stops of gradients such elements fill with.
// An empty colour leaves the SVG as it is.
QByteArray recolor_svg(const QString& svg, const std::string& color);

// Where content of natural size `natural` lands in `area`: scaled keeping its
// aspect ratio, inside the area when `contain`, else covering it, and centred.
QRect fit_rect(QSize natural, QSize area, bool contain);

// Fixes one dimension of a widget to `length` (rounded or truncated) when it is
// above 0, else frees it.
void fix_width(QWidget* widget, double length, bool rounded);
void fix_height(QWidget* widget, double length, bool rounded);

// A width or height not above 0 follows from the other by the aspect ratio of
// `natural`; both stay as they are when either is missing from `natural`.
void complete_by_aspect(QSize natural, double& width, double& height);

// An SVG icon looked up by name, recoloured, fitted, rotated and faded; animated
// icons bake a new frame every 16 ms.
class IconWidget : public QWidget {
public:
    explicit IconWidget(const std::string& icon_name, QWidget* parent = nullptr);
    ~IconWidget() override;

    std::string name;
    std::string color;  // recolours the SVG; empty keeps its own colours
    std::string fit;    // "Aspect"/"Contain": inside; other non-empty: cover; empty: stretch
    double rotation = 0;
    double opacity = 1;
    QString svg;
    std::unique_ptr<SvgAnimator> animator;
    QTimer* frame_timer = nullptr;
    QElapsedTimer clock;
    QSvgRenderer renderer;

    // Switches to another icon; the same name changes nothing.
    void setSource(const std::string& icon_name);
    // Bakes (when animated), recolours and loads the current frame, then repaints.
    void render_frame();
    // The rectangle the SVG is painted into.
    QRect target_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load_icon();
    void stop_animation();
};

// Sizes an icon from a node's width and height (0 or less: unset); a single given
// dimension takes the other from the SVG's aspect ratio.
void apply_icon_size(IconWidget* icon, double width, double height);

}  // namespace Tavrin::detail
