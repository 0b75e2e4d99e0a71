#pragma once

#include <string>

#include "desktop/net_limits.h"
#include "desktop/net_transfer.h"
#include "model/tapp.h"

class QNetworkReply;
class QObject;
class QNetworkRequest;

namespace Tavrin {

// Fills TApp::http_handler with requests sent through the toolkit's network stack,
// each held to `limits` (see desktop/net_limits.h for the defaults). The access
// manager, and with it every pending reply, belongs to `owner` (none: the application object).
void install_qt_http(TApp& app, QObject* owner = nullptr, const TransferLimits& limits = net_limits::http);

// A request for the URL parsed tolerantly, carrying the header pairs in order;
// a later pair replaces an earlier one of the same name.
QNetworkRequest tolerant_request(const std::string& url);
void set_raw_headers(QNetworkRequest& request, const HeaderList& headers);

// Status, body and error of a finished transfer. The error text comes only
// without an HTTP status, so an error status comes with its body alone.
HttpResponse response_from_outcome(const TransferOutcome& outcome);

}  // namespace Tavrin
