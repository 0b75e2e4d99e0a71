#pragma once

// Requests that follow their redirects by hand, so that no hop can carry the
// caller's credentials to another origin or leave https for http.

#include <functional>
#include <string>

#include <QByteArray>
#include <QNetworkRequest>

#include "desktop/net_transfer.h"

class QNetworkReply;

namespace Tavrin {

// Sends one hop: the request, the method to use and whether the original body goes along
// (a 303, and a 301 or 302 after a POST, turn the request into a body-less GET).
using HopSender = std::function<QNetworkReply*(const QNetworkRequest& request, const std::string& method,
                                               bool with_body)>;

// Sends `request` with `method` and follows up to limits.max_redirects redirects; `done`
// runs once with the last reply's outcome. A redirect to another origin drops the
// Authorization and Cookie headers; one from https to http, or to a scheme other than
// http and https, ends the request with status 0 and an error saying why.
void send_following_redirects(QNetworkRequest request, const std::string& method, HopSender send,
                              const TransferLimits& limits, std::function<void(const TransferOutcome&)> done);

// Why a redirect from `from` to `to` is not followed, empty when it is: only http and
// https targets, and never from https down to http.
QString redirect_refusal(const QUrl& from, const QUrl& to);

// Whether two addresses share scheme, host and port.
bool same_origin(const QUrl& a, const QUrl& b);

}  // namespace Tavrin
