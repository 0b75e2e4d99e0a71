#pragma once

// placeholder: the owner of the Markdown and QR widgets replaces this file
// whole. It only declares what the view calls, with do-nothing bodies.

#include <string>

#include <QString>
#include <QTextBrowser>
#include <QWidget>

#include "model/tstyle.h"

namespace Tavrin::detail {

class MarkdownWidget : public QTextBrowser {
public:
    explicit MarkdownWidget(QWidget* parent = nullptr) : QTextBrowser(parent) {}

    QString text;

    void setStyle(const ResolvedStyle&) {}
    void render() {}
};

class QrWidget : public QWidget {
public:
    explicit QrWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    std::string data;
    ResolvedStyle style;
    double opacity = 1;

    void setData(const std::string& text) { data = text; }
};

}  // namespace Tavrin::detail
