/*
 * Performs the app's HTTP requests through Qt's network stack and supplies the conversions that
 * uploads share. The installed handler turns an HttpRequest into a QNetworkRequest and hands it to
 * send_following_redirects(), which calls back into send_by_method() for each hop. When the
 * transfer ends, its outcome is converted to an HttpResponse for the completion, and then a
 * repaint is requested.
 */
#include "host/http_qt.h"

#include "host/http_redirect.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <utility>

namespace Tavrin {

namespace {

// The length is passed explicitly, so a zero byte inside a body does not cut it short.
QByteArray to_bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// An empty method counts as GET. GET and DELETE go out without the body even if one was given;
// POST and custom verbs send it, empty or not.
QNetworkReply* send_by_method(QNetworkAccessManager& manager, const QNetworkRequest& request,
                              const std::string& method, const std::string& body) {
    // Verbs compare case-sensitively: "get" goes out as the custom verb "get".
    if (method.empty() || method == "GET") {
        return manager.get(request);
    }
    if (method == "POST") {
        return manager.post(request, to_bytes(body));
    }
    if (method == "DELETE") {
        return manager.deleteResource(request);
    }
    return manager.sendCustomRequest(request, to_bytes(method), to_bytes(body));
}

}  // namespace

QNetworkRequest tolerant_request(const std::string& url) {
    // Tolerant parsing repairs common slips instead of rejecting the address: a path "/a b" goes
    // out as "/a%20b".
    return QNetworkRequest(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
}

void set_raw_headers(QNetworkRequest& request, const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        request.setRawHeader(to_bytes(name), to_bytes(value));
    }
}

HttpResponse response_from_outcome(const TransferOutcome& outcome) {
    HttpResponse response;
    response.status = outcome.status;
    response.body = outcome.body.toStdString();
    response.error = outcome.error.toStdString();
    return response;
}

void install_qt_http(TApp& app, QObject* owner, const TransferLimits& limits) {
    auto* manager = new QNetworkAccessManager(owner ? owner : QCoreApplication::instance());
    // The app is held by reference and used when a transfer ends, so it has to outlive pending
    // requests; the limits are a copy.
    app.http_handler = [manager, &app, limits](const HttpRequest& http, HttpCompletion completion) {
        QNetworkRequest request = tolerant_request(http.url);
        // Set before the caller's own headers, so a Content-Type among those replaces this one.
        if (!http.content_type.empty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, to_bytes(http.content_type));
        }
        set_raw_headers(request, http.headers);
        // The body is copied into the function because it may be needed again on a later hop, when
        // the HttpRequest passed in may no longer exist.
        auto send = [manager, body = http.body](const QNetworkRequest& hop, const std::string& method,
                                                bool with_body) {
            return send_by_method(*manager, hop, method, with_body ? body : std::string());
        };
        send_following_redirects(std::move(request), http.method, std::move(send), limits,
                                 [completion = std::move(completion), &app](const TransferOutcome& outcome) {
                                     // An empty completion is allowed, and the repaint below still
                                     // happens then.
                                     if (completion) {
                                         completion(response_from_outcome(outcome));
                                     }
                                     if (app.render_handler) {
                                         app.render_handler();
                                     }
                                 });
    };
}

}  // namespace Tavrin
