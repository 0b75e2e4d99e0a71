/*
 * Turns clicks in the main window into layer visibility, by storing handlers in TApp and editing
 * its hidden_paths. A tab click runs the handler stored under that button's path, which calls
 * activate on its WindowTabs group; this toggles the button states and swaps the panes. The
 * group's record of the active tab must match the states already toggled in TApp, so later
 * switches should go through activate and remove.
 */
#include "host/tshell.h"

#include "model/tapp.h"
#include "update/update_prompt.h"

#include <algorithm>
#include <utility>

namespace Tavrin {

namespace {

const char* const custom_themes_docs_url = "https://mirdalsoftware.com/tavrin/docs/custom-themes";
const char* const selected_state = "Selected";

// Adds all tabs first, then their click handlers, then activates the first:
// a handler must never see a half-registered group.
std::shared_ptr<WindowTabs> make_tab_group(TApp& app, const std::vector<TabPane>& tabs, const std::string& tab_prefix,
                                           const std::string& pane_prefix)
{
    auto group = std::make_shared<WindowTabs>(app);
    for (const auto& tab : tabs)
        group->add(tab_prefix + tab.tab, pane_prefix + tab.pane, selected_state);
    for (const auto& tab : tabs) {
        std::string id = tab_prefix + tab.tab;
        // Each handler holds a shared_ptr copy, so the group lives as long as any of its handlers
        // does, even if the caller drops the returned pointer.
        app.click_handlers[id] = [group, id] { group->activate(id); };
    }
    if (!tabs.empty())
        group->activate(tab_prefix + tabs.front().tab);
    return group;
}

std::vector<TabPane> with_own_tabs(std::vector<TabPane> own, const std::vector<TabPane>& extra)
{
    // Own tabs stay in front because make_tab_group activates the first element.
    own.insert(own.end(), extra.begin(), extra.end());
    return own;
}

void wire_theme_directories_dialog(TApp& app, const std::string& settings, const std::string& dialog)
{
    const std::string source_list = dialog + "/Body/Source List";
    const std::string empty_state = dialog + "/Body/Empty State";

    app.hidden_paths.insert(dialog);
    app.click_handlers[settings + "/Appearance Settings/Theme Bar/Manage Theme Directories Button"] =
        [&app, dialog] { app.hidden_paths.erase(dialog); };
    app.click_handlers[dialog + "/Titlebar/Exit Button"] = [&app, dialog] { app.hidden_paths.insert(dialog); };
    // Until themeSources is first published the list stays hidden; the handler below then shows
    // either it or the empty state.
    app.hidden_paths.insert(source_list);
    app.click_handlers[empty_state + "/Learn More Button"] = [&app] {
        // Tested at click time, so open_url_handler may be set after this wiring.
        if (app.open_url_handler)
            app.open_url_handler(custom_themes_docs_url);
    };
    app.list_handlers["themeSources"] = [&app, source_list, empty_state](const std::vector<ListEntry>& entries) {
        const std::string& shown = entries.empty() ? empty_state : source_list;
        const std::string& gone = entries.empty() ? source_list : empty_state;
        app.hidden_paths.insert(gone);
        app.hidden_paths.erase(shown);
    };
}

}  // namespace

// The pointer goes into the entries vector, so a later add or remove can invalidate it.
WindowTabs::Entry* WindowTabs::find(const std::string& id)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [&id](const Entry& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

const WindowTabs::Entry* WindowTabs::find(const std::string& id) const
{
    return const_cast<WindowTabs*>(this)->find(id);
}

void WindowTabs::add(const std::string& id, const std::string& pane, const std::string& state)
{
    if (Entry* entry = find(id)) {
        entry->pane = pane;
        entry->state = state;
        return;
    }
    entries.push_back(Entry{id, pane, state});
}

void WindowTabs::activate(const std::string& id)
{
    // Without this return, activating the current tab again would overwrite previous with the same
    // id.
    if (id == active)
        return;
    const Entry* next = find(id);
    if (next == nullptr)
        return;
    // On the first activation nothing is active yet, so only the new button is toggled.
    if (const Entry* current = find(active))
        app.toggle_state(current->id, current->state);
    app.toggle_state(next->id, next->state);
    previous = std::exchange(active, id);

    // Hide first, then show: a pane that the new tab shares with another stays visible.
    for (const auto& entry : entries) {
        // With A and B on pane P and C on Q, activating A hides P through B and Q through C; the
        // second loop then shows P again.
        if (entry.id != id)
            app.hidden_paths.insert(entry.pane);
    }
    for (const auto& entry : entries) {
        if (entry.id == id)
            app.hidden_paths.erase(entry.pane);
    }
}

bool WindowTabs::remove(const std::string& id)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [&id](const Entry& e) { return e.id == id; });
    if (it == entries.end())
        return false;
    // Read before active is cleared below, since id may be a reference to active itself.
    const bool was_active = id == active;
    // True only when another tab is active and shares the pane. Removing the active tab therefore
    // hides its pane, even if an inactive tab uses it too.
    const bool pane_still_shown = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.id != id && e.id == active && e.pane == it->pane;
    });
    if (!pane_still_shown)
        app.hidden_paths.insert(it->pane);
    // No replacement is activated; the returned true tells the caller that the group now has no
    // active tab.
    if (was_active) {
        app.toggle_state(it->id, it->state);
        active.clear();
    }
    entries.erase(it);
    return was_active;
}

std::shared_ptr<WindowTabs> wire_main_window_shell(TApp& app, const std::string& app_layer,
                                                   const std::string& window_layer,
                                                   const std::vector<TabPane>& title_tabs,
                                                   const std::vector<TabPane>& settings_tabs)
{
    const std::string window = app_layer + "/" + window_layer;
    const std::string settings = window + "/Settings Menu";
    const std::string dialog = app_layer + "/Theme Directories Dialog";

    app.toggle_state(settings + "/Appearance Settings/Appearance Tabs/Theme Tab", selected_state);
    wire_theme_directories_dialog(app, settings, dialog);
    wire_update_prompt(app, app_layer, window_layer);

    // The returned group is dropped here; its click handlers keep it alive.
    make_tab_group(app, with_own_tabs({{"App Tab", "App Settings"}, {"Appearance Tab", "Appearance Settings"}},
                                      settings_tabs),
                   settings + "/Sidebar/", settings + "/");
    // App Tab comes first, so the window starts with App Pane shown and Settings Menu hidden.
    return make_tab_group(
        app, with_own_tabs({{"App Tab", "App Pane"}, {"Settings Tab", "Settings Menu"}}, title_tabs),
        window + "/Titlebar/Right Tabs/", window + "/");
}

}  // namespace Tavrin
