/*
 * Sends a request one hop at a time and decides after each reply whether to go on.
 * send_following_redirects() puts the request and its settings into a shared Chain, send_hop()
 * sends it and watches the reply, and on_hop_done() either reports the outcome or adjusts the
 * request and sends the next hop. The callback of the pending hop holds the Chain, which keeps it
 * alive between replies.
 */
#include "host/http_redirect.h"

#include <memory>
#include <utility>

#include <QNetworkReply>
#include <QUrl>

namespace Tavrin {

namespace {

// What one request carries from hop to hop. Request, method, with_body and the redirect count
// change on the way; the rest is set once at the start.
struct Chain {
    QNetworkRequest request;
    std::string method;
    bool with_body = true;
    HopSender send;
    TransferLimits limits;
    // Fixed before the first hop and passed on to each later one, so a row of redirects shares one
    // time budget instead of starting a new one each time.
    QDeadlineTimer deadline;
    std::function<void(const TransferOutcome&)> done;
    std::int32_t redirects = 0;
};

// Other 3xx codes, such as 304, are handed to the caller as final answers.
bool is_redirect(std::int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int default_port(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

void remove_header(QNetworkRequest& request, const QByteArray& name)
{
    // rawHeaderList() returns a list of its own, so the request can be changed during the loop.
    // Setting a null value removes the header, and the caseless match finds "cookie" as well as
    // "Cookie".
    for (const QByteArray& present : request.rawHeaderList()) {
        if (present.compare(name, Qt::CaseInsensitive) == 0)
            request.setRawHeader(present, QByteArray());
    }
}

TransferOutcome refused(const QString& why)
{
    TransferOutcome outcome;
    outcome.error = why;
    return outcome;
}

// Fetch's rule: a 303 turns anything but GET and HEAD into a GET, a 301 or 302 turns a POST into one.
void rewrite_method(Chain& chain, std::int32_t status)
{
    // A PUT answered with 303 becomes a GET, but answered with 302 it stays a PUT with its body.
    // 307 and 308 change nothing, and an empty method already counts as GET.
    const bool to_get = (status == 303 && chain.method != "GET" && chain.method != "HEAD" && !chain.method.empty()) ||
                        ((status == 301 || status == 302) && chain.method == "POST");
    if (!to_get)
        return;
    chain.method = "GET";
    // Nothing sets this back, so later hops go without the body too, even after a 307.
    chain.with_body = false;
    // Drops the raw header too, whatever its spelling.
    chain.request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
}

void send_hop(const std::shared_ptr<Chain>& chain);

void on_hop_done(const std::shared_ptr<Chain>& chain, QNetworkReply& reply, const TransferOutcome& outcome)
{
    const QByteArray location = reply.rawHeader("Location");
    // A redirect status without a Location header gives no place to go, so that reply is reported
    // as the result.
    if (!outcome.error.isEmpty() || !is_redirect(outcome.status) || location.isEmpty()) {
        chain->done(outcome);
        return;
    }
    const QUrl from = reply.url();
    // Location may be relative, so it is resolved against the address of this hop: "c" seen from
    // "/a/b" leads to "/a/c".
    const QUrl to = from.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    // Compared before the count goes up: with a limit of 2, two redirects are followed and the
    // third is refused; with 0 the first one is.
    const QString refusal = chain->redirects >= chain->limits.max_redirects
                                ? QStringLiteral("Too many redirects: more than %1").arg(chain->limits.max_redirects)
                                : redirect_refusal(from, to);
    if (!refusal.isEmpty()) {
        chain->done(refused(refusal));
        return;
    }
    ++chain->redirects;
    // The headers leave the stored request itself, so they stay away even if a later hop returns
    // to the first origin.
    if (!same_origin(from, to)) {
        remove_header(chain->request, "Authorization");
        remove_header(chain->request, "Cookie");
    }
    rewrite_method(*chain, outcome.status);
    chain->request.setUrl(to);
    send_hop(chain);
}

void send_hop(const std::shared_ptr<Chain>& chain)
{
    QNetworkReply* reply = chain->send(chain->request, chain->method, chain->with_body);
    watch_reply(reply, chain->limits, chain->deadline,
                [chain](QNetworkReply& done, const TransferOutcome& outcome) { on_hop_done(chain, done, outcome); });
}

}  // namespace

QString redirect_refusal(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("Redirect refused: \"%1\" is not an http or https address").arg(to.scheme());
    if (from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        return QStringLiteral("Redirect refused: from https to http");
    return {};
}

bool same_origin(const QUrl& a, const QUrl& b)
{
    // A missing port is read as the scheme's default, so an https address with port 443 written
    // out matches one without a port.
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(default_port(a.scheme())) == b.port(default_port(b.scheme()));
}

void send_following_redirects(QNetworkRequest request, const std::string& method, HopSender send,
                              const TransferLimits& limits, std::function<void(const TransferOutcome&)> done)
{
    auto chain = std::make_shared<Chain>();
    // Without this, Qt 6 follows redirects itself by default, and on_hop_done() would not get to
    // check them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    chain->request = std::move(request);
    chain->method = method;
    chain->send = std::move(send);
    chain->limits = limits;
    chain->deadline = request_deadline(limits);
    chain->done = std::move(done);
    send_hop(chain);
}

}  // namespace Tavrin
