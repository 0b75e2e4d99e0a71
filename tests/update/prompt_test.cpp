/*
 * Drives the update prompt through a real TApp whose timer, HTTP, URL and store slots are replaced
 * by recorders, so time passes and replies arrive only when a test says so. A test first adjusts
 * settings or slots, then calls wire(), because the manifest address, platform key and interval
 * are read at that moment. After that, fire() runs a recorded timer, click() dispatches a button
 * press and reply() answers the newest outstanding request. Outcomes are read from the model's
 * hidden paths, text overrides and settings, and in two tests also from the built render tree.
 */
#include "update/update_prompt.h"

#include "model/tapp.h"
#include "tests/support/render_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Tavrin::HttpRequest;
using Tavrin::HttpResponse;
using Tavrin::RenderNode;
using Tavrin::TApp;

namespace {

using TavrinTest::find_node;
using TavrinTest::source_path;

const std::string dialog = "App/Update Dialog";
const std::string status = dialog + "/Body/Status";
const std::string download = dialog + "/Body/Actions/Download Button";
const std::string notes = dialog + "/Body/Actions/Notes Button";
const std::string skip = dialog + "/Body/Actions/Skip Button";
const std::string later = dialog + "/Body/Actions/Later Button";
const std::string dialog_exit = dialog + "/Titlebar/Exit Button";
const std::string section = "App/Demo Window/Settings Menu/App Settings/Version Section";
const std::string current_version = section + "/Current Version";
const std::string check_button = section + "/Actions/Check Updates Button";

const std::string manifest_url = "https://updates.example.test/downloads/tavrin/latest.json";

// An empty url leaves out the whole "platforms" object, while an empty notes_url is still written
// as an empty string. The arguments are pasted in without escaping, so they must not contain
// quotes or backslashes.
std::string manifest(const std::string& version, const std::string& notes_url = "https://example.test/notes",
                     const std::string& url = "https://example.test/tavrin.AppImage")
{
    std::string text = R"({"version":")" + version + R"(","notes_url":")" + notes_url + R"(")";
    if (!url.empty())
        text += R"(,"platforms":{"linux-x86_64":{"url":")" + url + R"("}})";
    return text + "}";
}


// The model as the desktop host leaves it before the build callback, with
// service slots that record what they are asked to do.
struct PromptFixture : ::testing::Test {
    TApp app;
    // Entries stay here after they run, so index 0 remains the first check and can be fired again.
    std::vector<std::pair<std::int32_t, std::function<void()>>> timers;
    // Grows with each request and is not reduced by reply(), so its size counts what was sent so
    // far; replies holds just the unanswered completions.
    std::vector<HttpRequest> requests;
    std::vector<Tavrin::HttpCompletion> replies;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> stored;

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a
        // half-initialised model.
        ASSERT_TRUE(app.init(source_path("themes"), source_path("styles"), "Dark (vevarurizivurizov)",
                             {source_path("examples/demo/styles")}));
        app.root_layer = "App";
        // The baseline for the comparisons below: 3.1.0 is newer, 2.9 is older and 3.0.1 is equal.
        app.app_version = "3.0.1";
        app.settings_store["update.manifest_url"] = manifest_url;
        app.settings_store["update.platform_key"] = "linux-x86_64";
        // Storing the action instead of running it lets a test look at the state between arming
        // and firing.
        app.timer_handler = [this](std::int32_t ms, std::function<void()> action) {
            timers.emplace_back(ms, std::move(action));
        };
        app.http_handler = [this](const HttpRequest& request, Tavrin::HttpCompletion completion) {
            requests.push_back(request);
            replies.push_back(std::move(completion));
        };
        app.open_url_handler = [this](const std::string& url) { opened.push_back(url); };
        app.store_handler = [this](const std::string& key, const std::string& value) {
            stored.emplace_back(key, value);
        };
    }

    // Kept out of SetUp so that a test can change settings or remove slots before they are read.
    void wire() { Tavrin::wire_update_prompt(app, "App", "Demo Window"); }

    // Runs the pending timer with the given index as the host would.
    void fire(std::size_t index)
    {
        // Runs a copy, because a periodic action arms its successor through timer_handler. That
        // appends to timers and may reallocate the vector, which would destroy the function while
        // it is running.
        auto action = timers.at(index).second;
        action();
    }

    void reply(int status_code, const std::string& body, const std::string& error = {})
    {
        // A fatal assertion in a helper leaves the helper, not the test, so the caller continues
        // with its own checks.
        ASSERT_FALSE(replies.empty());
        HttpResponse response;
        response.status = status_code;
        response.body = body;
        response.error = error;
        // Taken off the list before it runs, so a completion that sends another request finds the
        // list consistent. The newest request is answered first.
        auto completion = std::move(replies.back());
        replies.pop_back();
        completion(response);
    }

    void click(const std::string& path) { app.dispatch(path, "click"); }

    // What reached the store handler for the skip key ("update.last_check" goes there too).
    std::vector<std::string> skip_writes() const
    {
        // Empty values are kept, so a written "" gives {""} and can be told apart from no write at
        // all.
        std::vector<std::string> values;
        for (const auto& [key, value] : stored) {
            if (key == "update.skip_version")
                values.push_back(value);
        }
        return values;
    }

    // Looks at this one path. A button inside a hidden dialog is not reported as hidden unless it
    // is listed itself.
    bool hidden(const std::string& path) const { return app.hidden_paths.count(path) != 0; }
    std::string text(const std::string& path) const
    {
        const auto it = app.text_overrides.find(path);
        return it == app.text_overrides.end() ? std::string("<none>") : it->second;
    }

    // The automatic check 3000 ms after start, answered with the body.
    void automatic_check(const std::string& body, int status_code = 200)
    {
        // Fires the same recorded timer on every call, so a test can repeat the automatic check
        // without going through the periodic one.
        fire(0);
        reply(status_code, body);
    }

    void manual_check(const std::string& body, int status_code = 200, const std::string& error = {})
    {
        // The click already shows the progress message and sends the request; the reply then
        // replaces that message.
        click(check_button);
        reply(status_code, body, error);
    }

    // The state for progress, errors and "up to date": the dialog is open, the three offer buttons
    // are hidden and the remaining one reads "Close".
    void expect_message(const std::string& message)
    {
        EXPECT_EQ(text(status), message);
        EXPECT_FALSE(hidden(dialog));
        EXPECT_TRUE(hidden(download));
        EXPECT_TRUE(hidden(notes));
        EXPECT_TRUE(hidden(skip));
        EXPECT_EQ(text(later), "Close");
    }

    // Leaves the Download and Notes buttons to the caller, since their visibility depends on the
    // addresses in the manifest.
    void expect_offer(const std::string& version)
    {
        EXPECT_EQ(text(status), "Version " + version + " is available. You have 3.0.1.");
        EXPECT_FALSE(hidden(dialog));
        EXPECT_FALSE(hidden(skip));
        EXPECT_EQ(text(later), "Later");
    }
};

}  // namespace

TEST_F(PromptFixture, WithoutManifestOnlyTheVersionShows)
{
    app.settings_store.erase("update.manifest_url");
    wire();

    EXPECT_EQ(text(current_version), "Version 3.0.1");
    EXPECT_TRUE(hidden(dialog));
    EXPECT_TRUE(hidden(check_button));
    EXPECT_TRUE(timers.empty());
    // Without a manifest address the handlers are not installed at all, so this checks more than
    // hidden buttons.
    for (const auto& path : {dialog_exit, later, download, notes, skip, check_button})
        EXPECT_EQ(app.click_handlers.count(path), 0u) << path;

    // Builds the tree to show that the overrides take effect: the version text appears on its
    // node, and hidden paths have no node.
    const RenderNode tree = app.build_render_tree();
    const RenderNode* version = find_node(tree, current_version);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text, "Version 3.0.1");
    EXPECT_EQ(find_node(tree, dialog), nullptr);
    EXPECT_EQ(find_node(tree, check_button), nullptr);
}

TEST_F(PromptFixture, DevelopmentBuildFailsEveryCheckQuietlyUnlessAsked)
{
    // With an empty version the check fails before a request is made and the callback runs inside
    // the call, so no reply() is needed here.
    app.app_version.clear();
    wire();
    EXPECT_EQ(text(current_version), "Development Build");

    fire(0);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(hidden(dialog));
    // A quiet failure must leave the status text untouched, not merely keep the dialog closed.
    EXPECT_EQ(text(status), "<none>");

    click(check_button);
    EXPECT_TRUE(requests.empty());
    expect_message("Could not check for updates: no app version set");
}

TEST_F(PromptFixture, FirstCheckAfterThreeSecondsThenDaily)
{
    wire();
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].first, 3000);
    // No interval is set, so the default of 24 hours applies: 24 * 3600000 = 86400000 ms.
    EXPECT_EQ(timers[1].first, 86400000);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(hidden(check_button));

    fire(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].url, manifest_url);
    // Still two timers, so the first check does not start a second periodic chain.
    EXPECT_EQ(timers.size(), 2u);
}

TEST_F(PromptFixture, PeriodicCheckArmsTheNextBeforeTheReply)
{
    wire();
    // Index 1 is the periodic timer; index 0 is the first check.
    fire(1);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(timers.size(), 3u);
    EXPECT_EQ(timers[2].first, 86400000);
    // The completion is still waiting although the third timer exists, so a server that never
    // answers cannot stop the periodic checks.
    EXPECT_EQ(replies.size(), 1u);

    fire(2);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(timers.size(), 4u);
}

// The host drops a timer's action once it has run; the chain must survive
// that, since nothing else holds the re-arming action.
TEST_F(PromptFixture, PeriodicChecksContinueWhenFiredTimersAreDropped)
{
    // Replaces the fixture's list, which keeps fired actions and would hide a chain that lost its
    // owner.
    std::deque<std::pair<std::int32_t, std::function<void()>>> pending;
    app.timer_handler = [&pending](std::int32_t ms, std::function<void()> action) {
        pending.emplace_back(ms, std::move(action));
    };
    app.settings_store["update.check_hours"] = "1";
    wire();
    ASSERT_EQ(pending.size(), 2u);
    pending.pop_front();  // the first check is not needed here

    for (std::size_t round = 1; round <= 4; ++round) {
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending.front().first, 3600000);
        {
            // Moved out and popped before it runs, so the newly armed timer becomes the front
            // entry. The closing brace then destroys the fired action, and the next round depends
            // on what the new timer holds.
            auto timer = std::move(pending.front());
            pending.pop_front();
            timer.second();
        }
        EXPECT_EQ(requests.size(), round);
    }
    EXPECT_EQ(pending.size(), 1u);
}

TEST_F(PromptFixture, CheckIntervalGivesThePeriod)
{
    // "500" is limited to 168 hours, 168 * 3600000 = 604800000 ms. "abc" reads as 0, and 0 or less
    // drops the periodic timer but keeps the first check at 3000 ms.
    const std::vector<std::pair<std::string, std::vector<std::int32_t>>> cases = {
        {"500", {3000, 604800000}}, {"168", {3000, 604800000}}, {"1", {3000, 3600000}},
        {"0", {3000}},              {"-3", {3000}},             {"abc", {3000}},
    };
    for (const auto& [hours, delays] : cases) {
        app.settings_store["update.check_hours"] = hours;
        // The same app is wired again for each case, so the timers of the case before must go
        // first.
        timers.clear();
        wire();
        std::vector<std::int32_t> seen;
        for (const auto& timer : timers)
            seen.push_back(timer.first);
        EXPECT_EQ(seen, delays) << hours;
    }
}

TEST_F(PromptFixture, OptionsAreReadOnceWhenWired)
{
    wire();
    // Changed after wiring, so the request must still use the address captured earlier.
    app.settings_store["update.manifest_url"] = "https://elsewhere.example.test/latest.json";
    click(check_button);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, manifest_url);
}

TEST_F(PromptFixture, AutomaticCheckOffersANewerVersion)
{
    wire();
    automatic_check(manifest("3.1.0"));

    expect_offer("3.1.0");
    // The manifest helper supplies both addresses by default, so both buttons show.
    EXPECT_FALSE(hidden(download));
    EXPECT_FALSE(hidden(notes));

    const RenderNode tree = app.build_render_tree();
    const RenderNode* shown = find_node(tree, status);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Version 3.1.0 is available. You have 3.0.1.");
    const RenderNode* later_node = find_node(tree, later);
    ASSERT_NE(later_node, nullptr);
    EXPECT_EQ(later_node->text, "Later");
    EXPECT_NE(find_node(tree, download), nullptr);
}

TEST_F(PromptFixture, OfferShowsOnlyTheButtonsWithAddresses)
{
    struct Case {
        const char* label;
        std::string body;
        bool download_shown;
        bool notes_shown;
    };
    // "download page only" shows the button through the fallback to download_page. "neither" is
    // still an offer, with just Skip and Later left.
    const std::vector<Case> cases = {
        {"both", manifest("4.0.0"), true, true},
        {"no notes", manifest("4.0.0", ""), true, false},
        {"download page only", R"({"version":"4.0.0","download_page":"https://example.test/get"})", true, false},
        {"neither", R"({"version":"4.0.0"})", false, false},
    };
    wire();
    for (const auto& c : cases) {
        // The click hides the Download and Notes buttons for the progress message, so each round
        // also proves that the offer brings them back.
        click(check_button);
        reply(200, c.body);
        expect_offer("4.0.0");
        EXPECT_EQ(!hidden(download), c.download_shown) << c.label;
        EXPECT_EQ(!hidden(notes), c.notes_shown) << c.label;
    }
}

TEST_F(PromptFixture, AutomaticCheckStaysSilentWithoutAnOffer)
{
    wire();
    // Four quiet outcomes: the same version, an older one (2 is below 3 in the first part), an
    // HTTP error and a body that is not JSON.
    for (const auto& [code, body] : std::vector<std::pair<int, std::string>>{
             {200, manifest("3.0.1")}, {200, manifest("2.9")}, {404, ""}, {200, "<html>"}}) {
        automatic_check(body, code);
        EXPECT_TRUE(hidden(dialog)) << body;
        EXPECT_EQ(text(status), "<none>") << body;
    }
}

TEST_F(PromptFixture, ManualCheckShowsProgressThenTheOutcome)
{
    wire();
    click(check_button);
    // Checked before the reply, so the progress text must appear as soon as the button is clicked.
    expect_message("Checking for updates...");
    ASSERT_EQ(requests.size(), 1u);

    reply(200, manifest("3.0.1"));
    expect_message("You're up to date (3.0.1).");

    // Status 0 stands for a request without an HTTP response. Its error text is shown when there
    // is one, otherwise "network failure".
    manual_check("", 0, "Host updates.example.test not found");
    expect_message("Could not check for updates: Host updates.example.test not found");

    manual_check("", 0);
    expect_message("Could not check for updates: network failure");

    manual_check("", 503);
    expect_message("Could not check for updates: manifest fetch returned HTTP 503");
}

TEST_F(PromptFixture, ManualCheckWithoutHttpHandlerFailsAtOnce)
{
    // With no handler the completion runs during the click, so the outcome has already replaced
    // the progress text and there is nothing to reply to.
    app.http_handler = nullptr;
    wire();
    click(check_button);
    expect_message("Could not check for updates: no http handler installed");
}

TEST_F(PromptFixture, DownloadOpensTheAddressAndCloses)
{
    wire();
    automatic_check(manifest("3.1.0"));
    click(download);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/tavrin.AppImage"}));
    EXPECT_TRUE(hidden(dialog));
}

TEST_F(PromptFixture, NotesOpenTheAddressAndKeepTheDialog)
{
    wire();
    automatic_check(manifest("3.1.0"));
    click(notes);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/notes"}));
    // Unlike Download, Notes leaves the dialog open so the user can still choose what to do.
    EXPECT_FALSE(hidden(dialog));
}

TEST_F(PromptFixture, LaterAndExitClose)
{
    wire();
    for (const auto& button : {later, dialog_exit}) {
        automatic_check(manifest("3.1.0"));
        ASSERT_FALSE(hidden(dialog));
        click(button);
        EXPECT_TRUE(hidden(dialog)) << button;
    }
    EXPECT_TRUE(opened.empty());
    // Closing records no skip, so the same version is offered again; the second round of the loop
    // relies on this.
    EXPECT_TRUE(skip_writes().empty());
}

TEST_F(PromptFixture, SkipSilencesExactlyThatVersion)
{
    wire();
    automatic_check(manifest("3.1.0"));
    click(skip);
    EXPECT_TRUE(hidden(dialog));
    // The skip must reach both the settings in memory, which later checks read, and the store
    // handler.
    EXPECT_EQ(app.env("update.skip_version"), "3.1.0");
    EXPECT_EQ(skip_writes(), (std::vector<std::string>{"3.1.0"}));

    automatic_check(manifest("3.1.0"));
    EXPECT_TRUE(hidden(dialog));

    // A manual check ignores the skipped version, since the user asked for an answer.
    manual_check(manifest("3.1.0"));
    expect_offer("3.1.0");
    click(later);

    // Skipping 3.1.0 says nothing about 3.2.0, so the automatic check speaks up again.
    automatic_check(manifest("3.2.0"));
    expect_offer("3.2.0");
}

TEST_F(PromptFixture, FailedAutomaticCheckReplacesTheOfferedResult)
{
    wire();
    // Set beforehand so that the count of 0 at the end proves a removal and not an entry that
    // never existed.
    app.settings_store["update.skip_version"] = "2.0";
    automatic_check(manifest("3.1.0"));
    automatic_check("", 500);

    expect_offer("3.1.0");  // unchanged on screen
    click(notes);
    click(download);
    EXPECT_EQ(opened, (std::vector<std::string>{"", ""}));

    automatic_check(manifest("3.1.0"));
    automatic_check("", 500);
    click(skip);
    EXPECT_EQ(app.settings_store.count("update.skip_version"), 0u);
    EXPECT_EQ(skip_writes(), (std::vector<std::string>{""}));
}

TEST_F(PromptFixture, WithoutServiceSlots)
{
    // The slots are cleared before wiring because the timer slot is tested while wiring.
    app.timer_handler = nullptr;
    app.open_url_handler = nullptr;
    app.store_handler = nullptr;
    wire();
    EXPECT_TRUE(timers.empty());

    manual_check(manifest("3.1.0"));
    expect_offer("3.1.0");
    // With no slot to open addresses the click has no effect, and the dialog stays open as usual.
    click(notes);
    EXPECT_FALSE(hidden(dialog));
    click(download);
    EXPECT_TRUE(hidden(dialog));

    manual_check(manifest("3.1.0"));
    click(skip);
    // The skip still holds in memory when nothing is there to store it.
    EXPECT_EQ(app.env("update.skip_version"), "3.1.0");
    EXPECT_TRUE(hidden(dialog));
}
