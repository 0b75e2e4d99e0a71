#pragma once

// Private to the desktop renderer: the painted box, the text label and the
// width cap, with the painting helpers the other widgets share.

#include <functional>
#include <string>

#include <QBrush>
#include <QFont>
#include <QGradient>
#include <QLabel>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include "desktop/toolkit_int_p.h"
#include "model/tstyle.h"

namespace Tavrin::detail {

// Paints a node's fill, border and corners; the base of the editor and combo widgets.
class VBoxWidget : public QWidget {
public:
    explicit VBoxWidget(QWidget* parent = nullptr);

    std::function<void()> on_click;   // when set, a press runs it and does nothing else
    std::function<void()> on_resize;  // run after every resize
    ResolvedStyle style;
    bool drag = false;    // a press starts a system move of the window
    bool grip = false;    // a press near an edge starts a system resize
    double opacity = 1;   // of the box's own painting only

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The window edges a press at `pos` grabs in a grip box of `size` (8-pixel bands).
Qt::Edges grip_edges(QPoint pos, QSize size);

// A label whose colour can be faded; with word wrap it asks for its one-line width.
class WrapLabel : public QLabel {
public:
    explicit WrapLabel(const QString& text);

    std::string color;   // colour text of the style
    double opacity = 1;  // multiplies the colour's alpha

    // Rebuilds the style sheet from color and opacity.
    void refresh_css();

    QSize sizeHint() const override;
};

// Holds one widget and caps its width at `cap`.
// Full-width mode: the container spans its slot and centres the capped child.
// Capped-slot mode (in a row): the container itself is capped.
class MaxWidthContainer : public QWidget {
public:
    MaxWidthContainer(QWidget* child, int cap);

    QWidget* child;
    int cap;
    bool cap_slot = false;

    void setCapSlot(bool on);
    // A new cap; the maximum width follows in capped-slot mode.
    void setCap(int new_cap);
    // Centres the child at min(cap, width) and the full height.
    void place_child();

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// Outline of a rectangle with the four corner radii of a style, used as given.
QPainterPath rounded_path(const QRectF& rect, const ResolvedStyle& style);

// Stops of a gradient text: "position:colour" pairs separated by ",".
QGradientStops parse_stops(const std::string& text);

// The brush of a fill or border text over `rect`: a vertical gradient from the
// top edge of `rect` to its bottom edge, a solid colour, or no brush for empty text.
QBrush fill_brush(const std::string& text, bool gradient, const QRectF& rect);

// Colour text as the toolkit reads it ("#aarrggbb", "#rrggbb", colour names); invalid when unreadable.
QColor parse_color(const std::string& text);

// Applies a font family text ("monospace" also sets the monospace style hint).
void apply_font_family(QFont& font, const std::string& family);

}  // namespace Tavrin::detail
