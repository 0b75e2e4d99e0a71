/*
 * Checks which redirects the HTTP handler follows and what it sends on the next hop. Tests script
 * redirects on loopback servers, send one request that carries credentials, and then read both the
 * final response and the requests the servers recorded. The HTTPS tests do the same with a TLS
 * server whose certificate is made at run time. The last group calls redirect_refusal and
 * same_origin directly on pairs of addresses, without a network. Server answers must be set before
 * send() or get(), because these block until the completion has run.
 */
#include "host/http_qt.h"
#include "host/http_redirect.h"

#include "http_qt_support.h"
#include "http_test_server.h"
#include "model/tapp.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using Tavrin::HttpRequest;
using Tavrin::HttpResponse;
using Tavrin::TApp;
using TavrinTest::TinyHttpServer;

namespace {

// Two servers on different ports are two origins.
struct RedirectFixture : ::testing::Test {
    TApp app;
    TinyHttpServer origin;
    TinyHttpServer other;
    std::optional<HttpResponse> response;

    void SetUp() override
    {
        ASSERT_TRUE(origin.listening());
        ASSERT_TRUE(other.listening());
        Tavrin::install_qt_http(app);
    }

    // Waits for open replies while both servers and the captured fixture are still alive.
    void TearDown() override { TavrinTest::settle_network(); }

    HttpRequest with_credentials(const std::string& method, const QByteArray& path)
    {
        HttpRequest r;
        r.method = method;
        r.url = origin.url(path).toStdString();
        // "cookie" is in lower case so that the tests also cover name matching without regard to
        // case. X-Keep is the ordinary header that should survive a change of origin.
        r.headers = {{"Authorization", "Bearer secret"}, {"cookie", "session=1"}, {"X-Keep", "kept"}};
        return r;
    }

    void send(const HttpRequest& r)
    {
        // The completion arrives through the event loop, so the result is there only after the
        // wait below.
        app.http(r, [this](const HttpResponse& got) { response = got; });
        ASSERT_TRUE(TavrinTest::wait_until([this] { return response.has_value(); }));
    }
};

TEST_F(RedirectFixture, SameOriginRedirectKeepsTheCredentials)
{
    origin.redirect("/start", 302, "/final");
    // This answer has no path of its own: it serves /final, while /start keeps its redirect.
    origin.respond(200, "OK", "arrived");
    send(with_credentials("GET", "/start"));
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "arrived");
    ASSERT_EQ(origin.requests().size(), 2u);
    EXPECT_EQ(origin.requests()[1].target, "/final");
    EXPECT_EQ(origin.requests()[1].header("Authorization"), "Bearer secret");
    EXPECT_EQ(origin.requests()[1].header("Cookie"), "session=1");
}

TEST_F(RedirectFixture, RedirectToAnotherOriginDropsAuthorizationAndCookie)
{
    // A full address is needed here, since a bare path would stay on the same origin.
    origin.redirect("/start", 302, other.url("/elsewhere"));
    other.respond(200, "OK", "other");
    send(with_credentials("GET", "/start"));
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "other");
    ASSERT_EQ(other.requests().size(), 1u);
    const auto& got = other.requests()[0];
    EXPECT_EQ(got.target, "/elsewhere");
    // Counting shows that the header is absent, where an empty value from header() could also mean
    // that it was sent empty.
    EXPECT_EQ(got.count("Authorization"), 0);
    EXPECT_EQ(got.count("Cookie"), 0);
    EXPECT_EQ(got.header("X-Keep"), "kept");
}

// The chain runs from origin to other and back to origin. The last address has the same origin as
// the first, yet the credentials are not restored. The handler therefore has to remember the drop
// along the chain; comparing the target only with the starting address would send them again.
TEST_F(RedirectFixture, CredentialsStayDroppedWhenTheChainComesBack)
{
    origin.redirect("/start", 307, other.url("/bounce"));
    other.redirect("/bounce", 307, origin.url("/back"));
    origin.respond(200, "OK", "home");
    send(with_credentials("GET", "/start"));
    EXPECT_EQ(response->body, "home");
    ASSERT_EQ(origin.requests().size(), 2u);
    EXPECT_EQ(origin.requests()[1].target, "/back");
    EXPECT_EQ(origin.requests()[1].count("Authorization"), 0);
    EXPECT_EQ(origin.requests()[1].count("Cookie"), 0);
}

// One row of the method table. The wire_ fields describe the second request, the one sent after
// the redirect.
struct MethodCase {
    const char* name;
    int status;
    const char* method;
    QByteArray wire_method;
    QByteArray wire_body;
};

class RedirectMethod : public RedirectFixture, public ::testing::WithParamInterface<MethodCase> {};

// Sends a form to an address that redirects and checks the follow-up request. The body and its
// Content-Type go together: a 302 after POST arrives as GET with neither, while a 307 after POST
// arrives as POST with "a=1" and one Content-Type header.
TEST_P(RedirectMethod, FollowsTheBrowsersRule)
{
    origin.redirect("/form", GetParam().status, "/next");
    HttpRequest r = with_credentials(GetParam().method, "/form");
    r.body = "a=1";
    r.content_type = "application/x-www-form-urlencoded";
    send(r);
    ASSERT_EQ(origin.requests().size(), 2u);
    const auto& next = origin.requests()[1];
    EXPECT_EQ(next.method, GetParam().wire_method);
    EXPECT_EQ(next.body, GetParam().wire_body);
    EXPECT_EQ(next.count("Content-Type"), GetParam().wire_body.isEmpty() ? 0 : 1);
}

// In these rows 303 turns both POST and PUT into GET, 301 and 302 turn POST into GET, and 302
// leaves PUT alone. 307 and 308 keep the method and the body.
INSTANTIATE_TEST_SUITE_P(Cases, RedirectMethod,
                         ::testing::Values(MethodCase{"SeeOtherPostBecomesGet", 303, "POST", "GET", ""},
                                           MethodCase{"SeeOtherPutBecomesGet", 303, "PUT", "GET", ""},
                                           MethodCase{"FoundPostBecomesGet", 302, "POST", "GET", ""},
                                           MethodCase{"MovedPostBecomesGet", 301, "POST", "GET", ""},
                                           MethodCase{"FoundKeepsPut", 302, "PUT", "PUT", "a=1"},
                                           MethodCase{"TemporaryKeepsPost", 307, "POST", "POST", "a=1"},
                                           MethodCase{"PermanentKeepsPost", 308, "POST", "POST", "a=1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RedirectFixture, AnEndlessLoopStopsAtTheLimit)
{
    origin.redirect("/loop", 302, "/loop");
    send(with_credentials("GET", "/loop"));
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->error, "Too many redirects: more than 10");
    // The first request plus 10 followed redirects make 11. The redirect in the eleventh answer is
    // the one that exceeds the limit.
    EXPECT_EQ(origin.requests().size(), 11u);
}

TEST_F(RedirectFixture, RedirectToALocalFileIsRefused)
{
    // Qt's network access can also open file: addresses, so the scheme has to be checked before
    // the next hop is started. The empty body below shows that no file content came through.
    origin.redirect("/start", 302, "file:///etc/passwd");
    send(with_credentials("GET", "/start"));
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(response->error, "Redirect refused: \"file\" is not an http or https address");
}

// Without a Location there is nowhere to go, so the 302 is delivered like any other response, with
// its body and no second request.
TEST_F(RedirectFixture, ARedirectWithoutLocationIsTheAnswer)
{
    origin.respond(302, "Found", "no location");
    send(with_credentials("GET", "/"));
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->body, "no location");
    EXPECT_EQ(origin.requests().size(), 1u);
}

// A certificate for 127.0.0.1 made for this test program by the openssl tool,
// trusted by the process's default TLS configuration while the fixture lives.
class TrustedLoopbackCertificate {
public:
    // Every early return leaves ready_ false and the default configuration unchanged, and the
    // HTTPS tests are then skipped.
    TrustedLoopbackCertificate()
    {
        if (!dir_.isValid() || QStandardPaths::findExecutable("openssl").isEmpty())
            return;
        const QString key = dir_.filePath("key.pem");
        const QString cert = dir_.filePath("cert.pem");
        QProcess openssl;
        // The result is self-signed, so the same certificate can serve as its own authority on the
        // client side. The tests connect by IP address, which is why the address is also given as
        // a subjectAltName. -nodes leaves the key unencrypted, so it can be read below without a
        // passphrase.
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                                  "-out", cert});
        // waitForFinished returns false both when the tool did not start and when it takes longer
        // than 30 seconds.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
        QFile key_file(key);
        if (certificates.isEmpty() || !key_file.open(QIODevice::ReadOnly))
            return;
        server_config_ = QSslConfiguration::defaultConfiguration();
        server_config_.setLocalCertificate(certificates.front());
        // The algorithm has to be named for QSslKey and must match the "ec" key type requested
        // above.
        server_config_.setPrivateKey(QSslKey(key_file.readAll(), QSsl::Ec));
        // Starts from the saved configuration and adds one authority to it, so the ones already
        // trusted stay. Setting it as the default lets the handler's requests use it without being
        // told about it.
        QSslConfiguration client = saved_;
        client.addCaCertificate(certificates.front());
        QSslConfiguration::setDefaultConfiguration(client);
        ready_ = true;
    }
    // Also runs when setup gave up early; it then puts back the configuration that is already in
    // place.
    ~TrustedLoopbackCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }
    // A copy would restore the old configuration when it is destroyed, while the original still
    // needs the changed one.
    TrustedLoopbackCertificate(const TrustedLoopbackCertificate&) = delete;
    TrustedLoopbackCertificate& operator=(const TrustedLoopbackCertificate&) = delete;

    bool ready() const { return ready_; }
    const QSslConfiguration& server_config() const { return server_config_; }

private:
    QTemporaryDir dir_;
    // Initialised before the constructor body runs, so it holds the default from before the
    // change.
    QSslConfiguration saved_ = QSslConfiguration::defaultConfiguration();
    QSslConfiguration server_config_;
    bool ready_ = false;
};

struct HttpsRedirect : ::testing::Test {
    // Declared first and so destroyed last: the trust setting is undone only after the servers and
    // the app are gone.
    TrustedLoopbackCertificate certificate;
    // Created in SetUp, because its configuration is usable only once the certificate is known to
    // be ready.
    std::unique_ptr<TinyHttpServer> secure;
    TinyHttpServer plain;
    TApp app;
    std::optional<HttpResponse> response;

    void SetUp() override
    {
        if (!QSslSocket::supportsSsl() || !certificate.ready())
            GTEST_SKIP() << "no TLS back end or no openssl tool to make a certificate";
        secure = std::make_unique<TinyHttpServer>(certificate.server_config());
        ASSERT_TRUE(secure->listening());
        ASSERT_TRUE(plain.listening());
        Tavrin::install_qt_http(app);
    }

    void TearDown() override { TavrinTest::settle_network(); }

    void get(const QByteArray& url)
    {
        HttpRequest r;
        r.url = url.toStdString();
        r.headers = {{"Authorization", "Bearer secret"}};
        app.http(r, [this](const HttpResponse& got) { response = got; });
        ASSERT_TRUE(TavrinTest::wait_until([this] { return response.has_value(); }));
    }
};

TEST_F(HttpsRedirect, RedirectWithinHttpsIsFollowed)
{
    secure->redirect("/start", 302, "/final");
    secure->respond(200, "OK", "secure answer");
    get(secure->url("/start"));
    EXPECT_EQ(response->status, 200) << response->error;
    EXPECT_EQ(response->body, "secure answer");
    ASSERT_EQ(secure->requests().size(), 2u);
    // Both hops have the same https origin, so the credentials stay.
    EXPECT_EQ(secure->requests()[1].header("Authorization"), "Bearer secret");
}

TEST_F(HttpsRedirect, RedirectFromHttpsToHttpIsNeverFollowed)
{
    secure->redirect("/start", 302, plain.url("/downgraded"));
    get(secure->url("/start"));
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(response->error, "Redirect refused: from https to http");
    // The refusal can be reported before a stray connection would reach the server. The extra 50
    // ms gives such a request time to be recorded.
    TavrinTest::pump_events(50);
    EXPECT_TRUE(plain.requests().empty()) << "nothing went out over plain http";
}

// followed and same_origin are separate results: going from http up to https on the same host is
// followed, although it is a change of origin.
struct RuleCase {
    const char* name;
    const char* from;
    const char* to;
    bool followed;
    bool same_origin;
};

class RedirectRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RedirectRule, NeverDownToHttpNorOutOfTheWeb)
{
    const QUrl from(GetParam().from);
    const QUrl to(GetParam().to);
    // An empty refusal text means that the redirect may be followed.
    EXPECT_EQ(Tavrin::redirect_refusal(from, to).isEmpty(), GetParam().followed);
    EXPECT_EQ(Tavrin::same_origin(from, to), GetParam().same_origin);
}

// In "HttpSamePlace" the two addresses are one origin because host names ignore case, 80 is the
// default port of http, and the path does not count. "OtherPort" differs only in its port, which
// is enough for a new origin. "CapitalHttpsToHttp" shows that the scheme is compared without
// regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectRule,
    ::testing::Values(RuleCase{"HttpsToHttp", "https://a.test/x", "http://a.test/x", false, false},
                      RuleCase{"HttpsToHttpsElsewhere", "https://a.test/x", "https://b.test/", true, false},
                      RuleCase{"HttpUpToHttps", "http://a.test/x", "https://a.test/x", true, false},
                      RuleCase{"HttpSamePlace", "http://a.test/x", "http://A.test:80/y", true, true},
                      RuleCase{"OtherPort", "http://a.test/x", "http://a.test:8080/x", true, false},
                      RuleCase{"CapitalHttpsToHttp", "HTTPS://a.test/", "http://a.test/", false, false},
                      RuleCase{"ToFile", "http://a.test/", "file:///etc/passwd", false, false},
                      RuleCase{"ToFtp", "https://a.test/", "ftp://a.test/", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
