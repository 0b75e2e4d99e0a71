/*
 * Lets the user choose a file, reads it into memory and sends it as a multipart form, following
 * redirects. The installed handler blocks in the chooser, prepares the request with the helpers
 * shared with plain HTTP, and gives send_following_redirects() a function that builds a new form
 * for each hop with a body. A cancelled choice or an unreadable file reaches the completion before
 * the handler returns; otherwise it gets the outcome once the transfer has ended.
 */
#include "host/file_upload_qt.h"

#include "host/http_qt.h"
#include "host/http_redirect.h"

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

// Callers may leave the completion empty, and calling an empty std::function would throw.
void complete(const UploadCompletion& completion, const UploadResult& result) {
    if (completion) {
        completion(result);
    }
}

// The form comes back without a parent, so the caller has to give it an owner.
QHttpMultiPart* single_file_form(const QString& mime_type, const QString& file_name, const QByteArray& content,
                                 const std::string& field) {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, mime_type);
    // Both placeholders are filled at once, so a "%2" inside the field name stays as written.
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                       .arg(form_data_quoted(QString::fromStdString(field)), form_data_quoted(file_name)));
    part.setBody(content);
    form->append(part);
    return form;
}

}  // namespace

// For example, a"b.png becomes a%22b.png. A "%" already in the text is left alone, so the escaping
// cannot be reversed reliably.
QString form_data_quoted(QString text) {
    text.replace(QLatin1Char('"'), QLatin1String("%22"));
    text.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    text.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return text;
}

// Looks for plain substrings: "image/png,image/webp" gives the image filter, while a text naming
// both kinds, or neither, gives the one for all files. The two narrower filters still let the user
// switch to all files.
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

void install_qt_uploader(TApp& app, QObject* owner, const TransferLimits& limits) {
    // One manager serves every upload made through this handler.
    auto* manager = new QNetworkAccessManager(owner ? owner : QCoreApplication::instance());
    // The limits are copied because the caller's object may be gone by the time a file is picked.
    // The app is held by reference, so it must outlive both the handler and any transfer still
    // running.
    app.upload_handler = [manager, &app, limits](const std::string& method, const std::string& accepted_types,
                                         const std::string& url, const HeaderList& headers,
                                         const std::string& field, UploadCompletion completion) {
        // The chooser runs its own event loop, so other events are still handled while this call
        // waits. An empty path means that the user cancelled.
        const QString path =
            QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Choose a file"),
                                         QString(), upload_name_filter(accepted_types));
        if (path.isEmpty()) {
            // Cancelling sets its own flag and no error text, so the caller can tell it from a
            // failure.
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
        // The whole file is kept in memory because a redirect such as 307 needs the same content
        // sent again.
        const QByteArray content = file.readAll();
        file.close();

        QNetworkRequest request = tolerant_request(url);
        set_raw_headers(request, headers);
        // Every hop of a redirect sends a fresh form; the form dies with its reply.
        auto send = [manager, field, mime = QMimeDatabase().mimeTypeForFile(path).name(),
                     name = QFileInfo(path).fileName(), content](const QNetworkRequest& hop, const std::string& verb,
                                                                 bool with_body) {
            // After a redirect has turned the request into a GET, only the verb goes out, with no
            // form.
            if (!with_body) {
                return manager->sendCustomRequest(hop, QByteArray::fromStdString(verb));
            }
            QHttpMultiPart* form = single_file_form(mime, name, content, field);
            QNetworkReply* reply = manager->sendCustomRequest(hop, QByteArray::fromStdString(verb), form);
            // Qt reads the form while the upload is under way, so it must live on after this
            // function returns; as a child of the reply it is freed together with it.
            form->setParent(reply);
            return reply;
        };
        send_following_redirects(std::move(request), method, std::move(send), limits,
                                 [completion = std::move(completion), &app](const TransferOutcome& outcome) {
                                     const HttpResponse response = response_from_outcome(outcome);
                                     UploadResult result;
                                     result.status = response.status;
                                     result.body = response.body;
                                     result.error = response.error;
                                     // The completion runs before the repaint, so that what it
                                     // changes in the app is already there to be drawn.
                                     complete(completion, result);
                                     if (app.render_handler) {
                                         app.render_handler();
                                     }
                                 });
    };
}

}  // namespace Tavrin
