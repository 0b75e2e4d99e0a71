#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "language/wengine.h"
#include "model/tpatch.h"
#include "model/trender.h"
#include "model/tstyle.h"
#include "model/ttheme.h"

namespace Tavrin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string url;
    HeaderList headers;  // sent in order
    std::string body;
    std::string content_type;  // sent as Content-Type only when not empty
};

struct HttpResponse {
    std::int32_t status = 0;  // 0 when no HTTP response was obtained
    std::string body;
    std::string error;  // transport failure, else empty
};

struct UploadResult {
    bool cancelled = false;  // the file chooser was closed without a choice
    std::int32_t status = 0;
    std::string body;
    std::string error;
};

struct PickRequest {
    std::string mode;  // "save", "dir", anything else opens one existing file
    std::string title;
    std::string filter;
    std::string directory;
    bool show_hidden = false;
};

// One entry of a named list; its id names the entry's row node (see generated_node_name).
// Ids must be unique within a list: a render skips a later entry whose row name, or the
// name of the separator that follows it (id + ":sep"), an earlier entry's row or separator
// already took.
struct ListEntry {
    std::string id;
    std::map<std::string, std::string> fields;
};

// What a list-action button of the last render asks for.
struct ListAction {
    std::string list;
    std::string id;  // row id, empty outside a row
    std::string action;
};

using HttpCompletion = std::function<void(const HttpResponse&)>;
using HttpHandler = std::function<void(const HttpRequest&, HttpCompletion)>;
using UploadCompletion = std::function<void(const UploadResult&)>;
// method, accepted types, URL, header pairs, form field name, completion
using UploadHandler = std::function<void(const std::string&, const std::string&, const std::string&,
                                         const HeaderList&, const std::string&, UploadCompletion)>;
using PickHandler = std::function<void(const PickRequest&, std::function<void(const std::string&)>)>;
using TextHandler = std::function<void(const std::string&)>;
// suggested file name, second text, content, completion(whole content written)
using SaveFileHandler = std::function<void(const std::string&, const std::string&, const std::string&,
                                           std::function<void(bool)>)>;
// argument list (program first), line callback, exit callback (-1 when it never ran or crashed)
using ProcessHandler = std::function<void(const std::vector<std::string>&, std::function<void(const std::string&)>,
                                          std::function<void(int)>)>;
using TimerHandler = std::function<void(std::int32_t, std::function<void()>)>;
using PostHandler = std::function<void(std::function<void()>)>;
using ListActionHandler = std::function<void(const std::string&, const std::string&, const std::string&)>;

// The application model: the layer tree, the themes, the tables that
// applications fill and the slots through which it reaches platform services.
class TApp {
public:
    Wendra::WEngine layer_engine;
    std::string active_theme;
    std::map<std::string, TTheme> themes;
    std::function<void(const std::string&)> theme_changed_handler;
    std::string root_layer;
    std::map<std::string, std::string> text_overrides;
    std::map<std::string, std::string> media_overrides;
    std::map<std::string, std::string> href_overrides;
    std::map<std::string, std::string> qr_overrides;
    std::map<std::string, double> height_overrides;
    std::map<std::string, std::function<void()>> click_handlers;
    std::map<std::string, std::string> editor_values;
    std::vector<std::pair<std::string, std::string>> pending_editor_values;
    std::map<std::string, std::function<void(const std::string&)>> input_handlers;
    std::map<std::string, std::function<void(const std::string&)>> scan_handlers;
    std::map<std::string, std::vector<ComboOption>> combo_options;
    std::map<std::string, std::string> combo_values;
    std::map<std::string, std::function<void(const std::string&)>> combo_handlers;
    std::function<void(const std::string&, const std::string&)> scan_status_handler;
    std::map<std::string, std::set<std::string>> path_states;
    std::set<std::string> app_states;
    double mobile_icon_scale = 1.5;
    double mobile_font_scale = 1.25;
    double mobile_size_scale = 1.25;
    double scroll_accumulator = 0;
    double viewport_height = 0;
    mutable bool uses_viewport_heights = false;
    std::set<std::string> hidden_paths;
    mutable std::map<std::string, std::string> theme_buttons;
    mutable std::set<std::string> checkbox_paths;
    std::map<std::string, std::vector<ListEntry>> lists;
    std::map<std::string, std::function<void(const std::vector<ListEntry>&)>> list_handlers;
    ListActionHandler default_list_action;
    std::map<std::string, ListActionHandler> list_action_handlers;
    mutable std::map<std::string, ListAction> list_actions;
    HttpHandler http_handler;
    UploadHandler upload_handler;
    PickHandler file_pick_handler;
    TextHandler open_url_handler;
    TextHandler clipboard_handler;
    SaveFileHandler save_file_handler;
    ProcessHandler process_handler;
    TimerHandler timer_handler;
    PostHandler post_handler;
    std::function<void()> render_handler;
    std::map<std::string, std::string> settings_store;
    std::string app_version;
    std::function<void(const std::string&, const std::string&)> store_handler;
    std::unique_ptr<RenderNode> previous_tree;

    TApp();
    ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    Wendra::WEngine& engine();

    // Loads the definitions and the theme files and activates a theme; false
    // when no theme is loaded or the themes directory cannot be listed.
    bool init(const std::string& themes_dir, const std::string& styles_dir, const std::string& theme_id,
              const std::vector<std::string>& style_dirs = {});

    std::string env(const std::string& key) const;
    void http(const HttpRequest& request, HttpCompletion completion);
    std::string editor_text(const std::string& path) const;
    bool combo_has_option(const std::string& path, const std::string& option_id) const;
    void toggle_state(const std::string& path, const std::string& state);
    void set_list(const std::string& name, std::vector<ListEntry> entries);

    // Routes one user event of the renderer to the registered handlers; never renders.
    void dispatch(const std::string& path, const std::string& event);

    // Each returns true when the caller must render again.
    bool set_viewport_width(double width);
    bool set_viewport_height(double height);
    bool set_controls_hidden(bool hidden);
    bool on_scroll(double delta);
    bool set_maximized(bool maximized);

    // Render-tree building (tapp_render.cpp).
    RenderNode build_render_tree() const;

    // Renders, diffs against previous_tree and JSON (tapp_diff.cpp).
    std::vector<Patch> render_patches();
    std::string render_tree_json() const;
    std::string render_patches_json();

    // Themes.
    void apply_theme_to_proxy(const TTheme& theme);
    void record_active_theme(const std::string& id);
    bool set_active_theme(const std::string& id);
    std::string add_theme_json(const std::string& text);
    void remove_theme(const std::string& id);

    // What lets a render skip unchanged work: memoised styles, the tables as the
    // last render saw them and that render's facts (tapp_incremental.cpp).
    struct RenderCache;

private:
    friend struct RenderAccess;
    std::unique_ptr<RenderCache> render_cache_;
};

}  // namespace Tavrin
