/*
 * Checks a text as a web address and passes it to the desktop only when the check returns an empty
 * reason; otherwise the reason becomes the printed line.
 */
#include "host/open_url.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <cstdio>

namespace Tavrin {

std::string open_url_refusal(const QUrl& url) {
    const std::string only = ": only http and https URLs are opened";
    if (!url.isValid()) return "not opening an invalid URL" + only;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) return "not opening a URL without a scheme" + only;
    if (scheme != "http" && scheme != "https") return "not opening a URL of scheme \"" + scheme.toStdString() + "\"" + only;
    if (url.host().isEmpty()) return "not opening an " + scheme.toStdString() + " URL without a host";
    return {};
}

void open_url_if_web(const std::string& text) {
    if (text.empty()) return;
    // Tolerant parsing repairs small mistakes but adds no scheme, so "example.org" is refused for
    // having none.
    const QUrl url(QString::fromStdString(text), QUrl::TolerantMode);
    const std::string refusal = open_url_refusal(url);
    if (!refusal.empty()) {
        std::fprintf(stderr, "Tavrin: %s.\n", refusal.c_str());
        return;
    }
    QDesktopServices::openUrl(url);
}

}  // namespace Tavrin
