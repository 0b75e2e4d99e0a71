/*
 * Checks how TApp routes an event string sent to a path, and how the tables around that routing
 * behave. The parameterised cases install the same logging handlers on one path, let an optional
 * setup alter the app, dispatch a single event and compare the log, which shows both the branch
 * taken and the state its handler saw. The other tests start from a bare app and look at what is
 * stored without handlers, at list, settings and combo lookups, at the HTTP hand-over and at the
 * initial values. The handlers hold references to locals of the test, so those must live until the
 * last dispatch.
 */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/tapp.h"

namespace Tavrin {
namespace {

using Log = std::vector<std::string>;

// Every handler a case might reach, each writing what it saw into the log.
void install_handlers(TApp& app, Log& log, const std::string& path) {
    // The path is captured by value, because the argument is a temporary string made from kPath
    // that is gone once this function returns. Reading editor_text inside the handler proves the
    // order: if the text were stored afterwards, "input:hi" would log an empty stored value.
    app.input_handlers[path] = [&log, &app, path](const std::string& text) {
        log.push_back("input " + text + " stored=" + app.editor_text(path));
    };
    app.scan_handlers[path] = [&log](const std::string& code) { log.push_back("scan " + code); };
    // There is one status handler for the whole app, so it is told the path, unlike the handlers
    // kept per path.
    app.scan_status_handler = [&log](const std::string& p, const std::string& status) {
        log.push_back("scanstatus " + p + " " + status);
    };
    app.combo_handlers[path] = [&log](const std::string& id) { log.push_back("select " + id); };
    app.click_handlers[path] = [&log, &app, path]() {
        // Indexing adds an empty set for a path without states, so a click on something that is no
        // checkbox logs 0.
        log.push_back(std::string("click checked=") + (app.path_states[path].count("Checked") ? "1" : "0"));
    };
    app.default_list_action = [&log](const std::string& list, const std::string& id, const std::string& action) {
        log.push_back("default " + list + "," + id + "," + action);
    };
    // With b selected out of a and b, the cases can try a real change (a), the current value (b)
    // and an id that is not offered (c). Only the first may reach the handler.
    app.combo_options[path] = {{"a", "A"}, {"b", "B"}};
    app.combo_values[path] = "b";
}

// An empty calls list means that no logging handler may run for the event.
struct DispatchCase {
    const char* label;
    std::function<void(TApp&, Log&)> setup;  // run after the common handlers are installed
    std::string event;
    Log calls;
};

constexpr const char* kPath = "App/Node";

// GoogleTest finds this through the argument's namespace and prints the label of a failing case
// instead of the raw bytes of the struct.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.label; }

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, RoutesToTheFirstMatchingBranch) {
    const auto& c = GetParam();
    TApp app;
    Log log;
    install_handlers(app, log, kPath);
    // Most cases pass nullptr, and calling an empty std::function would throw. The setup runs
    // after the handlers are installed so that it can add to them or override them.
    if (c.setup) {
        c.setup(app, log);
    }
    app.dispatch(kPath, c.event);
    EXPECT_EQ(log, c.calls);
}

// The part before the first colon picks the branch and the rest is passed on whole, so "input:a:b"
// delivers "a:b". A click tries list actions and theme buttons ahead of the click handler, which
// is installed in every case and must stay silent there. The labels become test names, so they
// have to be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatch,
    ::testing::Values(
        DispatchCase{"input_stores_before_handler", nullptr, "input:hi", {"input hi stored=hi"}},
        DispatchCase{"input_empty", nullptr, "input:", {"input  stored="}},
        DispatchCase{"input_keeps_later_colons", nullptr, "input:a:b", {"input a:b stored=a:b"}},
        DispatchCase{"scan", nullptr, "scan:CODE", {"scan CODE"}},
        DispatchCase{"scanstatus_is_not_scan", nullptr, "scanstatus:busy", {"scanstatus App/Node busy"}},
        DispatchCase{"select_changes", nullptr, "select:a", {"select a"}},
        DispatchCase{"select_unchanged", nullptr, "select:b", {}},
        DispatchCase{"select_unknown_option", nullptr, "select:c", {}},
        DispatchCase{"click", nullptr, "click", {"click checked=0"}},
        DispatchCase{"checkbox_toggles_first",
                     [](TApp& app, Log&) { app.checkbox_paths.insert(kPath); },
                     "click",
                     {"click checked=1"}},
        DispatchCase{"click_capitalised_ignored", nullptr, "Click", {}},
        DispatchCase{"click_trailing_space_ignored", nullptr, "click ", {}},
        DispatchCase{"prefix_without_colon_ignored", nullptr, "input", {}},
        DispatchCase{"unknown_ignored", nullptr, "hover", {}},
        DispatchCase{"list_action_default",
                     [](TApp& app, Log&) { app.list_actions[kPath] = {"L", "e", "remove"}; },
                     "click",
                     {"default L,e,remove"}},
        DispatchCase{"list_action_own_handler",
                     [](TApp& app, Log& log) {
                         app.list_actions[kPath] = {"L", "", "add"};
                         // The default action is installed as well, yet it must not log: a handler
                         // registered for the list takes its place.
                         app.list_action_handlers["L"] = [&log](const std::string& list, const std::string& id,
                                                                 const std::string& action) {
                             log.push_back("own " + list + "," + id + "," + action);
                         };
                     },
                     "click",
                     {"own L,,add"}},
        DispatchCase{"list_action_empty_handler_stops",
                     [](TApp& app, Log&) {
                         app.list_actions[kPath] = {"L", "e", "remove"};
                         // The key is present but its function is empty. That must not fall back
                         // to the default action, so nothing is logged.
                         app.list_action_handlers["L"] = nullptr;
                     },
                     "click",
                     {}},
        DispatchCase{"list_action_wins_over_checkbox",
                     [](TApp& app, Log&) {
                         app.list_actions[kPath] = {"L", "e", "x"};
                         app.checkbox_paths.insert(kPath);
                     },
                     "click",
                     {"default L,e,x"}},
        DispatchCase{"theme_button_stops",
                     [](TApp& app, Log& log) {
                         // The theme must exist for the change to be reported. In the next case it
                         // does not, and the click is still used up without reaching the click
                         // handler.
                         app.theme_buttons[kPath] = "T";
                         app.add_theme_json(R"({"T": {}})");
                         app.theme_changed_handler = [&log](const std::string& id) { log.push_back("theme " + id); };
                     },
                     "click",
                     {"theme T"}},
        DispatchCase{"theme_button_unknown_theme_still_stops",
                     [](TApp& app, Log&) { app.theme_buttons[kPath] = "Missing"; },
                     "click",
                     {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DispatchState, UnknownOptionStoresNothing) {
    TApp app;
    app.combo_options["C"] = {{"a", "A"}};
    app.dispatch("C", "select:z");
    // Counts the key instead of reading the value, because a rejected choice must not even leave
    // an empty entry behind.
    EXPECT_EQ(app.combo_values.count("C"), 0u);
    app.dispatch("C", "select:a");
    EXPECT_EQ(app.combo_values.at("C"), "a");
}

TEST(DispatchState, InputWithoutHandlerIsStored) {
    TApp app;
    app.dispatch("E", "input:text");
    EXPECT_EQ(app.editor_text("E"), "text");
    app.dispatch("E", "input:");
    // editor_text also returns an empty string for a path that was never stored, as "Other" shows
    // below, so only the key count proves that the empty input was kept.
    ASSERT_EQ(app.editor_values.count("E"), 1u);
    EXPECT_EQ(app.editor_text("E"), "");
    EXPECT_EQ(app.editor_text("Other"), "");
}

TEST(DispatchState, CheckboxWithoutHandlerToggles) {
    TApp app;
    app.checkbox_paths.insert("B");
    app.dispatch("B", "click");
    EXPECT_EQ(app.path_states["B"].count("Checked"), 1u);
    app.dispatch("B", "click");
    // The second click removes the state but leaves the path's entry in place; at() would throw if
    // it were gone.
    EXPECT_TRUE(app.path_states.at("B").empty());
}

TEST(AppTables, ToggleStateTwiceLeavesAnEmptySet) {
    TApp app;
    app.toggle_state("P", "S");
    app.toggle_state("P", "S");
    ASSERT_EQ(app.path_states.count("P"), 1u);
    EXPECT_TRUE(app.path_states.at("P").empty());
}

TEST(AppTables, SetListStoresAndTellsTheHandler) {
    TApp app;
    app.set_list("L", {{"a", {{"label", "A"}}}});
    ASSERT_EQ(app.lists.at("L").size(), 1u);

    std::vector<std::string> seen;
    app.list_handlers["L"] = [&seen](const std::vector<ListEntry>& entries) {
        for (const auto& e : entries) {
            seen.push_back(e.id + "=" + e.fields.at("label"));
        }
    };
    // Replaces the list instead of adding to it: after one entry and then two, the size is 2, not
    // 3.
    app.set_list("L", {{"b", {{"label", "B"}}}, {"c", {{"label", "C"}}}});
    EXPECT_EQ(seen, (std::vector<std::string>{"b=B", "c=C"}));
    EXPECT_EQ(app.lists.at("L").size(), 2u);
    app.set_list("L", {});
    EXPECT_TRUE(app.lists.at("L").empty());
}

TEST(AppTables, EnvReadsTheSettingsStore) {
    TApp app;
    app.settings_store["update.check_hours"] = "24";
    EXPECT_EQ(app.env("update.check_hours"), "24");
    EXPECT_EQ(app.env("missing"), "");
}

TEST(AppTables, ComboHasOption) {
    TApp app;
    EXPECT_FALSE(app.combo_has_option("C", "a"));
    app.combo_options["C"] = {{"a", "A"}, {"", "None"}};
    EXPECT_TRUE(app.combo_has_option("C", "a"));
    EXPECT_TRUE(app.combo_has_option("C", ""));
    // The lookup goes by id, so the label "A" does not count, while an empty id is a valid option.
    EXPECT_FALSE(app.combo_has_option("C", "A"));
}

TEST(AppHttp, WithoutHandlerCompletesAtOnce) {
    TApp app;
    int calls = 0;
    // Starts with values that differ from the expected ones, so the checks below can pass only if
    // the completion really overwrote them.
    HttpResponse got{200, "x", ""};
    app.http({"GET", "https://example.invalid/", {}, "", ""}, [&](const HttpResponse& r) {
        ++calls;
        got = r;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.body, "");
    EXPECT_EQ(got.error, "no http handler installed");
    app.http({}, nullptr);  // an empty completion is dropped
}

TEST(AppHttp, HandsRequestAndCompletionToTheHandler) {
    TApp app;
    HttpRequest seen;
    HttpCompletion kept;
    app.http_handler = [&](const HttpRequest& r, HttpCompletion done) {
        // The request is copied and the completion moved out so that both can be used after the
        // handler has returned. The status staying at -1 shows that nothing completes the request
        // until kept is called.
        seen = r;
        kept = std::move(done);
    };
    int status = -1;
    app.http({"POST", "https://example.invalid/u", {{"A", "1"}}, "body", "text/plain"},
             [&](const HttpResponse& r) { status = r.status; });
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.headers.size(), 1u);
    EXPECT_EQ(status, -1);
    ASSERT_TRUE(kept);
    kept(HttpResponse{204, "", ""});
    EXPECT_EQ(status, 204);
}

TEST(AppMembers, InitialValues) {
    TApp app;
    // 1.5 and 1.25 have exact binary forms, so comparing with EXPECT_EQ needs no tolerance.
    EXPECT_EQ(app.mobile_icon_scale, 1.5);
    EXPECT_EQ(app.mobile_font_scale, 1.25);
    EXPECT_EQ(app.mobile_size_scale, 1.25);
    EXPECT_EQ(app.scroll_accumulator, 0);
    EXPECT_EQ(app.viewport_height, 0);
    EXPECT_FALSE(app.uses_viewport_heights);
    EXPECT_FALSE(app.previous_tree);
    EXPECT_FALSE(app.http_handler);
    EXPECT_FALSE(app.render_handler);
    EXPECT_TRUE(app.active_theme.empty());
    EXPECT_TRUE(app.app_states.empty());
}

}  // namespace
}  // namespace Tavrin
