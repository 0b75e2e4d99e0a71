/*
 * Lays out Markdown text and paints QR symbols for the desktop. Markdown source is read into a
 * scratch document, exported as HTML, recoloured as text and loaded into the browser's own
 * document; the height of that document then becomes the widget's fixed height, again after each
 * resize. The QR half splits its work in time: setData encodes and keeps the modules, and each
 * paint builds their outline afresh for the current size. Both widgets take their colours from a
 * resolved style.
 */
#include "desktop/text_widgets_p.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QTextDocument>
#include <QWheelEvent>

#include "desktop/box_widgets_p.h"
#include "model/tqr.h"

namespace Tavrin::detail {

namespace {

const QString default_text_color = QStringLiteral("#e3e3e3");
const QString default_code_bg = QStringLiteral("#2f3136");

QString or_default(const std::string& value, const QString& fallback)
{
    return value.empty() ? fallback : QString::fromStdString(value);
}

}  // namespace

// ---------------------------------------------------------------- Markdown

MarkdownWidget::MarkdownWidget(QWidget* parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // No link navigates here or reaches the desktop directly: the view hands every
    // activated link to the open-URL slot, which decides what may be opened.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: 0; }"));
    viewport()->setAutoFillBackground(false);
    // A layout may change the width but not the height, which syncHeight derives from the width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF&) { syncHeight(); });
}

void MarkdownWidget::setStyle(const ResolvedStyle& style)
{
    // Kept as text, because render pastes both colours into HTML and CSS; they must be set before
    // the render call below.
    text_color = or_default(style.text_color, default_text_color);
    code_bg = or_default(style.code_bg, default_code_bg);

    const QColor color = parse_color(text_color.toStdString());
    QPalette pal = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, color);
        pal.setColor(group, QPalette::Link, color);
        pal.setColor(group, QPalette::LinkVisited, color);
        pal.setColor(group, QPalette::Base, Qt::transparent);
    }
    setPalette(pal);

    QFont doc_font = font();
    // Pixel sizes must be positive: 14.9 becomes 14, 0.4 truncates to 0 and is raised to 1, and
    // zero or less selects 15.
    doc_font.setPixelSize(style.font_size > 0 ? std::max(1, toolkit_int(style.font_size)) : 15);
    document()->setDefaultFont(doc_font);

    render();
}

void MarkdownWidget::render()
{
    QTextDocument scratch;
    // The exported HTML records the default font, so the scratch document needs the one the
    // visible document uses.
    scratch.setDefaultFont(document()->defaultFont());
    scratch.setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
    QString html = scratch.toHtml();
    // The Markdown reader marks code only by its font and writes links in plain blue.
    html.replace(QStringLiteral("font-family:'monospace';"),
                 QStringLiteral("font-family:'monospace'; background-color:") + code_bg + QStringLiteral(";"));
    html.replace(QStringLiteral("color:#0000ff;"), QStringLiteral("color:") + text_color + QStringLiteral(";"));

    // A default style sheet affects only HTML loaded after it, so this must come before setHtml.
    document()->setDefaultStyleSheet(QStringLiteral("pre { background-color:") + code_bg +
                                     QStringLiteral("; }a { color:") + text_color +
                                     QStringLiteral("; text-decoration: underline; }"));
    setHtml(html);
    // A widget its layout has not sized yet lays out at a width it will not keep:
    // the first resize sets the height, laying the text out once.
    if (testAttribute(Qt::WA_Resized))
        syncHeight();
}

// setFixedHeight can raise a resize that calls this again; the second pass finds the same height
// already fixed and stops there.
void MarkdownWidget::syncHeight()
{
    document()->setTextWidth(viewport()->width());
    // Rounded up so the last line is not cut off, as there are no scroll bars: 100.2 gives 101.
    const int h = toolkit_int(std::ceil(document()->size().height()));
    // A new widget may already be that tall by chance, without being held there.
    if (h > 0 && (h != height() || minimumHeight() != h || maximumHeight() != h))
        setFixedHeight(h);
}

void MarkdownWidget::wheelEvent(QWheelEvent* event)
{
    // The surrounding scroll area scrolls; this widget is always as tall as its content.
    event->ignore();
}

void MarkdownWidget::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the viewport has its new width when syncHeight reads it.
    QTextBrowser::resizeEvent(event);
    syncHeight();
}

// ---------------------------------------------------------------- QR

QrWidget::QrWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QrWidget::setData(const std::string& text)
{
    if (text == data && (text.empty() || size >= 1))
        return;
    // Stored even when encoding fails; size 0 then lets the same text be tried again.
    data = text;
    QrMatrix matrix = encode_qr(text);
    // A negative size is raised to 0 first, as the cast would turn it into a huge count.
    const auto cells = static_cast<std::size_t>(std::max(matrix.size, 0));
    // Size and modules change together, so a positive size always comes with size * size modules,
    // such as 441 for 21.
    if (matrix.size > 0 && matrix.modules.size() == cells * cells) {
        size = matrix.size;
        modules = std::move(matrix.modules);
    } else {
        size = 0;
        modules.clear();
    }
    update();
}

namespace {

// A module square whose listed corners are rounded, outlined from the top edge clockwise.
void add_module(QPainterPath& path, const QRectF& r, double radius, bool tl, bool tr, bool br, bool bl)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // arcTo takes the whole circle's box: with a side of 10 and a radius of 3.5, the top right box
    // runs from x + 3 to x + 10.
    const double d = 2 * radius;
    path.moveTo(tl ? x + radius : x, y);
    if (tr) {
        path.lineTo(x + w - radius, y);
        // Angles count counter-clockwise from three o'clock, so a sweep of -90 from 90 goes
        // clockwise from the top to the right side.
        path.arcTo(QRectF(x + w - d, y, d, d), 90, -90);
    } else {
        path.lineTo(x + w, y);
    }
    if (br) {
        path.lineTo(x + w, y + h - radius);
        path.arcTo(QRectF(x + w - d, y + h - d, d, d), 0, -90);
    } else {
        path.lineTo(x + w, y + h);
    }
    if (bl) {
        path.lineTo(x + radius, y + h);
        path.arcTo(QRectF(x, y + h - d, d, d), 270, -90);
    } else {
        path.lineTo(x, y + h);
    }
    if (tl) {
        path.lineTo(x, y + radius);
        path.arcTo(QRectF(x, y, d, d), 180, -90);
    } else {
        path.lineTo(x, y);
    }
    path.closeSubpath();
}

}  // namespace

QPainterPath qr_modules_path(const std::vector<std::uint8_t>& modules, std::int32_t n, const QRectF& area)
{
    QPainterPath path;
    // Every outline runs clockwise, so under this rule touching modules add up instead of
    // cancelling out.
    path.setFillRule(Qt::WindingFill);
    if (n <= 0 || modules.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        return path;
    const double cell = area.width() / n;
    const double radius = 0.35 * cell;
    const auto dark = [&](int x, int y) {
        // Positions outside the symbol count as light, so modules on its border can be rounded
        // too.
        return x >= 0 && y >= 0 && x < n && y < n && modules[static_cast<std::size_t>(y) * n + x] != 0;
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (!dark(x, y))
                continue;
            const bool up = dark(x, y - 1), down = dark(x, y + 1);
            const bool left = dark(x - 1, y), right = dark(x + 1, y);
            const QRectF square(area.x() + x * cell, area.y() + y * cell, cell, cell);
            // A corner is rounded only when both sides meeting there are light; diagonal
            // neighbours don't matter. The left end of a horizontal run rounds just its two left
            // corners.
            add_module(path, square, radius, !up && !left, !up && !right, !down && !right, !down && !left);
        }
    }
    return path;
}

void QrWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (opacity < 1)
        painter.setOpacity(std::max(opacity, 0.0));

    const QRectF whole(0, 0, width(), height());
    // Set before any drawing, so the rounded outline bounds the background and the symbol alike.
    painter.setClipPath(rounded_path(whole, style));
    const QBrush background = fill_brush(style.fill, style.fill_is_gradient, whole);
    if (background.style() != Qt::NoBrush)
        painter.fillRect(whole, background);

    if (size <= 0)
        return;
    const double avail_w = width() - style.padding_l - style.padding_r;
    const double avail_h = height() - style.padding_t - style.padding_b;
    const double side = std::min(avail_w, avail_h);
    if (side <= 0)
        return;
    // Centres the largest square inside the padding: a 120 by 100 widget with 10 on each side
    // leaves 100 by 80, so the side is 80 at x 20, y 10.
    const QRectF area(style.padding_l + (avail_w - side) / 2, style.padding_t + (avail_h - side) / 2, side, side);

    QColor dark = parse_color(style.text_color);
    if (!dark.isValid())
        dark = Qt::black;
    painter.fillPath(qr_modules_path(modules, size, area), dark);
}

}  // namespace Tavrin::detail
