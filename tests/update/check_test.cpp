/*
 * Drives an update check from the request to the callback without a network. check_for_updates
 * hands its request to the app's http_handler, where the fake stores the completion; a test later
 * calls reply, which runs that completion on the spot. The time of the check is then written to
 * the settings store and passed to store_handler before the user's callback runs. The fixture
 * notes the state of the store at each of these moments, so the tests can check the order as well
 * as the final values.
 */
#include "update/tupdate.h"

#include "model/tapp.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Tavrin::HttpRequest;
using Tavrin::HttpResponse;
using Tavrin::TApp;
using Tavrin::UpdateOptions;
using Tavrin::UpdateResult;

namespace {

using Completion = Tavrin::HttpCompletion;

// Records every request and keeps its completion until the test replies.
struct FakeHttp {
    // Both lists grow together, so one index names a request and its completion.
    std::vector<HttpRequest> requests;
    std::vector<Completion> pending;

    // The handler captures the address of this object, which therefore has to stay in place for as
    // long as the app may send requests.
    void install(TApp& app)
    {
        app.http_handler = [this](const HttpRequest& request, Completion completion) {
            requests.push_back(request);
            pending.push_back(std::move(completion));
        };
    }

    // The completion runs before this returns. It also stays in the list, so indexes don't shift
    // and replies can come in any order; an index without a request throws from at().
    void reply(std::size_t index, int status, const std::string& body, const std::string& error = {})
    {
        HttpResponse response;
        response.status = status;
        response.body = body;
        response.error = error;
        pending.at(index)(response);
    }
};

// What the callback saw, including the store as it stood when the callback ran.
struct Recorder {
    // The three lists get one entry per callback, so equal indexes belong to the same call.
    std::vector<UpdateResult> results;
    std::vector<std::string> last_check_seen;
    std::vector<std::size_t> persisted_seen;
};

// GoogleTest builds a new fixture for each test, so the store, the requests and the records start
// empty.
struct CheckFixture : ::testing::Test {
    TApp app;
    FakeHttp http;
    Recorder recorder;
    std::vector<std::pair<std::string, std::string>> persisted;
    std::vector<std::string> in_memory_when_persisted;

    void SetUp() override
    {
        // The versions in the response table are chosen around this one.
        app.app_version = "1.2.0";
        app.store_handler = [this](const std::string& key, const std::string& value) {
            persisted.emplace_back(key, value);
            // Reading the app here, inside the handler, shows whether memory was updated before
            // the handler was told.
            in_memory_when_persisted.push_back(app.env(key));
        };
        http.install(app);
    }

    // The returned function writes into the fixture, so it mustn't be called after the test has
    // ended. It copies the store's state at once, since a later look couldn't tell what was
    // written before the callback.
    Tavrin::UpdateCallback callback()
    {
        return [this](const UpdateResult& result) {
            recorder.results.push_back(result);
            recorder.last_check_seen.push_back(app.env("update.last_check"));
            recorder.persisted_seen.push_back(persisted.size());
        };
    }

    static UpdateOptions options(const std::string& platform_key = "linux")
    {
        UpdateOptions options;
        options.manifest_url = "https://example.org/manifest.json";
        options.platform_key = platform_key;
        return options;
    }
};

// The version goes into the JSON unescaped, so it mustn't contain quotes or backslashes. Only
// linux has an address of its own; other platform keys get the download page "P".
std::string manifest(const std::string& version)
{
    return R"({"version":")" + version +
        R"(","notes_url":"N","download_page":"P","platforms":{"linux":{"url":"U"}}})";
}

// The first group of fields is fed to the reply and the rest is expected in the result. The name
// only labels failures.
struct ResponseCase {
    std::string name;
    int status;
    std::string body;
    std::string transport_error;
    bool ok;
    std::string error;
    bool update_available;
    std::string latest_version;
};

// Against the running 1.2.0, "V1.2" counts as equal because the prefix is dropped and the absent
// part reads as zero, and 1.2.0-rc.1 counts as older than its release. Status 0 stands for a
// failed transport, with "network failure" filling in for a missing text. Rows with a failing
// status and a valid 9.0 manifest prove that the body is then ignored.
const std::vector<ResponseCase> response_cases = {
    {"newer patch", 200, manifest("1.2.1"), "", true, "", true, "1.2.1"},
    {"same version with prefix", 200, manifest("V1.2"), "", true, "", false, "V1.2"},
    {"pre-release of the running version", 200, manifest("1.2.0-rc.1"), "", true, "", false, "1.2.0-rc.1"},
    {"older", 200, manifest("1.1.9"), "", true, "", false, "1.1.9"},
    {"body not JSON", 200, "<html>", "", false, "manifest is not a JSON object", false, ""},
    {"trailing comma", 200, R"({"version":"9",})", "", false, "manifest is not a JSON object", false, ""},
    {"version a number", 200, R"({"version":2})", "", false, "manifest has no \"version\"", false, ""},
    {"not found", 404, manifest("9.0"), "", false, "manifest fetch returned HTTP 404", false, ""},
    {"server error ignores body", 500, manifest("9.0"), "", false, "manifest fetch returned HTTP 500", false, ""},
    {"negative status", -7, "", "", false, "manifest fetch returned HTTP -7", false, ""},
    {"transport failure without text", 0, "", "", false, "network failure", false, ""},
    {"transport failure with text", 0, manifest("9.0"), "Host not found", false, "Host not found", false, ""},
};

}  // namespace

TEST_F(CheckFixture, SendsOneGetAndWaitsForTheReply)
{
    Tavrin::check_for_updates(app, options(), callback());

    ASSERT_EQ(http.requests.size(), 1u);
    const HttpRequest& request = http.requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://example.org/manifest.json");
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.content_type, "");
    // Sending alone records nothing; the time is stored once a reply arrives.
    EXPECT_TRUE(recorder.results.empty());
    // Counting the key tells an absent entry from an empty one.
    EXPECT_EQ(app.settings_store.count("update.last_check"), 0u);
    EXPECT_TRUE(persisted.empty());
}

TEST_F(CheckFixture, ResponsesGiveTheirResultAfterRecordingTheCheck)
{
    for (const ResponseCase& c : response_cases) {
        SCOPED_TRACE(c.name);
        // All rows share one app, so what the previous row left has to go, or an old stamp could
        // pass for a new one.
        app.settings_store.erase("update.last_check");
        persisted.clear();
        in_memory_when_persisted.clear();
        recorder = {};
        // Assignment empties the lists but keeps the object's address, which the handler holds.
        http = {};
        http.install(app);

        // The two clock readings enclose the reply, so the stamp must lie between them, with
        // equality allowed because they count whole seconds.
        const std::time_t before = std::time(nullptr);
        Tavrin::check_for_updates(app, options(), callback());
        ASSERT_EQ(http.pending.size(), 1u);
        http.reply(0, c.status, c.body, c.transport_error);
        const std::time_t after = std::time(nullptr);

        ASSERT_EQ(recorder.results.size(), 1u);
        const UpdateResult& result = recorder.results[0];
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.update_available, c.update_available);
        EXPECT_EQ(result.latest_version, c.latest_version);
        if (c.ok) {
            EXPECT_EQ(result.notes_url, "N");
            EXPECT_EQ(result.download_page, "P");
            EXPECT_EQ(result.download_url, "U");
        }

        // The check is on record, in memory and persisted, before the callback runs.
        const std::string stamp = recorder.last_check_seen[0];
        // This has to stop the test, because stoll throws on an empty string.
        ASSERT_FALSE(stamp.empty());
        EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
        const long long seconds = std::stoll(stamp);
        EXPECT_GE(seconds, static_cast<long long>(before));
        EXPECT_LE(seconds, static_cast<long long>(after));
        // One store write was already counted when the callback ran, which proves the order.
        EXPECT_EQ(recorder.persisted_seen[0], 1u);
        ASSERT_EQ(persisted.size(), 1u);
        EXPECT_EQ(persisted[0].first, "update.last_check");
        EXPECT_EQ(persisted[0].second, stamp);
        // The store handler is told only after the in-memory store holds the value.
        EXPECT_EQ(in_memory_when_persisted.at(0), stamp);
    }
}

// A missing address or app version ends the check before anything is sent, and such a check leaves
// no stamp.
TEST_F(CheckFixture, EarlyFailuresCallBackAtOnceAndWriteNothing)
{
    UpdateOptions no_url = options();
    no_url.manifest_url.clear();
    Tavrin::check_for_updates(app, no_url, callback());

    app.app_version.clear();
    // The address is back in these options, so the cleared version is what fails.
    Tavrin::check_for_updates(app, options(), callback());
    // An empty callback has to be skipped, as calling an empty std::function throws. That is why
    // three calls give two results.
    Tavrin::check_for_updates(app, options(), {});

    ASSERT_EQ(recorder.results.size(), 2u);
    EXPECT_FALSE(recorder.results[0].ok);
    EXPECT_EQ(recorder.results[0].error, "no update manifest url configured");
    EXPECT_FALSE(recorder.results[1].ok);
    EXPECT_EQ(recorder.results[1].error, "no app version set");
    EXPECT_TRUE(http.requests.empty());
    EXPECT_TRUE(app.settings_store.empty());
    EXPECT_TRUE(persisted.empty());
}

// Unlike a missing address or version, a missing handler counts as a check made, so the stamp is
// written although the result is an error.
TEST_F(CheckFixture, WithoutHttpHandlerCompletesAtOnceAndStillRecords)
{
    app.http_handler = {};
    Tavrin::check_for_updates(app, options(), callback());

    ASSERT_EQ(recorder.results.size(), 1u);
    EXPECT_FALSE(recorder.results[0].ok);
    EXPECT_EQ(recorder.results[0].error, "no http handler installed");
    EXPECT_FALSE(recorder.last_check_seen[0].empty());
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_EQ(persisted[0].first, "update.last_check");
}

TEST_F(CheckFixture, CompletionUsesVersionOfReplyTimeAndItsOwnPlatformKey)
{
    {
        // The options change and are destroyed before the reply, so the completion needs its own
        // copy of the key. Had it seen "windows", the address would be "P" instead of "U".
        UpdateOptions temporary = options("linux");
        Tavrin::check_for_updates(app, temporary, callback());
        temporary.platform_key = "windows";
    }
    // 1.2.5 is newer than the 1.2.0 of the request but older than 1.3.0, so the result shows which
    // version was compared.
    app.app_version = "1.3.0";
    http.reply(0, 200, manifest("1.2.5"));

    ASSERT_EQ(recorder.results.size(), 1u);
    EXPECT_TRUE(recorder.results[0].ok);
    EXPECT_FALSE(recorder.results[0].update_available);
    EXPECT_EQ(recorder.results[0].download_url, "U");
}

TEST_F(CheckFixture, ConcurrentChecksReportSeparately)
{
    Tavrin::check_for_updates(app, options("linux"), callback());
    Tavrin::check_for_updates(app, options("mac"), callback());
    ASSERT_EQ(http.pending.size(), 2u);

    // Replying in reverse order puts the mac result first. Its address is the page "P", since the
    // manifest has no mac entry, and the later 404 doesn't disturb it.
    http.reply(1, 200, manifest("2.0"));
    http.reply(0, 404, "");

    ASSERT_EQ(recorder.results.size(), 2u);
    EXPECT_TRUE(recorder.results[0].ok);
    EXPECT_TRUE(recorder.results[0].update_available);
    EXPECT_EQ(recorder.results[0].download_url, "P");
    EXPECT_EQ(recorder.results[1].error, "manifest fetch returned HTTP 404");
    EXPECT_EQ(persisted.size(), 2u);
}

// Both handlers are optional: without them the reply still completes and the stamp is kept in
// memory.
TEST_F(CheckFixture, EmptyCallbackAndNoStoreHandlerStillRecordInMemory)
{
    app.store_handler = {};
    Tavrin::check_for_updates(app, options(), {});
    http.reply(0, 200, manifest("9.9"));
    EXPECT_FALSE(app.env("update.last_check").empty());
}

// Only the version is required. The linux entry has no url, so the address falls back to the
// download page, which is empty here as well.
TEST_F(CheckFixture, ManifestWithoutAddressesStillSucceeds)
{
    Tavrin::check_for_updates(app, options(), callback());
    http.reply(0, 200, R"({"version":"2.0","platforms":{"linux":{}}})");

    ASSERT_EQ(recorder.results.size(), 1u);
    const UpdateResult& result = recorder.results[0];
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.update_available);
    EXPECT_EQ(result.download_page, "");
    EXPECT_EQ(result.download_url, "");
    EXPECT_EQ(result.notes_url, "");
}
