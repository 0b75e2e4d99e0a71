/*
 * Collects the body of one network reply under a size cap, an idle timeout and a deadline, then
 * hands the result to a callback. watch_reply puts the limits, the callback and the growing body
 * into one Watch that the signal handlers and timers share. A limit that is hit goes through
 * cut_short, which records the reason and aborts; the finished handler then turns the Watch into a
 * TransferOutcome. Normal ends and aborts therefore leave by the same path.
 */
#include "desktop/net_transfer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace Tavrin {

namespace {

// Each handler's closure holds it by shared_ptr, so it lasts as long as the reply's connections
// do.
struct Watch {
    TransferLimits limits;
    TransferDone done;
    QByteArray body;
    QString cut;  // why the reply was aborted; empty while it runs on its own
};

void cut_short(QNetworkReply* reply, Watch& watch, const QString& why)
{
    // The first limit hit keeps its reason, and a reply that has already finished keeps its real
    // outcome.
    if (!watch.cut.isEmpty() || reply->isFinished())
        return;
    // Set before abort(), because finished runs inside that call and outcome_of decides by this
    // text.
    watch.cut = why;
    watch.body.clear();
    // Emits finished at once.
    reply->abort();
}

bool over_cap(const Watch& watch, qint64 bytes)
{
    // A cap of 0 or less means none. Exactly the cap still passes: with 8388608, a body of 8388609
    // bytes is the first to be cut.
    return watch.limits.max_response_bytes > 0 && bytes > watch.limits.max_response_bytes;
}

void check_announced_size(QNetworkReply* reply, Watch& watch)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Refuses an oversized body before it is downloaded. Without a Content-Length header, collect
    // finds the excess as bytes arrive.
    if (length.isValid() && over_cap(watch, length.toLongLong()))
        cut_short(reply, watch, too_large_error(watch.limits.max_response_bytes));
}

void collect(QNetworkReply* reply, Watch& watch)
{
    if (!watch.cut.isEmpty())
        return;
    watch.body += reply->readAll();
    if (over_cap(watch, watch.body.size()))
        cut_short(reply, watch, too_large_error(watch.limits.max_response_bytes));
}

TransferOutcome outcome_of(QNetworkReply& reply, Watch& watch)
{
    TransferOutcome outcome;
    if (!watch.cut.isEmpty()) {
        outcome.error = watch.cut;
        return outcome;
    }
    outcome.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.body = std::move(watch.body);
    outcome.body += reply.readAll();
    // An HTTP error such as 404 also sets reply.error(), but it has a status, so its body is
    // delivered and the error text stays empty.
    if (reply.error() != QNetworkReply::NoError && outcome.status == 0)
        outcome.error = reply.errorString();
    return outcome;
}

QTimer* idle_timer(QNetworkReply* reply, const std::shared_ptr<Watch>& watch)
{
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(watch->limits.idle_timeout_ms);
    QObject::connect(idle, &QTimer::timeout, reply, [reply, watch] {
        cut_short(reply, *watch, idle_timeout_error(watch->limits.idle_timeout_ms));
    });
    // Any byte moving either way counts as progress.
    const auto restart = [idle] { idle->start(); };
    QObject::connect(reply, &QNetworkReply::readyRead, idle, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, restart);
    idle->start();
    return idle;
}

void arm_deadline(QNetworkReply* reply, const std::shared_ptr<Watch>& watch, QDeadlineTimer deadline)
{
    if (deadline.isForever())
        return;
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, watch] {
        cut_short(reply, *watch, deadline_error(watch->limits.deadline_ms));
    });
    // A redirected request gets only what is left: 45000 ms into a 60000 ms deadline, the timer
    // runs for 15000 ms. The minimum keeps the 64-bit value within int.
    timer->start(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT32_MAX)));
}

}  // namespace

QDeadlineTimer request_deadline(const TransferLimits& limits)
{
    return limits.deadline_ms > 0 ? QDeadlineTimer(limits.deadline_ms) : QDeadlineTimer(QDeadlineTimer::Forever);
}

QString too_large_error(std::int64_t max_bytes)
{
    return QStringLiteral("Response too large: more than %1 bytes").arg(max_bytes);
}

QString idle_timeout_error(std::int32_t idle_ms)
{
    return QStringLiteral("Request timed out: no data for %1 ms").arg(idle_ms);
}

QString deadline_error(std::int32_t deadline_ms)
{
    return QStringLiteral("Request timed out: not complete after %1 ms").arg(deadline_ms);
}

void watch_reply(QNetworkReply* reply, const TransferLimits& limits, QDeadlineTimer deadline, TransferDone done)
{
    auto watch = std::make_shared<Watch>();
    watch->limits = limits;
    watch->done = std::move(done);

    QTimer* idle = limits.idle_timeout_ms > 0 ? idle_timer(reply, watch) : nullptr;
    arm_deadline(reply, watch, deadline);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [reply, watch] { check_announced_size(reply, *watch); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, watch] { collect(reply, *watch); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, watch, idle] {
        if (idle)
            idle->stop();
        const TransferOutcome outcome = outcome_of(*reply, *watch);
        reply->deleteLater();
        // Taken out first: the callback may start the next request of a chain.
        const TransferDone finish = std::move(watch->done);
        if (finish)
            finish(*reply, outcome);
    });
}

}  // namespace Tavrin
