#include "host/http_qt.h"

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

// The toolkit aborts a transfer when no bytes move for this long.
constexpr int transfer_timeout_ms = 30000;

QByteArray to_bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QNetworkReply* send_by_method(QNetworkAccessManager& manager, const QNetworkRequest& request,
                              const HttpRequest& http) {
    // Verbs compare case-sensitively: "get" goes out as the custom verb "get".
    if (http.method.empty() || http.method == "GET") {
        return manager.get(request);
    }
    if (http.method == "POST") {
        return manager.post(request, to_bytes(http.body));
    }
    if (http.method == "DELETE") {
        return manager.deleteResource(request);
    }
    return manager.sendCustomRequest(request, to_bytes(http.method), to_bytes(http.body));
}

}  // namespace

QNetworkRequest tolerant_request(const std::string& url) {
    return QNetworkRequest(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
}

void set_raw_headers(QNetworkRequest& request, const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        request.setRawHeader(to_bytes(name), to_bytes(value));
    }
}

HttpResponse response_from_reply(QNetworkReply& reply) {
    HttpResponse response;
    response.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply.readAll().toStdString();
    if (reply.error() != QNetworkReply::NoError && response.status == 0) {
        response.error = reply.errorString().toStdString();
    }
    return response;
}

void install_qt_http(TApp& app, QObject* owner) {
    auto* manager = new QNetworkAccessManager(owner ? owner : QCoreApplication::instance());
    app.http_handler = [manager, &app](const HttpRequest& http, HttpCompletion completion) {
        QNetworkRequest request = tolerant_request(http.url);
        request.setTransferTimeout(transfer_timeout_ms);
        if (!http.content_type.empty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, to_bytes(http.content_type));
        }
        set_raw_headers(request, http.headers);
        QNetworkReply* reply = send_by_method(*manager, request, http);
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [reply, completion = std::move(completion), &app] {
                             const HttpResponse response = response_from_reply(*reply);
                             reply->deleteLater();
                             if (completion) {
                                 completion(response);
                             }
                             if (app.render_handler) {
                                 app.render_handler();
                             }
                         });
    };
}

}  // namespace Tavrin
