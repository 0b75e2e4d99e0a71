#pragma once

#include <string>

class QUrl;

namespace Tavrin {

// The open-URL slot's one gate, so that every caller (the update prompt's links,
// Markdown links, application code) gets it: only absolute http and https
// addresses with a host reach the desktop's opener. An empty text is ignored;
// anything else is refused with one line on standard error naming its scheme.
void open_url_if_web(const std::string& text);

// Why `url` is not handed to the desktop, empty when it is (for the line on standard error).
std::string open_url_refusal(const QUrl& url);

}  // namespace Tavrin
