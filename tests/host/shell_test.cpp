/*
 * Drives the main window shell and its tab groups through the model alone, with no host window.
 * ShellFixture loads the real definitions; its tests wire the shell, send clicks by node path, and
 * check both the model's state (path_states, hidden_paths) and the tree rendered from it.
 * TabsFixture exercises WindowTabs on an empty model, where ids and panes are just strings. Wiring
 * has to come before clicks, and a rendered tree is a snapshot that must be built again after a
 * change.
 */
#include "host/tshell.h"

#include "model/tapp.h"
#include "tests/support/render_lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using Tavrin::ListEntry;
using Tavrin::RenderNode;
using Tavrin::TabPane;
using Tavrin::TApp;
using Tavrin::WindowTabs;

namespace {

using TavrinTest::find_node;
using TavrinTest::source_path;

// Node paths are names joined by slashes from the root layer. Each constant builds on earlier
// ones, so their order matters: app_settings, for example, becomes "App/Demo Window/Settings
// Menu/App Settings".
const std::string window = "App/Demo Window";
const std::string title_tabs = window + "/Titlebar/Right Tabs";
const std::string app_pane = window + "/App Pane";
const std::string settings = window + "/Settings Menu";
const std::string sidebar = settings + "/Sidebar";
const std::string app_settings = settings + "/App Settings";
const std::string appearance = settings + "/Appearance Settings";
const std::string theme_tab = appearance + "/Appearance Tabs/Theme Tab";
const std::string manage_button = appearance + "/Theme Bar/Manage Theme Directories Button";
const std::string dirs_dialog = "App/Theme Directories Dialog";
const std::string source_list = dirs_dialog + "/Body/Source List";
const std::string empty_state = dirs_dialog + "/Body/Empty State";
const std::string learn_more = empty_state + "/Learn More Button";


// Uses find rather than operator[], so asking about a path never adds an empty entry to
// path_states, which some tests compare as a whole.
bool selected(const TApp& app, const std::string& path)
{
    const auto it = app.path_states.find(path);
    return it != app.path_states.end() && it->second.count("Selected") != 0;
}

// Looks at the path's own entry only. A pane inside a hidden parent still counts as not hidden, as
// App Settings does while the whole Settings Menu is hidden.
bool hidden(const TApp& app, const std::string& path) { return app.hidden_paths.count(path) != 0; }

// The model as the host hands it to the build callback, with the stock and
// demonstration definitions loaded.
struct ShellFixture : ::testing::Test {
    TApp app;
    std::vector<std::string> opened;

    void SetUp() override
    {
        ASSERT_TRUE(app.init(source_path("themes"), source_path("styles"), "Dark (vevarurizivurizov)",
                             {source_path("examples/demo/styles")}));
        // Set before wire(), because wiring puts the version into the label text.
        app.app_version = "3.0.1";
        app.open_url_handler = [this](const std::string& url) { opened.push_back(url); };
    }

    // As the demonstration's build callback does.
    void wire()
    {
        // Kept out of SetUp so that a test can first change the settings store, or call the wiring
        // itself with extra tabs.
        app.root_layer = "App";
        Tavrin::wire_main_window_shell(app, "App", "Demo Window", {}, {});
    }

    void click(const std::string& path) { app.dispatch(path, "click"); }

    // Returns a reference to the fixture's tree, which the next call overwrites. Node pointers
    // found in an earlier tree must not be used after that.
    const RenderNode& render()
    {
        tree = app.build_render_tree();
        return tree;
    }

    RenderNode tree;
};

}  // namespace

TEST_F(ShellFixture, WindowStartsOnTheApplicationPane)
{
    wire();

    EXPECT_TRUE(selected(app, title_tabs + "/App Tab"));
    EXPECT_FALSE(selected(app, title_tabs + "/Settings Tab"));
    EXPECT_FALSE(hidden(app, app_pane));
    EXPECT_TRUE(hidden(app, settings));
    EXPECT_TRUE(selected(app, sidebar + "/App Tab"));
    EXPECT_FALSE(hidden(app, app_settings));
    EXPECT_TRUE(hidden(app, appearance));
    // The theme tab is already selected inside the hidden appearance pane, as its selection does
    // not depend on the outer tabs.
    EXPECT_TRUE(selected(app, theme_tab));
    EXPECT_TRUE(hidden(app, dirs_dialog));
    EXPECT_TRUE(hidden(app, source_list));
    EXPECT_TRUE(hidden(app, "App/Update Dialog"));

    const RenderNode& root = render();
    EXPECT_EQ(root.name, "App");
    EXPECT_NE(find_node(root, app_pane), nullptr);
    // Hidden nodes are left out of the tree altogether, so a lookup gives null rather than a node
    // marked as hidden.
    EXPECT_EQ(find_node(root, settings), nullptr);
    EXPECT_EQ(find_node(root, dirs_dialog), nullptr);
    EXPECT_EQ(find_node(root, "App/Update Dialog"), nullptr);

    // The selected tab looks different from its neighbour.
    const RenderNode* on = find_node(root, title_tabs + "/App Tab");
    const RenderNode* off = find_node(root, title_tabs + "/Settings Tab");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_NE(on->style.fill, off->style.fill);
}

TEST_F(ShellFixture, TitleBarTabsSwitchPanes)
{
    wire();
    click(title_tabs + "/Settings Tab");
    EXPECT_FALSE(selected(app, title_tabs + "/App Tab"));
    EXPECT_TRUE(selected(app, title_tabs + "/Settings Tab"));
    EXPECT_TRUE(hidden(app, app_pane));
    EXPECT_FALSE(hidden(app, settings));

    // Copies taken before clicking the tab that is already active: a repeated click must leave
    // both collections exactly as they were.
    const auto states = app.path_states;
    const auto hidden_before = app.hidden_paths;
    click(title_tabs + "/Settings Tab");
    EXPECT_EQ(app.path_states, states);
    EXPECT_EQ(app.hidden_paths, hidden_before);

    const RenderNode& root = render();
    EXPECT_EQ(find_node(root, app_pane), nullptr);
    const RenderNode* version = find_node(root, app_settings + "/Version Section/Current Version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text, "Version 3.0.1");
    EXPECT_EQ(find_node(root, appearance), nullptr);

    click(title_tabs + "/App Tab");
    EXPECT_TRUE(selected(app, title_tabs + "/App Tab"));
    EXPECT_FALSE(selected(app, title_tabs + "/Settings Tab"));
    EXPECT_FALSE(hidden(app, app_pane));
    EXPECT_TRUE(hidden(app, settings));
}

TEST_F(ShellFixture, SidebarTabsSwitchSettingsPanes)
{
    wire();
    click(title_tabs + "/Settings Tab");
    click(sidebar + "/Appearance Tab");
    EXPECT_TRUE(selected(app, sidebar + "/Appearance Tab"));
    EXPECT_FALSE(selected(app, sidebar + "/App Tab"));
    EXPECT_TRUE(hidden(app, app_settings));
    EXPECT_FALSE(hidden(app, appearance));

    const RenderNode& root = render();
    EXPECT_EQ(find_node(root, app_settings), nullptr);
    const RenderNode* list = find_node(root, appearance + "/Theme List");
    ASSERT_NE(list, nullptr);
    // One row for each loaded theme, so the check holds when stock themes are added or removed.
    EXPECT_EQ(list->children.size(), app.themes.size());
    EXPECT_NE(find_node(root, manage_button), nullptr);
    EXPECT_NE(find_node(root, theme_tab), nullptr);
}

TEST_F(ShellFixture, ThemeDirectoriesDialog)
{
    wire();
    // The click is dispatched by path, so it works although the settings pane holding this button
    // is still hidden.
    click(manage_button);
    EXPECT_FALSE(hidden(app, dirs_dialog));
    {
        const RenderNode& root = render();
        const RenderNode* dialog = find_node(root, dirs_dialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->style.overlay, "Modal");
        EXPECT_EQ(find_node(root, source_list), nullptr);
        EXPECT_NE(find_node(root, learn_more), nullptr);
        EXPECT_EQ(app.list_actions.at(dirs_dialog + "/Body/Actions/Add Button").action, "add");
    }

    // Filling the list swaps the empty state for the list at once, before anything is rendered.
    app.set_list("themeSources", {ListEntry{"dir:/home/ada/themes", {{"label", "themes"}}}});
    EXPECT_FALSE(hidden(app, source_list));
    EXPECT_TRUE(hidden(app, empty_state));
    {
        const RenderNode& root = render();
        // Slashes in the entry's id are escaped so that the row stays a single path segment:
        // "dir:/home/ada/themes" becomes "dir:%2Fhome%2Fada%2Fthemes". The action below still
        // carries the unescaped id.
        const std::string row = source_list + "/dir:%2Fhome%2Fada%2Fthemes";
        const RenderNode* label = find_node(root, row + "/Label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, "themes");
        const auto& remove = app.list_actions.at(row + "/Remove Button");
        EXPECT_EQ(remove.list, "themeSources");
        EXPECT_EQ(remove.id, "dir:/home/ada/themes");
        EXPECT_EQ(remove.action, "remove");
        EXPECT_EQ(find_node(root, empty_state), nullptr);
    }

    app.set_list("themeSources", {});
    EXPECT_TRUE(hidden(app, source_list));
    EXPECT_FALSE(hidden(app, empty_state));

    click(dirs_dialog + "/Titlebar/Exit Button");
    EXPECT_TRUE(hidden(app, dirs_dialog));
}

TEST_F(ShellFixture, LearnMoreOpensTheCustomThemesDocumentation)
{
    wire();
    click(learn_more);
    ASSERT_EQ(opened.size(), 1u);
    // A search limited to position 0 gives 0 only when the address starts with this scheme.
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    const std::string path = "/tavrin/docs/custom-themes";
    // Guards the subtraction below, which would wrap around for an address shorter than the
    // expected ending.
    ASSERT_GE(opened[0].size(), path.size());
    EXPECT_EQ(opened[0].substr(opened[0].size() - path.size()), path);

    // Without a handler the click is simply ignored, and the count stays at one.
    app.open_url_handler = nullptr;
    click(learn_more);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ShellFixture, ShellWiresTheUpdatePrompt)
{
    // The address has to be in the store before the shell is wired.
    app.settings_store["update.manifest_url"] = "https://example.test/downloads/tavrin/latest.json";
    wire();
    EXPECT_EQ(app.text_overrides.at(app_settings + "/Version Section/Current Version"), "Version 3.0.1");
    EXPECT_EQ(app.click_handlers.count(app_settings + "/Version Section/Actions/Check Updates Button"), 1u);

    click(app_settings + "/Version Section/Actions/Check Updates Button");
    EXPECT_FALSE(hidden(app, "App/Update Dialog"));
    const RenderNode& root = render();
    const RenderNode* status = find_node(root, "App/Update Dialog/Body/Status");
    ASSERT_NE(status, nullptr);
    // The fixture installs no http handler, so the check fails without any network, and the dialog
    // still opens to show the reason.
    EXPECT_EQ(status->text, "Could not check for updates: no http handler installed");
    EXPECT_EQ(find_node(root, "App/Update Dialog")->style.overlay, "Modal");
}

TEST_F(ShellFixture, ExtraTabsFollowTheShellsOwn)
{
    // The first list extends the title bar tabs and the second the sidebar tabs. The returned
    // group is the title bar's.
    const auto group = Tavrin::wire_main_window_shell(app, "App", "Demo Window", {{"Help Tab", "Help Pane"}},
                                                      {{"Extra Tab", "Extra Pane"}, {"App Tab", "Extra Pane"}});
    ASSERT_NE(group, nullptr);
    std::vector<std::string> ids;
    for (const auto& entry : group->entries)
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{title_tabs + "/App Tab", title_tabs + "/Settings Tab",
                                             title_tabs + "/Help Tab"}));
    EXPECT_EQ(group->active, title_tabs + "/App Tab");
    EXPECT_TRUE(hidden(app, window + "/Help Pane"));

    // The extra "App Tab" replaced the built-in tab's pane: it shows the extra pane.
    EXPECT_TRUE(selected(app, sidebar + "/App Tab"));
    EXPECT_FALSE(hidden(app, settings + "/Extra Pane"));
    // No sidebar entry names this pane after the replacement, so nothing hides it.
    EXPECT_FALSE(hidden(app, app_settings));
    EXPECT_TRUE(hidden(app, appearance));

    click(sidebar + "/Extra Tab");
    EXPECT_TRUE(selected(app, sidebar + "/Extra Tab"));
    // Both "App Tab" and "Extra Tab" now point at this pane, so moving between them keeps it
    // visible.
    EXPECT_FALSE(hidden(app, settings + "/Extra Pane"));
    click(sidebar + "/Appearance Tab");
    EXPECT_TRUE(hidden(app, settings + "/Extra Pane"));

    click(title_tabs + "/Help Tab");
    EXPECT_EQ(group->active, title_tabs + "/Help Tab");
    EXPECT_EQ(group->previous, title_tabs + "/App Tab");
    EXPECT_FALSE(hidden(app, window + "/Help Pane"));
    EXPECT_TRUE(hidden(app, app_pane));
}

// The tab group alone, on an empty model.
struct TabsFixture : ::testing::Test {
    TApp app;
    // Declared after app because it is constructed from it, and members are initialised in order
    // of declaration.
    WindowTabs tabs{app};

    void add(const std::string& id, const std::string& pane) { tabs.add(id, pane, "Selected"); }
};

TEST_F(TabsFixture, AddReplacesAKnownIdAndChangesNoModelState)
{
    add("a", "P");
    add("b", "Q");
    // The known id keeps its first position while its pane and state are replaced, so the group
    // still has two entries.
    tabs.add("a", "R", "On");
    ASSERT_EQ(tabs.entries.size(), 2u);
    EXPECT_EQ(tabs.entries[0].id, "a");
    EXPECT_EQ(tabs.entries[0].pane, "R");
    EXPECT_EQ(tabs.entries[0].state, "On");
    ASSERT_NE(tabs.find("b"), nullptr);
    EXPECT_EQ(tabs.find("b")->pane, "Q");
    EXPECT_EQ(tabs.find("c"), nullptr);
    // Adding only records entries; panes are hidden and tabs selected on activation.
    EXPECT_TRUE(app.hidden_paths.empty());
    EXPECT_TRUE(app.path_states.empty());
}

TEST_F(TabsFixture, ActivatingNothingKnownChangesNothing)
{
    tabs.activate("a");
    tabs.activate("");
    EXPECT_TRUE(tabs.active.empty());
    add("a", "P");
    tabs.activate("zz");
    EXPECT_TRUE(tabs.active.empty());
    EXPECT_TRUE(app.hidden_paths.empty());
    EXPECT_TRUE(app.path_states.empty());
}

TEST_F(TabsFixture, SharedPaneStaysVisibleUntilAThirdTab)
{
    add("a", "P");
    add("b", "P");
    add("c", "Q");
    tabs.activate("a");
    EXPECT_FALSE(hidden(app, "P"));
    EXPECT_TRUE(hidden(app, "Q"));
    // The tab being left and the one being entered share "P", so hiding the old tab's pane must
    // not hide the new one's.
    tabs.activate("b");
    EXPECT_FALSE(hidden(app, "P"));
    EXPECT_FALSE(selected(app, "a"));
    EXPECT_TRUE(selected(app, "b"));
    EXPECT_EQ(tabs.previous, "a");
    tabs.activate("c");
    EXPECT_TRUE(hidden(app, "P"));
    EXPECT_FALSE(hidden(app, "Q"));
}

TEST_F(TabsFixture, RemovingTabs)
{
    add("a", "P");
    add("b", "P");
    add("c", "Q");
    tabs.activate("a");

    // The result is true only when the active tab was removed. An unknown id and an inactive tab
    // both give false, so the entry count tells them apart.
    EXPECT_FALSE(tabs.remove("nope"));
    EXPECT_EQ(tabs.entries.size(), 3u);

    // Inactive, sharing the active tab's pane: the pane stays.
    EXPECT_FALSE(tabs.remove("b"));
    EXPECT_FALSE(hidden(app, "P"));
    EXPECT_EQ(tabs.active, "a");

    // The active one: its pane goes, its state goes, nothing else is activated.
    EXPECT_TRUE(tabs.remove("a"));
    EXPECT_TRUE(hidden(app, "P"));
    EXPECT_FALSE(selected(app, "a"));
    EXPECT_TRUE(tabs.active.empty());
    ASSERT_EQ(tabs.entries.size(), 1u);
    EXPECT_EQ(tabs.entries[0].id, "c");
    // Choosing the next tab is left to the caller, even when just one remains.
    EXPECT_FALSE(selected(app, "c"));
}

TEST_F(TabsFixture, RemoveKeepsTheOrderOfLaterEntries)
{
    add("a", "P");
    add("b", "Q");
    add("c", "R");
    add("d", "S");
    // Activating "d" hides the other three panes, "Q" among them, and it stays hidden once its tab
    // is removed.
    tabs.activate("d");
    EXPECT_FALSE(tabs.remove("b"));
    std::vector<std::string> ids;
    for (const auto& entry : tabs.entries)
        ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_TRUE(hidden(app, "Q"));
    EXPECT_EQ(tabs.active, "d");
    // Still empty, because "d" was the first tab activated and removing "b" is not a switch.
    EXPECT_EQ(tabs.previous, "");
}
