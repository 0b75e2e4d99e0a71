/*
 * Checks what the HTTP handler puts on the wire and what it gives back to the application. send()
 * passes one request to the handler, makes sure that nothing was reported before the call
 * returned, and runs the event loop until both the completion and the render request have been
 * logged. The tests then compare the stored response, the order of the logged events and the
 * request that the local server recorded. Tests that are only about the outgoing request set no
 * answer and leave it to the server's default.
 */
#include "host/http_qt.h"

#include "http_qt_support.h"
#include "http_test_server.h"
#include "model/tapp.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Tavrin::HttpRequest;
using Tavrin::HttpResponse;
using Tavrin::TApp;
using TavrinTest::TinyHttpServer;

namespace {

struct HttpFixture : ::testing::Test {
    TApp app;
    TinyHttpServer server;
    std::vector<std::string> events;  // "done" and "render", in the order they happened
    std::optional<HttpResponse> response;

    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        Tavrin::install_qt_http(app);
        app.render_handler = [this] { events.push_back("render"); };
    }

    // The wait happens while the fixture is intact, since the callbacks write to its members.
    void TearDown() override { TavrinTest::settle_network(); }

    HttpRequest request(const std::string& method, const std::string& path = "/")
    {
        HttpRequest r;
        r.method = method;
        r.url = server.url(QByteArray::fromStdString(path)).toStdString();
        return r;
    }

    // Meant for one call per test: events is not cleared, so a second call would fail the first
    // assertion.
    void send(const HttpRequest& r)
    {
        app.http(r, [this](const HttpResponse& got) {
            events.push_back("done");
            response = got;
        });
        ASSERT_TRUE(events.empty()) << "the completion ran before the handler returned";
        // Waits for two events, not just for the response, because the render request comes after
        // the completion.
        ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }));
    }

    // Usable only after send(), when the server has recorded a request.
    const TavrinTest::ReceivedRequest& received() const { return server.requests().at(0); }
};

TEST_F(HttpFixture, SuccessCarriesStatusAndBodyThenRequestsARender)
{
    server.respond(200, "OK", "hello body");
    send(request("GET", "/path?q=1"));
    // The completion comes first, so a render already sees what it stored.
    EXPECT_EQ(events, (std::vector<std::string>{"done", "render"}));
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello body");
    EXPECT_EQ(response->error, "");
    EXPECT_EQ(received().target, "/path?q=1");
}

TEST_F(HttpFixture, ErrorStatusKeepsItsBodyWithoutErrorText)
{
    server.respond(404, "Not Found", "no such thing");
    send(request("GET"));
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, "no such thing");
    // A 404 is a complete answer from the server, so there is no error text. Status 0 is kept for
    // requests that got no usable answer.
    EXPECT_EQ(response->error, "");
}

TEST_F(HttpFixture, RefusedConnectionGivesStatusZeroAndTheToolkitsErrorText)
{
    HttpRequest r;
    r.method = "GET";
    // Uses a port on which nothing listens, in place of the fixture's server, so the connection
    // itself fails.
    r.url = "http://127.0.0.1:" + std::to_string(TavrinTest::closed_loopback_port()) + "/";
    send(r);
    EXPECT_EQ(events, (std::vector<std::string>{"done", "render"}));
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(response->error, "Connection refused");
}

TEST_F(HttpFixture, HeadersGoOutInTheirOrder)
{
    HttpRequest r = request("GET");
    r.headers = {{"X-Third", "3"}, {"X-First", "1"}, {"X-Second", "2"}};
    send(r);
    const auto& got = received();
    EXPECT_EQ(got.header("X-Third"), "3");
    EXPECT_EQ(got.header("X-First"), "1");
    EXPECT_EQ(got.header("X-Second"), "2");
    // The names are not in alphabetical order, so a handler that sorted its headers would fail
    // here.
    EXPECT_LT(got.position("X-Third"), got.position("X-First"));
    EXPECT_LT(got.position("X-First"), got.position("X-Second"));
}

struct ContentTypeCase {
    const char* name;
    std::string content_type;
    Tavrin::HeaderList headers;
    QByteArray wire_value;  // empty: no Content-Type header at all
};

class ContentTypeRule : public HttpFixture,
                        public ::testing::WithParamInterface<ContentTypeCase> {};

// In "RawPairReplacesIt" content_type is text/plain and the raw header says application/json. One
// Content-Type arrives, with the raw value. The lower-case row shows that names are matched
// without regard to case.
TEST_P(ContentTypeRule, OnlyANonEmptyTypeIsSentAndALaterRawPairWins)
{
    HttpRequest r = request("GET");
    r.content_type = GetParam().content_type;
    r.headers = GetParam().headers;
    send(r);
    const QByteArray expected = GetParam().wire_value;
    EXPECT_EQ(received().header("Content-Type"), expected);
    // header() is empty for a missing header too, so the count proves that none was sent, or just
    // one.
    EXPECT_EQ(received().count("Content-Type"), expected.isEmpty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeRule,
    ::testing::Values(ContentTypeCase{"Empty", "", {}, ""},
                      ContentTypeCase{"Set", "text/plain", {}, "text/plain"},
                      ContentTypeCase{"RawPairReplacesIt",
                                      "text/plain",
                                      {{"Content-Type", "application/json"}},
                                      "application/json"},
                      ContentTypeCase{"LowerCaseRawPairReplacesIt",
                                      "text/plain",
                                      {{"content-type", "a/b"}},
                                      "a/b"},
                      ContentTypeCase{"RawPairAlone", "", {{"content-type", "a/b"}}, "a/b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpFixture, ALaterRawPairReplacesAnEarlierOneOfTheSameName)
{
    HttpRequest r = request("GET");
    // X-Other stands between the two equal names, so the replacement has to work by name and not
    // just for neighbours.
    r.headers = {{"X-Twice", "first"}, {"X-Other", "o"}, {"X-Twice", "second"}};
    send(r);
    EXPECT_EQ(received().header("X-Twice"), "second");
    EXPECT_EQ(received().count("X-Twice"), 1);
}

struct MethodCase {
    const char* name;
    std::string method;
    std::string body;
    QByteArray wire_method;
    QByteArray wire_body;
};

class MethodRule : public HttpFixture, public ::testing::WithParamInterface<MethodCase> {};

// The body is set in every case, so the rows that expect an empty wire body prove that the handler
// drops it for that verb.
TEST_P(MethodRule, VerbIsChosenCaseSensitively)
{
    HttpRequest r = request(GetParam().method);
    r.body = GetParam().body;
    r.content_type = "text/plain";
    send(r);
    EXPECT_EQ(received().method, GetParam().wire_method);
    EXPECT_EQ(received().body, GetParam().wire_body);
}

// An empty method means GET. Lower-case "get" does not match it and goes out as a custom verb,
// with its body. DELETE is sent without one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MethodRule,
    ::testing::Values(MethodCase{"EmptyIsGet", "", "ignored", "GET", ""},
                      MethodCase{"Get", "GET", "ignored", "GET", ""},
                      MethodCase{"LowerCaseGetIsItsOwnVerb", "get", "b", "get", "b"},
                      MethodCase{"Post", "POST", "a=1&b=2", "POST", "a=1&b=2"},
                      MethodCase{"DeleteHasNoBody", "DELETE", "ignored", "DELETE", ""},
                      MethodCase{"Put", "PUT", "put body", "PUT", "put body"},
                      MethodCase{"CustomVerb", "PATCH", "patch", "PATCH", "patch"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpFixture, BodyBytesPassUnchanged)
{
    HttpRequest r = request("POST");
    r.content_type = "application/octet-stream";
    // The length is given because a plain C string would end at the zero byte after "a". The bytes
    // 0xff and 0xfe are not valid UTF-8, so a detour through text would change them.
    r.body = std::string("a\0b\xff\r\n", 6);
    server.respond(200, "OK", QByteArray("\0\x01\xfe", 3));
    send(r);
    EXPECT_EQ(received().body, QByteArray(r.body.data(), 6));
    EXPECT_EQ(response->body, std::string("\0\x01\xfe", 3));
}

TEST_F(HttpFixture, UrlIsParsedTolerantly)
{
    // The space is not legal in a URL; it is encoded as %20 instead of making the request fail.
    send(request("GET", "/a b"));
    EXPECT_EQ(received().target, "/a%20b");
}

TEST_F(HttpFixture, FinishedRepliesAreDeletedByTheEventLoop)
{
    // Taken before the request, so that replies which already exist do not affect the comparison.
    const auto replies_before = QCoreApplication::instance()->findChildren<QNetworkReply*>().size();
    send(request("GET"));
    // Deferred deletion needs the event loop to run again after the completion.
    TavrinTest::pump_events(30);
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QNetworkReply*>().size(), replies_before);
}

TEST_F(HttpFixture, EmptyCompletionStillRequestsARender)
{
    // send() cannot be used here: it passes a completion and waits for two events, and only the
    // render is expected.
    app.http(request("GET"), {});
    ASSERT_TRUE(TavrinTest::wait_until([this] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"render"}));
}

TEST_F(HttpFixture, InstallingAgainReplacesTheSlot)
{
    // Clearing the slot first shows that the second install fills it again.
    app.http_handler = nullptr;
    Tavrin::install_qt_http(app);
    server.respond(204, "No Content", "");
    send(request("GET"));
    EXPECT_EQ(response->status, 204);
    // One request on the wire means that installing twice does not send twice.
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
