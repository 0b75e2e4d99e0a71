#pragma once

// Private to the desktop renderer: the Markdown viewer and the QR symbol.

#include <cstdint>
#include <string>
#include <vector>

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

#include "model/tstyle.h"

namespace Tavrin::detail {

// Markdown in the theme's colours, exactly as tall as its content; never scrolls itself.
class MarkdownWidget : public QTextBrowser {
public:
    explicit MarkdownWidget(QWidget* parent = nullptr);

    QString text;        // Markdown source
    QString text_color;  // text and links
    QString code_bg;     // code spans and blocks

    // Colours and font from the style, then renders again.
    void setStyle(const ResolvedStyle& style);
    // Converts `text` and shows it.
    void render();
    // Fixes the widget's height to the document's height at the current width.
    void syncHeight();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// A QR symbol with rounded outer corners over the node's background.
class QrWidget : public QWidget {
public:
    explicit QrWidget(QWidget* parent = nullptr);

    std::string data;                   // the text encoded
    std::int32_t size = 0;              // modules per side; 0: nothing encoded
    std::vector<std::uint8_t> modules;  // 1 dark, 0 light, row by row
    ResolvedStyle style;
    double opacity = 1;

    // Encodes a new text; an unchanged text is encoded again only when its last encoding failed.
    void setData(const std::string& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The dark modules of a symbol of side n as one winding-filled path over `area`
// (a square), each module's convex outer corners rounded by 0.35 of its side.
QPainterPath qr_modules_path(const std::vector<std::uint8_t>& modules, std::int32_t n, const QRectF& area);

}  // namespace Tavrin::detail
