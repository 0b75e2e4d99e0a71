#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavrin {

class TApp;

// One tab: the name of its button layer and of the pane layer it shows.
struct TabPane {
    std::string tab;
    std::string pane;
};

// An exclusive tab group over layer paths: the active tab's button carries its
// state and its pane is shown; the panes of the other tabs are hidden.
class WindowTabs {
public:
    struct Entry {
        std::string id;     // layer path of the tab button; unique in the group
        std::string pane;   // layer path of the pane; tabs may share one
        std::string state;  // toggled on the button's path
    };

    explicit WindowTabs(TApp& app) : app(app) {}

    TApp& app;
    std::vector<Entry> entries;  // in registration order
    std::string active;          // empty while no tab is active
    std::string previous;        // the tab active before the last activation

    Entry* find(const std::string& id);
    const Entry* find(const std::string& id) const;
    // Replaces the pane and state of a known id, else appends; touches no model state.
    void add(const std::string& id, const std::string& pane, const std::string& state);
    void activate(const std::string& id);
    // True when the removed tab was the active one.
    bool remove(const std::string& id);
};

// Wires the stock main window below app_layer + "/" + window_layer: title-bar
// tabs, the settings menu's sidebar tabs, the theme-directories dialog and the
// update prompt. Extra tabs come after the shell's own. Returns the title-bar group.
std::shared_ptr<WindowTabs> wire_main_window_shell(TApp& app, const std::string& app_layer,
                                                   const std::string& window_layer,
                                                   const std::vector<TabPane>& title_tabs,
                                                   const std::vector<TabPane>& settings_tabs);

}  // namespace Tavrin
