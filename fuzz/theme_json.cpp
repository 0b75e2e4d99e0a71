// Theme files from fuzzed bytes: the input is split at "%%\n" into up to eight texts, which
// go to TApp::add_theme_json and, as files, into a themes directory that TApp::init loads.
// Ids name their themes, the active theme is always a loaded one, removing never empties
// the registry, and the "Theme" layer holds the active theme's standard values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "language/wlayer.h"
#include "language/wlogger.h"
#include "model/tapp.h"

namespace {

using fuzz::require;
using Tavrin::TApp;
using Tavrin::TTheme;

// styles_directory writes this as mounts/theme.wdr, and check_theme_layer later looks the layer up
// by the name on its first line.
constexpr std::string_view theme_layer =
    "Theme:\n    Foreground: \"#e3e3e3\"\n    Primary: \"#36393f\"\n    Secondary: \"#2f3136\"\n"
    "    Tertiary: \"#25272b\"\n    Gradient.\n        Start: 0\n        Start Color: \"#3a3c42\"\n"
    "        End: 1\n        End Color: \"#42454d\"\n";

void quiet(const std::string&) {}

const fuzz::fs::path& styles_directory()
{
    // Built on the first call and reused, since its contents don't depend on the input; only the
    // themes directory beside it is rebuilt for each run.
    static const fuzz::fs::path path = [] {
        const fuzz::fs::path dir = fuzz::work_directory("theme-fuzz") / "styles";
        fuzz::write_file(dir / "mounts" / "theme.wdr", theme_layer);
        fuzz::fs::create_directories(dir / "widgets");
        return dir;
    }();
    return path;
}

void check_theme_layer(const TApp& app)
{
    const Wendra::WLayer* proxy = app.layer_engine.find_layer("Theme");
    require(proxy != nullptr);
    const auto active = app.themes.find(app.active_theme);
    require(active != app.themes.end());
    for (const auto& [key, fallback] : TTheme::canonical_defaults()) {
        const Wendra::WAttribute* attribute = proxy->find_attribute(key);
        require(attribute != nullptr);
        // The active theme's own value wins and the canonical default fills a gap, so switching
        // themes must not leave a value of the previous one behind.
        const auto own = active->second.value(key);
        require(attribute->value() == (own ? *own : fallback));
    }
}

void check_registry(const TApp& app)
{
    // Needs a loaded registry: with no themes this fails, so callers check that init succeeded
    // first.
    require(!app.themes.empty() && app.themes.count(app.active_theme) == 1);
    for (const auto& [id, theme] : app.themes)
        require(theme.display_id() == id);
    check_theme_layer(app);
}

void add_texts(TApp& app, const std::vector<std::string_view>& texts)
{
    for (std::string_view text : texts) {
        // An empty id means the text was refused, and then the registry must not have grown.
        // Success doesn't require growth, because the id may already be registered, as when init
        // loaded the same text from a file.
        const std::size_t before = app.themes.size();
        const std::string id = app.add_theme_json(std::string(text));
        if (id.empty()) {
            require(app.themes.size() == before);
            continue;
        }
        require(app.themes.count(id) == 1 && app.themes.at(id).display_id() == id);
    }
}

void exercise(TApp& app)
{
    // The ids are copied first because remove_theme changes the map that would otherwise be
    // iterated.
    std::vector<std::string> ids;
    for (const auto& entry : app.themes)
        ids.push_back(entry.first);
    for (const std::string& id : ids) {
        require(app.set_active_theme(id) && app.active_theme == id);
        check_registry(app);
    }
    require(!app.set_active_theme("\x01no such theme"));
    // Asks for every theme to go, yet the registry must stay valid after each call. Starting from
    // three themes, two removals take effect and one theme is left.
    for (const std::string& id : ids) {
        app.remove_theme(id);
        check_registry(app);
    }
    require(app.themes.size() == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Wendra::set_log_function(&quiet);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> texts = fuzz::split_input(input, "%%\n", 8);

    // A theme directory: the first byte of a text picks whether it is named *.json.
    const fuzz::fs::path themes = fuzz::work_directory("theme-fuzz") / "themes";
    fuzz::fresh_directory(themes);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // "{" is 123 and 123 % 5 = 3, so a usual JSON text gets .json; one starting with "d" (100)
        // gets .txt. An empty text has no first byte and gets .json.
        const bool json = texts[i].empty() || static_cast<unsigned char>(texts[i][0]) % 5 != 0;
        fuzz::write_file(themes / ("t" + std::to_string(i) + (json ? ".json" : ".txt")), texts[i]);
    }

    TApp app;
    // The first text doubles as the name of the wanted theme, usually one that doesn't exist.
    // split_input returns at least one piece, so front() is valid.
    const bool loaded = app.init(themes.string(), styles_directory().string(), std::string(texts.front()));
    require(loaded == !app.themes.empty());
    if (loaded) {
        check_registry(app);
        add_texts(app, texts);
        check_registry(app);
        exercise(app);
    } else {
        // With nothing loaded there must be no active theme; adding texts still has to keep its
        // own promises.
        require(app.active_theme.empty());
        add_texts(app, texts);
    }
    return 0;
}
