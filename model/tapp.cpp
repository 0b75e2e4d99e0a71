/*
 * Turns user events, viewport changes and theme choices into changes of the tables that a render
 * reads, and calls the handlers registered for them. init comes first: it loads the layer
 * definitions, resolves their links, reads the themes and activates one. After that, dispatch
 * picks a route by the event's prefix and stores a new value before calling its handler. A theme
 * change takes two steps: the values go into the "Theme" layer, then the new id is recorded and
 * announced.
 */
#include "model/tapp.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "language/wattribute.h"
#include "language/wlayer.h"

namespace Tavrin {

namespace {

namespace fs = std::filesystem;

// Both upper bounds are inclusive: 600 is narrow, 601 and 900 are medium, 901 is neither.
constexpr double narrow_max_width = 600;
constexpr double medium_max_width = 900;
constexpr double scroll_threshold = 30;

// Only regular files are read: a FIFO or device named *.json would block or never end.
bool read_regular_file(const fs::path& path, std::string& out) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool has_state(const std::set<std::string>& states, const std::string& name) {
    return states.count(name) != 0;
}

// Keeps a state present exactly when the flag is set; true when that changed anything.
bool set_state(std::set<std::string>& states, const std::string& name, bool present) {
    if (has_state(states, name) == present) {
        return false;
    }
    if (present) {
        states.insert(name);
    } else {
        states.erase(name);
    }
    return true;
}

bool starts_with(const std::string& text, const std::string& prefix, std::string& rest) {
    // A text shorter than the prefix compares unequal, so "in" does not match "input:" and rest
    // keeps its old value. From "input:a:b" only the prefix is cut, leaving "a:b".
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    rest = text.substr(prefix.size());
    return true;
}

// Reads every *.json theme at the top of the directory; false when the directory
// exists but cannot be examined or listed to the end.
bool load_theme_directory(const std::string& themes_dir, std::map<std::string, TTheme>& themes) {
    std::error_code error;
    // Any entry counts, a dangling link included: only a missing path means "no themes here".
    const auto status = fs::symlink_status(themes_dir, error);
    // Tested before error, because a missing path can set error as well.
    if (status.type() == fs::file_type::not_found) {
        return true;
    }
    if (error) {
        return false;
    }
    fs::directory_iterator it(themes_dir, error);
    // A failed open or step sets error and ends the loop; themes read up to then stay in the map.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        if (path.extension() != ".json") {
            continue;
        }
        std::string text;
        TTheme theme;
        // An unreadable or malformed file is skipped without failing the load. Of two files with
        // the same display id the one listed later wins, and the listing order is unspecified.
        if (read_regular_file(path, text) && parse_theme_json(text, theme)) {
            std::string id = theme.display_id();
            themes.insert_or_assign(std::move(id), std::move(theme));
        }
    }
    return !error;
}

void select_option(TApp& app, const std::string& path, const std::string& option_id) {
    if (!app.combo_has_option(path, option_id)) {
        return;
    }
    auto& selected = app.combo_values[path];
    if (selected == option_id) {
        return;
    }
    // Stored before the handler runs, so a handler that looks at combo_values finds the new
    // choice.
    selected = option_id;
    const auto it = app.combo_handlers.find(path);
    if (it != app.combo_handlers.end() && it->second) {
        it->second(option_id);
    }
}

void click(TApp& app, const std::string& path) {
    if (const auto button = app.theme_buttons.find(path); button != app.theme_buttons.end()) {
        // Copied because the theme change calls a handler, and a render started from there may
        // refill theme_buttons.
        const std::string id = button->second;
        app.set_active_theme(id);
        return;
    }
    if (const auto found = app.list_actions.find(path); found != app.list_actions.end()) {
        const ListAction action = found->second;
        // An entry for the list shuts out the default handler even when it holds an empty
        // function; the click then does nothing.
        if (const auto own = app.list_action_handlers.find(action.list); own != app.list_action_handlers.end()) {
            if (own->second) {
                own->second(action.list, action.id, action.action);
            }
        } else if (app.default_list_action) {
            app.default_list_action(action.list, action.id, action.action);
        }
        return;
    }
    // There is no return here: a checkbox flips its state first and then goes on to its click
    // handler, which sees the new state.
    if (app.checkbox_paths.count(path) != 0) {
        app.toggle_state(path, "Checked");
    }
    const auto handler = app.click_handlers.find(path);
    if (handler != app.click_handlers.end() && handler->second) {
        handler->second();
    }
}

}  // namespace

Wendra::WEngine& TApp::engine() {
    return layer_engine;
}

bool TApp::init(const std::string& themes_dir, const std::string& styles_dir, const std::string& theme_id,
                const std::vector<std::string>& style_dirs) {
    layer_engine.load_files(styles_dir + "/widgets", "Tavrin");
    layer_engine.load_files(styles_dir + "/mounts", "");
    for (const auto& dir : style_dirs) {
        layer_engine.load_files(dir, "");
    }
    // Done once, after the last directory, so that links can reach layers from all of them.
    layer_engine.root()->resolve_links();

    if (!load_theme_directory(themes_dir, themes)) {
        return false;
    }
    std::string chosen = theme_id;
    // An unknown id is no error: the first theme in key order takes its place. Themes added before
    // this call count too, so a missing directory need not make init fail.
    if (themes.count(chosen) == 0) {
        if (themes.empty()) {
            return false;
        }
        chosen = themes.begin()->first;
    }
    apply_theme_to_proxy(themes.at(chosen));
    record_active_theme(chosen);
    return true;
}

std::string TApp::env(const std::string& key) const {
    const auto it = settings_store.find(key);
    return it == settings_store.end() ? std::string{} : it->second;
}

void TApp::http(const HttpRequest& request, HttpCompletion completion) {
    if (http_handler) {
        http_handler(request, std::move(completion));
        return;
    }
    if (completion) {
        completion(HttpResponse{0, {}, "no http handler installed"});
    }
}

std::string TApp::editor_text(const std::string& path) const {
    const auto it = editor_values.find(path);
    return it == editor_values.end() ? std::string{} : it->second;
}

bool TApp::combo_has_option(const std::string& path, const std::string& option_id) const {
    const auto it = combo_options.find(path);
    if (it == combo_options.end()) {
        return false;
    }
    for (const auto& option : it->second) {
        if (option.id == option_id) {
            return true;
        }
    }
    return false;
}

void TApp::toggle_state(const std::string& path, const std::string& state) {
    auto& states = path_states[path];
    if (states.erase(state) == 0) {
        states.insert(state);
    }
}

void TApp::set_list(const std::string& name, std::vector<ListEntry> entries) {
    auto& stored = lists[name];
    stored = std::move(entries);
    const auto handler = list_handlers.find(name);
    if (handler != list_handlers.end() && handler->second) {
        handler->second(stored);
    }
}

void TApp::dispatch(const std::string& path, const std::string& event) {
    // "scan:" does not catch "scanstatus:ok", whose fifth character is "s" and not a colon. An
    // event that fits no branch is ignored.
    std::string rest;
    if (starts_with(event, "input:", rest)) {
        editor_values[path] = rest;
        const auto it = input_handlers.find(path);
        if (it != input_handlers.end() && it->second) {
            it->second(rest);
        }
    } else if (starts_with(event, "scan:", rest)) {
        const auto it = scan_handlers.find(path);
        if (it != scan_handlers.end() && it->second) {
            it->second(rest);
        }
    } else if (starts_with(event, "scanstatus:", rest)) {
        if (scan_status_handler) {
            scan_status_handler(path, rest);
        }
    } else if (starts_with(event, "select:", rest)) {
        select_option(*this, path, rest);
    } else if (event == "click") {
        click(*this, path);
    }
}

bool TApp::set_viewport_width(double width) {
    const bool narrow = width <= narrow_max_width;
    const bool medium = width > narrow_max_width && width <= medium_max_width;
    if (has_state(app_states, "Narrow") == narrow && has_state(app_states, "Medium") == medium) {
        return false;
    }
    if (narrow) {
        app_states.insert("Narrow");
    } else {
        app_states.erase("Narrow");
        // on_scroll does nothing outside the narrow width, so scrolling could not bring hidden
        // controls back; they are shown again here and the sum starts afresh.
        app_states.erase("ControlsHidden");
        scroll_accumulator = 0;
    }
    set_state(app_states, "Medium", medium);
    return true;
}

bool TApp::set_viewport_height(double height) {
    const double rounded = std::round(height);
    if (rounded == viewport_height) {
        return false;
    }
    // The height is stored even when no render follows: only a tree that uses viewport heights has
    // to be built again. A move from 700 to 700.4 rounds to the same value and stops above.
    viewport_height = rounded;
    return uses_viewport_heights;
}

bool TApp::set_controls_hidden(bool hidden) {
    return set_state(app_states, "ControlsHidden", hidden);
}

bool TApp::set_maximized(bool maximized) {
    return set_state(app_states, "Maximized", maximized);
}

bool TApp::on_scroll(double delta) {
    // A NaN step would poison the sum and keep the controls from ever hiding again.
    if (!has_state(app_states, "Narrow") || std::isnan(delta)) {
        return false;
    }
    // Steps add up until they pass 30 in either direction: 20 and 15 make 35, which hides the
    // controls and resets the sum, while 20 and -20 cancel out. A sum of exactly 30 still waits.
    scroll_accumulator += delta;
    if (scroll_accumulator > scroll_threshold) {
        scroll_accumulator = 0;
        return set_controls_hidden(true);
    }
    if (scroll_accumulator < -scroll_threshold) {
        scroll_accumulator = 0;
        return set_controls_hidden(false);
    }
    return false;
}

void TApp::apply_theme_to_proxy(const TTheme& theme) {
    Wendra::WLayer* proxy = layer_engine.find_layer("Theme");
    if (!proxy) {
        return;
    }
    // Each canonical key the layer has is written, with the default where the theme lacks it, so
    // no value of the previous theme stays behind. Theme keys outside the canonical set are not
    // applied.
    for (const auto& [key, fallback] : TTheme::canonical_defaults()) {
        Wendra::WAttribute* attribute = proxy->find_attribute(key);
        if (!attribute) {
            continue;
        }
        const auto it = theme.values.find(key);
        attribute->set_value(it != theme.values.end() ? it->second : fallback);
    }
}

void TApp::record_active_theme(const std::string& id) {
    if (active_theme == id) {
        return;
    }
    active_theme = id;
    if (theme_changed_handler) {
        // A copy, so the handler's argument keeps its value even if the handler switches the theme
        // again.
        const std::string changed = active_theme;
        theme_changed_handler(changed);
    }
}

bool TApp::set_active_theme(const std::string& id) {
    const auto it = themes.find(id);
    if (it == themes.end()) {
        return false;
    }
    const std::string key = id;
    apply_theme_to_proxy(it->second);
    record_active_theme(key);
    return true;
}

std::string TApp::add_theme_json(const std::string& text) {
    TTheme theme;
    if (!parse_theme_json(text, theme)) {
        return {};
    }
    std::string id = theme.display_id();
    // Replacing the active theme leaves its id unchanged, so record_active_theme would see no
    // change; the layer is refreshed directly and theme_changed_handler is not called.
    const bool was_active = id == active_theme;
    auto& stored = themes.insert_or_assign(id, std::move(theme)).first->second;
    if (was_active) {
        apply_theme_to_proxy(stored);
    }
    return id;
}

void TApp::remove_theme(const std::string& id) {
    // The id may be a reference to active_theme, which moving the active theme changes.
    const std::string key = id;
    // The last theme cannot be removed, so the loop below finds a successor.
    if (themes.size() < 2 || themes.count(key) == 0) {
        return;
    }
    if (key == active_theme) {
        for (const auto& [other, theme] : themes) {
            if (other != key) {
                // Copied because the handler may change the map. The successor is activated before
                // the erase: removing active "a" from "a" and "b" first makes "b" active, then
                // drops "a".
                const std::string next = other;
                apply_theme_to_proxy(theme);
                record_active_theme(next);
                break;
            }
        }
    }
    themes.erase(key);
}

}  // namespace Tavrin
