#pragma once

// One network reply read under limits: its body is collected as it arrives, and
// the reply is aborted when the body grows too large, when nothing moves for too
// long, or when the request's deadline passes.

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include "desktop/net_limits.h"

class QNetworkReply;

namespace Tavrin {

struct TransferOutcome {
    std::int32_t status = 0;  // HTTP status; 0 without one, and whenever the reply was cut short
    QByteArray body;          // empty when cut short
    QString error;            // the transport error or the limit hit, only when the status is 0
};

// Runs once, when the reply has finished; the reply is already scheduled for deletion.
using TransferDone = std::function<void(QNetworkReply& reply, const TransferOutcome& outcome)>;

// Watches a reply from right after it was sent. `deadline` ends the whole request, so a
// redirect chain shares one; the idle timeout and the size cap hold for this reply.
void watch_reply(QNetworkReply* reply, const TransferLimits& limits, QDeadlineTimer deadline, TransferDone done);

// The deadline of a request that starts now; none for a deadline of 0 or less.
QDeadlineTimer request_deadline(const TransferLimits& limits);

// The error texts of the three limits.
QString too_large_error(std::int64_t max_bytes);
QString idle_timeout_error(std::int32_t idle_ms);
QString deadline_error(std::int32_t deadline_ms);

}  // namespace Tavrin
