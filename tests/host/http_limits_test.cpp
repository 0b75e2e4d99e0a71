/*
 * Checks how a request ends when its response is too large or too slow. The fixture installs the
 * HTTP handler with small limits, and get() sends one request to a local server and runs the event
 * loop until the completion has stored a response. Each fixture test sets the server's behaviour
 * before it calls get(), then reads the stored result. A request cut by a limit gives status 0 and
 * an error text that names the limit. The default limits are compared separately, without a
 * server.
 */
#include "desktop/net_limits.h"
#include "host/http_qt.h"

#include "http_qt_support.h"
#include "http_test_server.h"
#include "model/tapp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using Tavrin::HttpRequest;
using Tavrin::HttpResponse;
using Tavrin::TApp;
using Tavrin::TransferLimits;
using TavrinTest::TinyHttpServer;

namespace {

// Small limits, so that every limit is hit in well under a second.
constexpr TransferLimits small{64 * 1024, 300, 800, 10};

struct LimitsFixture : ::testing::Test {
    TApp app;
    TinyHttpServer server;
    std::optional<HttpResponse> response;
    int renders = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        Tavrin::install_qt_http(app, nullptr, small);
        app.render_handler = [this] { ++renders; };
    }

    // Runs before the members are destroyed, so replies go away while the app, the server and the
    // captured fixture still exist.
    void TearDown() override { TavrinTest::settle_network(); }

    void get(const QByteArray& path)
    {
        HttpRequest r;
        r.method = "GET";
        r.url = server.url(path).toStdString();
        app.http(r, [this](const HttpResponse& got) { response = got; });
        // 5000 ms is far above the 800 ms deadline, so a limit that fails to fire shows up as a
        // failed assertion instead of a hang.
        ASSERT_TRUE(TavrinTest::wait_until([this] { return response.has_value(); }, 5000));
    }
};

TEST(NetLimits, DefaultsAreTheDocumentedOnes)
{
    EXPECT_EQ(Tavrin::net_limits::http.max_response_bytes, 32 * 1024 * 1024);
    EXPECT_EQ(Tavrin::net_limits::http.idle_timeout_ms, 30000);
    EXPECT_LT(Tavrin::net_limits::image.max_response_bytes, Tavrin::net_limits::http.max_response_bytes);
    for (const TransferLimits& limits :
         {Tavrin::net_limits::http, Tavrin::net_limits::upload, Tavrin::net_limits::image}) {
        // With a deadline at or below the idle timeout, the idle timeout could never be the one
        // that ends a request.
        EXPECT_GT(limits.deadline_ms, limits.idle_timeout_ms);
        EXPECT_GT(limits.max_redirects, 0);
    }
}

TEST_F(LimitsFixture, AnEndlessStreamIsCutAtTheCap)
{
    server.endless("/endless");
    get("/endless");
    // The cap is 64 * 1024 = 65536 bytes. What arrived before the cut is dropped, and the failure
    // still requests one render.
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(response->error, "Response too large: more than 65536 bytes");
    EXPECT_EQ(renders, 1);
}

TEST_F(LimitsFixture, AnAnnouncedLengthOverTheCapIsCutAtTheHeaders)
{
    server.endless("/announced", 1024 * 1024 * 1024);
    get("/announced");
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->error, "Response too large: more than 65536 bytes");
}

TEST_F(LimitsFixture, ABodyOfExactlyTheCapArrivesWhole)
{
    // The boundary case: 65536 bytes are allowed, and only a further byte would be "more than" the
    // cap.
    const QByteArray body(small.max_response_bytes, 'b');
    server.respond(200, "OK", body);
    get("/");
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->error, "");
    EXPECT_EQ(response->body.size(), body.size());
}

TEST_F(LimitsFixture, AServerThatNeverAnswersTimesOut)
{
    // No data arrives at all, so the 300 ms idle timeout ends the request before the 800 ms
    // deadline can.
    server.silent("/silent");
    get("/silent");
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->error, "Request timed out: no data for 300 ms");
    EXPECT_EQ(renders, 1);
}

TEST_F(LimitsFixture, ASlowDripKeepsTheLineBusyUntilTheDeadline)
{
    server.drip("/drip", 40);
    get("/drip");
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->body, "");
    // Bytes kept moving, so only the deadline could end it.
    EXPECT_EQ(response->error, "Request timed out: not complete after 800 ms");
}

}  // namespace
