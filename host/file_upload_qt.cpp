#include "host/file_upload_qt.h"

#include "host/http_qt.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <utility>

namespace Tavrin {

namespace {

void complete(const UploadCompletion& completion, const UploadResult& result) {
    if (completion) {
        completion(result);
    }
}

QHttpMultiPart* single_file_form(const QString& path, const QByteArray& content,
                                 const std::string& field) {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QMimeDatabase().mimeTypeForFile(path).name());
    // Both placeholders are filled at once, so a "%2" inside the field name stays as written.
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                       .arg(QString::fromStdString(field), QFileInfo(path).fileName()));
    part.setBody(content);
    form->append(part);
    return form;
}

}  // namespace

QString upload_name_filter(const std::string& accepted_types) {
    const bool images = accepted_types.find("image/") != std::string::npos;
    const bool videos = accepted_types.find("video/") != std::string::npos;
    if (images && !videos) {
        return QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.gif);;All files (*)");
    }
    if (videos && !images) {
        return QStringLiteral("Videos (*.mp4 *.webm *.mov);;All files (*)");
    }
    return QStringLiteral("All files (*)");
}

void install_qt_uploader(TApp& app, QObject* owner) {
    auto* manager = new QNetworkAccessManager(owner ? owner : QCoreApplication::instance());
    app.upload_handler = [manager, &app](const std::string& method, const std::string& accepted_types,
                                         const std::string& url, const HeaderList& headers,
                                         const std::string& field, UploadCompletion completion) {
        const QString path =
            QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Choose a file"),
                                         QString(), upload_name_filter(accepted_types));
        if (path.isEmpty()) {
            UploadResult cancelled;
            cancelled.cancelled = true;
            complete(completion, cancelled);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            UploadResult unreadable;
            unreadable.error = "Couldn't open the selected file.";
            complete(completion, unreadable);
            return;
        }
        const QByteArray content = file.readAll();
        file.close();

        QNetworkRequest request = tolerant_request(url);
        set_raw_headers(request, headers);
        // An upload may take as long as it takes.
        request.setTransferTimeout(0);
        QHttpMultiPart* form = single_file_form(path, content, field);
        QNetworkReply* reply = manager->sendCustomRequest(
            request, QByteArray::fromStdString(method), form);
        form->setParent(reply);
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [reply, completion = std::move(completion), &app] {
                             const HttpResponse response = response_from_reply(*reply);
                             reply->deleteLater();
                             UploadResult result;
                             result.status = response.status;
                             result.body = response.body;
                             result.error = response.error;
                             complete(completion, result);
                             if (app.render_handler) {
                                 app.render_handler();
                             }
                         });
    };
}

}  // namespace Tavrin
