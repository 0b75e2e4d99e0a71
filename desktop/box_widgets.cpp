/*
 * Paints styled boxes, fades and measures labels, and centres a width-capped child, with brush,
 * path and font helpers alongside. For a box, the style text passes through parse_color or
 * parse_stops into fill_brush, and paintEvent applies the result to the outline from rounded_path.
 * Mouse presses go to the click callback, then to a system resize, then to a system move, so one
 * box can serve as button, window edge and title bar. The width container has no Qt layout: it
 * passes on the child's size wishes itself and places the child again after each event that may
 * change them.
 */
#include "desktop/box_widgets_p.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWindow>

namespace Tavrin::detail {

namespace {

constexpr int grip_band = 8;

QString to_qt(const std::string& text) { return QString::fromStdString(text); }

// Opposite corners share a diagonal cursor, so top-left and bottom-right give the same shape.
// Corners are tested before single edges, otherwise a corner would show a plain horizontal or
// vertical arrow.
Qt::CursorShape grip_cursor(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((top && left) || (bottom && right))
        return Qt::SizeFDiagCursor;
    if ((top && right) || (bottom && left))
        return Qt::SizeBDiagCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// A height as a layout would give it to the child: within the child's own
// minimum and maximum (a fixed height, a collapse in progress). No height (-1) stays none.
int within_child_limits(const QWidget* child, int height)
{
    if (height < 0)
        return height;
    // std::clamp needs ordered bounds, so the upper one is raised to the minimum if it lies below
    // it.
    return std::clamp(height, child->minimumHeight(), std::max(child->minimumHeight(), child->maximumHeight()));
}

}  // namespace

// ---- Painting helpers ----

QColor parse_color(const std::string& text) { return QColor::fromString(to_qt(text)); }

// Runs clockwise from the top edge. Qt measures arc angles counter-clockwise from three o'clock,
// hence the sweeps of -90. With width 100 and tr 10, the top line ends at x + 90 and the arc's
// 20-pixel box starts at x + 80. A zero radius gives an empty arc box and so a square corner.
QPainterPath rounded_path(const QRectF& rect, const ResolvedStyle& style)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double tl = style.radius_tl, tr = style.radius_tr, bl = style.radius_bl, br = style.radius_br;
    QPainterPath path;
    path.moveTo(x + tl, y);
    path.lineTo(x + w - tr, y);
    path.arcTo(QRectF(x + w - 2 * tr, y, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(x + w, y + h - br);
    path.arcTo(QRectF(x + w - 2 * br, y + h - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(x + bl, y + h);
    path.arcTo(QRectF(x, y + h - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(x, y + tl);
    path.arcTo(QRectF(x, y, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QGradientStops parse_stops(const std::string& text)
{
    QGradientStops stops;
    const QStringList parts = to_qt(text).split(u',', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype colon = part.indexOf(u':');
        // A part without a colon is dropped, while one with an unreadable position is kept at 0.
        // For example, "0:red,junk,1:blue" yields two stops.
        if (colon < 0)
            continue;
        bool ok = false;
        double position = part.left(colon).toDouble(&ok);
        if (!ok)
            position = 0;
        stops.append({position, QColor::fromString(part.mid(colon + 1).trimmed())});
    }
    return stops;
}

QBrush fill_brush(const std::string& text, bool gradient, const QRectF& rect)
{
    if (text.empty())
        return {};
    if (!gradient)
        return QBrush(parse_color(text));
    const QGradientStops stops = parse_stops(text);
    // Without stops the toolkit would paint its black-to-white default.
    if (stops.isEmpty())
        return {};
    // The gradient runs over the given rectangle, so fill and border of one box share the same
    // span when they are given the same one.
    QLinearGradient linear(rect.topLeft(), rect.bottomLeft());
    linear.setStops(stops);
    return QBrush(linear);
}

void apply_font_family(QFont& font, const std::string& family)
{
    if (family.empty())
        return;
    if (family == "monospace")
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFamily(to_qt(family));
}

// ---- VBoxWidget ----

VBoxWidget::VBoxWidget(QWidget* parent) : QWidget(parent) {}

// The left and top bands win when a box is too small for both. At width 200, x up to 8 is left and
// x from 192 is right; a point in both a horizontal and a vertical band returns two edges, which
// means a corner.
Qt::Edges grip_edges(QPoint pos, QSize size)
{
    Qt::Edges edges;
    if (pos.x() <= grip_band)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - grip_band)
        edges |= Qt::RightEdge;
    if (pos.y() <= grip_band)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - grip_band)
        edges |= Qt::BottomEdge;
    return edges;
}

void VBoxWidget::mousePressEvent(QMouseEvent* event)
{
    // The callback comes first and needs no native window, so a clickable box neither resizes nor
    // moves the window.
    if (on_click) {
        on_click();
        event->accept();
        return;
    }
    QWidget* top = window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    // System moves and resizes act on the native window, which does not exist until the top-level
    // widget has been created. Ignoring the event lets the parent widget have the press.
    if (!handle) {
        event->ignore();
        return;
    }
    if (grip) {
        // QPointF::toPoint rounds halves away from zero.
        const Qt::Edges edges = grip_edges(event->position().toPoint(), size());
        // Grip is tested before drag, so a box with both resizes at its edges and moves the window
        // from its middle.
        if (edges) {
            handle->startSystemResize(edges);
            event->accept();
            return;
        }
    }
    if (drag) {
        handle->startSystemMove();
        event->accept();
        return;
    }
    event->ignore();
}

void VBoxWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Qt delivers moves with no button held only when mouse tracking is on, so the hover cursor
    // depends on that. While a button is down, the cursor stays as it was.
    if (grip && event->buttons() == Qt::NoButton)
        setCursor(grip_cursor(grip_edges(event->position().toPoint(), size())));
    QWidget::mouseMoveEvent(event);
}

void VBoxWidget::leaveEvent(QEvent* event)
{
    if (grip)
        unsetCursor();
    QWidget::leaveEvent(event);
}

void VBoxWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's opacity covers fill and border but not child widgets, which paint themselves.
    if (opacity < 1)
        painter.setOpacity(std::max(opacity, 0.0));
    // With a border of 2 and a width of 100, the outline runs from 1 to 99 and the stroke, half on
    // each side, covers 0 to 100.
    const double b = style.border_thickness;
    // Inset by half the border so that a border stroked on the outline stays inside the widget.
    const QRectF rect(b / 2, b / 2, width() - b, height() - b);
    const QPainterPath outline = rounded_path(rect, style);
    const QBrush fill = fill_brush(style.fill, style.fill_is_gradient, rect);
    if (fill.style() != Qt::NoBrush)
        painter.fillPath(outline, fill);
    if (b > 0 && !style.border_fill.empty()) {
        const QBrush border = fill_brush(style.border_fill, style.border_is_gradient, rect);
        if (border.style() != Qt::NoBrush)
            painter.strokePath(outline, QPen(border, b));
    }
}

void VBoxWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (on_resize)
        on_resize();
}

// ---- WrapLabel ----

WrapLabel::WrapLabel(const QString& text) : QLabel(text) {}

// Starts from the stored colour on each call, so repeated fades do not multiply. With no valid
// colour and full opacity, no colour is written and the label keeps its inherited one. A colour
// with alpha 0.5 at opacity 0.5 ends at alpha 0.25.
void WrapLabel::refresh_css()
{
    QString css = QStringLiteral("background: transparent;");
    QColor colour = parse_color(color);
    bool use = colour.isValid();
    if (!use && opacity < 1) {
        // Not the label's own palette: its style sheet already holds the faded colour.
        colour = parentWidget() ? parentWidget()->palette().color(QPalette::WindowText)
                                : QApplication::palette(this).color(QPalette::WindowText);
        use = true;
    }
    if (use) {
        if (opacity < 1)
            colour.setAlphaF(colour.alphaF() * std::max(opacity, 0.0));
        css += QStringLiteral(" color: ") + colour.name(QColor::HexArgb) + u';';
    }
    setStyleSheet(css);
}

QSize WrapLabel::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    // QLabel's own hint for wrapped text picks a narrower width and several lines. A text 120 wide
    // with contents margins of 4 per side and a margin of 2 asks for 132 here.
    const QSize line = QFontMetrics(font()).size(Qt::TextSingleLine, text());
    const QMargins m = contentsMargins();
    return {line.width() + m.left() + m.right() + 2 * margin(), line.height() + m.top() + m.bottom() + 2 * margin()};
}

// ---- MaxWidthContainer ----

MaxWidthContainer::MaxWidthContainer(QWidget* held, int width_cap) : QWidget(nullptr), child(held), cap(width_cap)
{
    child->setParent(this);
    // The filter shows the container the layout requests sent to the child itself, which arise
    // when the child's inner layout changes.
    child->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// With cap 600 and width 800, the child is 600 wide at x 100; with width 500 it fills the
// container at x 0.
void MaxWidthContainer::place_child()
{
    const int w = std::min(cap, width());
    child->setGeometry((width() - w) / 2, 0, w, height());
}

void MaxWidthContainer::setCapSlot(bool on)
{
    if (on == cap_slot)
        return;
    cap_slot = on;
    if (on) {
        setMaximumWidth(cap);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    } else {
        // Lifts the limit set by capped-slot mode, otherwise the container could not span its slot
        // again.
        setMaximumWidth(max_widget_size);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    updateGeometry();
    place_child();
}

void MaxWidthContainer::setCap(int new_cap)
{
    cap = new_cap;
    if (cap_slot)
        setMaximumWidth(cap);
    updateGeometry();
    place_child();
}

bool MaxWidthContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == child && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place_child();
    }
    // Returning false lets the child still handle its own layout request.
    return false;
}

bool MaxWidthContainer::event(QEvent* event)
{
    // Having no layout, the container hears of a change of the child's size
    // limits (a new fixed height, a collapse step) only through this request.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place_child();
    }
    return QWidget::event(event);
}

QSize MaxWidthContainer::sizeHint() const
{
    const QSize hint = child->sizeHint();
    int height = hint.height();
    // Narrowing the child may make it taller. A hint of 800 by 20 under cap 600 takes the child's
    // height at 600 instead, perhaps 40.
    if (hint.width() > cap && child->hasHeightForWidth())
        height = child->heightForWidth(cap);
    // In capped-slot mode the full cap is asked for, even if the child wants less.
    return {cap_slot ? cap : std::min(hint.width(), cap), within_child_limits(child, height)};
}

// The zero width lets a layout shrink the container below the child's hint.
QSize MaxWidthContainer::minimumSizeHint() const { return {0, child->minimumHeight()}; }

int MaxWidthContainer::heightForWidth(int width) const
{
    // Measures at the width place_child will give, so the reserved height fits the placed child.
    return within_child_limits(child, child->heightForWidth(std::min(width, cap)));
}

bool MaxWidthContainer::hasHeightForWidth() const { return child->hasHeightForWidth(); }

void MaxWidthContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place_child();
}

void MaxWidthContainer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place_child();
}

}  // namespace Tavrin::detail
