#pragma once

#include <string>

#include "model/tapp.h"

class QNetworkReply;
class QObject;
class QNetworkRequest;

namespace Tavrin {

// Fills TApp::http_handler with requests sent through the toolkit's network stack.
// The access manager, and with it every pending reply, belongs to `owner`
// (none: the application object).
void install_qt_http(TApp& app, QObject* owner = nullptr);

// A request for the URL parsed tolerantly, carrying the header pairs in order;
// a later pair replaces an earlier one of the same name.
QNetworkRequest tolerant_request(const std::string& url);
void set_raw_headers(QNetworkRequest& request, const HeaderList& headers);

// Status, body and transport error of a finished reply. The error text is kept
// only when no HTTP status arrived, so an error status comes with its body alone.
HttpResponse response_from_reply(QNetworkReply& reply);

}  // namespace Tavrin
