/*
 * Starts a TApp from theme and definition directories and checks what the model holds afterwards:
 * the themes by id, the active theme, the values in the engine's layers and, for the
 * demonstration, the rendered tree. Each test calls init once on a fresh model, with directories
 * from the source tree or with a TempDir that the test fills. The later tests vary the themes path
 * itself (absent, a file, a broken link, not listable) and show which of these init forgives when
 * the model already holds a theme.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "app_test_support.h"
#include "model/tapp.h"

namespace Tavrin {
namespace {

using Wendra::WValue;
using testing::LogCapture;
using testing::source_path;
using testing::TempDir;

// Copies the map's keys into a set, so that one comparison catches missing as well as unexpected
// ids.
std::set<std::string> theme_ids(const TApp& app) {
    std::set<std::string> ids;
    for (const auto& [id, theme] : app.themes) {
        ids.insert(id);
    }
    return ids;
}

// Looks the layer up anew on each call, so the value is the one in force after a theme change. A
// missing layer or attribute gives a default WValue, which lets the test go on to its comparison
// instead of dereferencing null.
WValue proxy_value(TApp& app, const std::string& key) {
    auto* proxy = app.engine().find_layer("Theme");
    if (!proxy) {
        return {};
    }
    auto* attribute = proxy->find_attribute(key);
    return attribute ? attribute->value() : WValue{};
}

// Two theme files and the stock definitions, as the host starts the model.
TEST(AppInit, LoadsStockDefinitionsAndFallsBackToTheFirstTheme) {
    LogCapture log;
    TApp app;
    // "Missing (x)" is neither of the two ids, so init takes the first in sorted order: "Dark (x)"
    // comes before "Light (x)".
    ASSERT_TRUE(app.init(source_path("tests/model/app_fixture/themes"), source_path("styles"), "Missing (x)"));

    EXPECT_EQ(theme_ids(app), (std::set<std::string>{"Dark (x)", "Light (x)"}));
    EXPECT_EQ(app.active_theme, "Dark (x)");
    // The streamed operand is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::lines().front();
    EXPECT_TRUE(app.engine().unresolved_links().empty());

    auto* widgets = app.engine().find_layer("Tavrin");
    ASSERT_NE(widgets, nullptr);
    for (const char* kind : {"Box", "Text", "Button", "Icon", "Editor", "Image", "Video", "Markdown", "QR",
                             "Check Box", "Link", "Host", "Scanner", "Combo Box", "Detail"}) {
        EXPECT_NE(widgets->find_layer(kind), nullptr) << kind;
    }

    // The "Theme" layer holds the active theme's values, defaults where it has none.
    EXPECT_EQ(proxy_value(app, "Foreground"), WValue(std::string("#eeeeee")));
    EXPECT_EQ(proxy_value(app, "Primary"), WValue(std::string("#333333")));
    // This is the standard key's default. "Light (x)" brings a Tertiary of its own, "#dddddd",
    // which the last check reads after the switch.
    EXPECT_EQ(proxy_value(app, "Tertiary"), WValue(std::string("#25272b")));
    EXPECT_EQ(proxy_value(app, "Gradient.Start"), WValue(0.25));
    EXPECT_EQ(proxy_value(app, "Gradient.Start Color"), WValue(std::string("#101010")));
    EXPECT_EQ(proxy_value(app, "Gradient.End"), WValue(0.75));
    EXPECT_EQ(proxy_value(app, "Gradient.End Color"), WValue(std::string("#202020")));

    // Definitions that link to the "Theme" layer follow a theme change.
    auto* button = app.engine().find_layer("Tavrin/Button");
    ASSERT_NE(button, nullptr);
    auto* fill = button->find_attribute("Fill");
    ASSERT_NE(fill, nullptr);
    // as_if gives null when the value is not a text, so the link has to end at one before the
    // pointer is read.
    ASSERT_NE(fill->as_if<std::string>(), nullptr);
    EXPECT_EQ(*fill->as_if<std::string>(), "#222222");  // Secondary
    // fill was fetched before the switch and is read again after it. The switch therefore has to
    // keep the layer's attribute objects: the same pointer gives "#222222" first and "#f0f0f0"
    // afterwards.
    ASSERT_TRUE(app.set_active_theme("Light (x)"));
    EXPECT_EQ(*fill->as_if<std::string>(), "#f0f0f0");
    EXPECT_EQ(proxy_value(app, "Tertiary"), WValue(std::string("#dddddd")));
}

TEST(AppInit, RequestedThemeWins) {
    TApp app;
    std::vector<std::string> told;
    // Set before init, so that the activation done by init itself is recorded. The single entry
    // expected below also means that no other theme is announced on the way to the requested one.
    app.theme_changed_handler = [&told](const std::string& id) { told.push_back(id); };
    ASSERT_TRUE(app.init(source_path("tests/model/app_fixture/themes"), source_path("styles"), "Light (x)"));
    EXPECT_EQ(app.active_theme, "Light (x)");
    EXPECT_EQ(told, (std::vector<std::string>{"Light (x)"}));
}

// The framework's own themes and the demonstration's definitions load cleanly.
TEST(AppInit, StockThemesAndDemonstration) {
    LogCapture log;
    TApp app;
    // The last argument lists further definition directories to load next to the stock one.
    ASSERT_TRUE(app.init(source_path("themes"), source_path("styles"), "Dark (vevarurizivurizov)",
                         {source_path("examples/demo/styles")}));
    EXPECT_EQ(app.active_theme, "Dark (vevarurizivurizov)");
    EXPECT_TRUE(LogCapture::lines().empty()) << LogCapture::lines().front();
    EXPECT_TRUE(app.engine().unresolved_links().empty());

    bool has_light = false;
    for (const auto& [id, theme] : app.themes) {
        // The map's key may carry a publisher in brackets, so the bare name is compared with
        // theme.name and not with the id.
        has_light = has_light || theme.name == "Light";
        for (const auto& [key, fallback] : TTheme::canonical_defaults()) {
            // Asks the theme directly, because the "Theme" layer would hide a missing key behind
            // its default.
            EXPECT_TRUE(theme.value(key).has_value()) << id << " lacks " << key;
        }
    }
    EXPECT_TRUE(has_light);

    // The layer paths that the shell and the update prompt address.
    for (const char* path :
         {"App/Demo Window/Titlebar/Right Tabs/App Tab", "App/Demo Window/Titlebar/Right Tabs/Settings Tab",
          "App/Demo Window/App Pane", "App/Demo Window/Settings Menu",
          "App/Demo Window/Settings Menu/Sidebar/App Tab", "App/Demo Window/Settings Menu/Sidebar/Appearance Tab",
          "App/Demo Window/Settings Menu/App Settings", "App/Demo Window/Settings Menu/Appearance Settings",
          "App/Demo Window/Settings Menu/Appearance Settings/Appearance Tabs/Theme Tab",
          "App/Demo Window/Settings Menu/Appearance Settings/Theme Bar/Manage Theme Directories Button",
          "App/Demo Window/Settings Menu/App Settings/Version Section/Current Version",
          "App/Demo Window/Settings Menu/App Settings/Version Section/Actions/Check Updates Button",
          "App/Theme Directories Dialog/Titlebar/Exit Button", "App/Theme Directories Dialog/Body/Source List",
          "App/Theme Directories Dialog/Body/Empty State",
          "App/Theme Directories Dialog/Body/Empty State/Learn More Button", "App/Update Dialog/Body/Status",
          "App/Update Dialog/Body/Actions/Download Button", "App/Update Dialog/Body/Actions/Notes Button",
          "App/Update Dialog/Body/Actions/Skip Button", "App/Update Dialog/Body/Actions/Later Button",
          "App/Update Dialog/Titlebar/Exit Button"}) {
        EXPECT_NE(app.engine().find_layer(path), nullptr) << path;
    }
}

using TavrinTest::find_node;

// Appends a node before its children and keeps duplicates, so the list holds one name for each
// node of the tree, in depth-first order.
void collect_names(const RenderNode& node, std::vector<std::string>& names) {
    names.push_back(node.name);
    for (const auto& child : node.children) {
        collect_names(child, names);
    }
}

// The stock definitions render as intended: value-only parts stay out of the
// tree, the theme list holds one button per theme, the shell's tabs are buttons.
TEST(AppInit, StockDemonstrationRenders) {
    LogCapture log;
    TApp app;
    ASSERT_TRUE(app.init(source_path("themes"), source_path("styles"), "Dark (vevarurizivurizov)",
                         {source_path("examples/demo/styles")}));
    // The tree is built from this layer downwards, so it has to be set before the build.
    app.root_layer = "App";
    const RenderNode tree = app.build_render_tree();

    std::vector<std::string> names;
    collect_names(tree, names);
    for (const auto& name : names) {
        EXPECT_NE(name, "Border");
    }

    const std::string settings = "App/Demo Window/Settings Menu";
    const auto* list = find_node(tree, settings + "/Appearance Settings/Theme List");
    ASSERT_NE(list, nullptr);
    // Checked before the loop, because an empty list would pass the loop without a single
    // comparison.
    ASSERT_EQ(list->children.size(), app.themes.size());
    for (const auto& button : list->children) {
        EXPECT_EQ(button.kind, NodeKind::Button);
        // A button is named after its theme's id, which is how the active one is told apart: it
        // has a border of 3, the others 1.
        EXPECT_EQ(button.style.border_thickness, button.name == app.active_theme ? 3 : 1);
    }

    for (const auto& [path, kind] : std::vector<std::pair<std::string, NodeKind>>{
             {"App/Demo Window/Titlebar/Right Tabs/App Tab", NodeKind::Button},
             {"App/Demo Window/Titlebar/Window Buttons/Close Button", NodeKind::Button},
             {"App/Demo Window/Titlebar/Logo", NodeKind::Icon},
             {"App/Demo Window/App Pane/Controls/Toggle", NodeKind::CheckBox},
             {"App/Demo Window/App Pane/Controls/Name Editor", NodeKind::Editor},
             {"App/Demo Window/App Pane/Share/Code", NodeKind::Qr},
             {settings + "/App Settings/Version Section/Current Version", NodeKind::Text},
             {"App/Update Dialog/Body/Actions/Later Button", NodeKind::Button}}) {
        const auto* node = find_node(tree, path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_EQ(node->kind, kind) << path;
    }
    // The loop above has already stopped the test if this node or the close button is missing, so
    // both results are dereferenced without a check.
    EXPECT_EQ(find_node(tree, "App/Demo Window/Titlebar/Logo")->style.text_color, "");
    EXPECT_EQ(find_node(tree, "App/Demo Window/Titlebar/Window Buttons/Close Button")->style.intent,
              "window:close");
    EXPECT_EQ(find_node(tree, "App/Update Dialog")->style.overlay, "Modal");
    // After the build the set holds the path of the one check box, the same node whose kind the
    // table above checks.
    EXPECT_EQ(app.checkbox_paths, (std::set<std::string>{"App/Demo Window/App Pane/Controls/Toggle"}));
    EXPECT_TRUE(LogCapture::lines().empty());
}

// One themes directory and what init must make of it. A name in `files` may contain a folder, as
// in "sub/deep.json". `ids` are all the ids expected in the model, and a case with `ok` set needs
// at least one, because the test reads *ids.begin().
struct DirectoryCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    bool ok;
    std::set<std::string> ids;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DirectoryCase. Without it a failure would not print the label as the parameter.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.label; }

class AppInitThemes : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(AppInitThemes, ReadsOnlyThemeFiles) {
    const auto& c = GetParam();
    LogCapture quiet;  // no definition directories here
    TempDir dir;
    for (const auto& [name, text] : c.files) {
        dir.write(name, text);
    }
    TApp app;
    // No theme is requested, so the choice of the active one is left to init. The definition
    // directory does not exist either, and the cases with `ok` set show that this alone does not
    // make init fail.
    EXPECT_EQ(app.init(dir.path(), dir.path() + "/no-styles", ""), c.ok);
    EXPECT_EQ(theme_ids(app), c.ids);
    if (c.ok) {
        // The set is sorted, so begin() is the smallest id: "A (p)" out of "A (p)" and "B".
        EXPECT_EQ(app.active_theme, *c.ids.begin());
    } else {
        EXPECT_TRUE(app.active_theme.empty());
    }
}

// The top-level key is the theme's name. With no publisher given, the id is the bare name, "T".
const std::string kTheme = R"({"T": {"Primary": "#123456"}})";

// The extension must match exactly: "a.JSON" differs in case and "c.json.bak" ends in ".bak". In
// "not_themes_skipped" one good file is enough for success, whatever lies next to it. Labels
// become part of the test names, so they must be unique and use only letters, digits and
// underscores. The text with "A (p)" needs the raw string delimiter j, because the bracket and
// quote after p would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppInitThemes,
    ::testing::Values(
        DirectoryCase{"wrong_extensions_only", {{"a.JSON", kTheme}, {"b.txt", kTheme}, {"c.json.bak", kTheme}}, false,
                      {}},
        DirectoryCase{"empty_directory", {}, false, {}},
        DirectoryCase{"not_themes_skipped",
                      {{"array.json", R"([{"Primary": "#fff"}])"},
                       {"scalar.json", R"("Dark")"},
                       {"body.json", R"({"N": 5})"},
                       {"unnamed.json", R"({"": {}})"},
                       {"broken.json", "{"},
                       {"good.json", kTheme}},
                      true,
                      {"T"}},
        DirectoryCase{"only_top_level", {{"sub/deep.json", kTheme}}, false, {}},
        DirectoryCase{"first_sorted_id", {{"z.json", R"({"B": {}})"}, {"y.json", R"j({"A (p)": {}})j"}}, true,
                      {"A (p)", "B"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Both files give the id "Same (p)", so the theme read second replaces the first and one entry
// remains.
TEST(AppInit, SameDisplayIdKeepsTheFileReadLast) {
    LogCapture quiet;
    TempDir dir;
    dir.write("one.json", R"({"Same": {"_meta": {"publisher": "p"}, "Primary": "#111111"}})");
    dir.write("two.json", R"({"Same": {"_meta": {"publisher": "p"}, "Primary": "#222222"}})");
    std::string last;
    // A directory listing has no specified order, so the expected colour cannot be fixed in
    // advance. The loop lists the directory as init will and keeps the colour of the last file; it
    // relies on an unchanged directory being listed in the same order twice.
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
        last = entry.path().filename() == "one.json" ? "#111111" : "#222222";
    }
    TApp app;
    ASSERT_TRUE(app.init(dir.path(), dir.path(), ""));
    ASSERT_EQ(app.themes.size(), 1u);
    EXPECT_EQ(app.themes.at("Same (p)").color("Primary"), last);
}

TEST(AppInit, MissingThemesDirectoryFails) {
    LogCapture quiet;
    TempDir dir;
    TApp app;
    EXPECT_FALSE(app.init(dir.path() + "/absent", dir.path(), ""));
    EXPECT_TRUE(app.active_theme.empty());
}

// An absent directory counts like an empty one: "T" is already in the model, so init succeeds and
// activates it. The next three tests use the same preparation but a path that exists in some form,
// and there init must fail.
TEST(AppInit, MissingThemesDirectoryKeepsThemesAddedBefore) {
    LogCapture quiet;
    TempDir dir;
    TApp app;
    ASSERT_EQ(app.add_theme_json(kTheme), "T");
    EXPECT_TRUE(app.init(dir.path() + "/absent", dir.path(), ""));
    EXPECT_EQ(app.active_theme, "T");
}

// Themes added before make these fail only because the directory cannot be listed.
TEST(AppInit, ThemesPathThatIsAFileFails) {
    LogCapture quiet;
    TempDir dir;
    // The file holds a valid theme, so its contents cannot be what makes init fail.
    const auto file = dir.write("themes.json", kTheme);
    TApp app;
    ASSERT_EQ(app.add_theme_json(kTheme), "T");
    EXPECT_FALSE(app.init(file.string(), dir.path(), ""));
}

TEST(AppInit, DanglingThemesLinkFails) {
    LogCapture quiet;
    TempDir dir;
    // The target "gone" is never created. A check that follows links sees the same as for an
    // absent path, yet the outcome must differ: with "T" in the model the absent path succeeds and
    // this link fails.
    std::filesystem::create_symlink(dir.root() / "gone", dir.root() / "themes");
    TApp app;
    ASSERT_EQ(app.add_theme_json(kTheme), "T");
    EXPECT_FALSE(app.init((dir.root() / "themes").string(), dir.path(), ""));
}

TEST(AppInit, ThemesPathInASymlinkLoopFails) {
    LogCapture quiet;
    TempDir dir;
    // a points to b and b back to a, so resolving the path ends in an error and not in "not
    // found". init has to turn that into false without letting an exception out.
    std::filesystem::create_symlink(dir.root() / "b", dir.root() / "a");
    std::filesystem::create_symlink(dir.root() / "a", dir.root() / "b");
    TApp app;
    ASSERT_EQ(app.add_theme_json(kTheme), "T");
    EXPECT_FALSE(app.init((dir.root() / "a").string(), dir.path(), ""));
}

TEST(AppInit, DirectoryNamedJsonIsSkipped) {
    LogCapture quiet;
    TempDir dir;
    // The extension fits but the entry is a directory, so the name alone must not decide what is
    // read.
    std::filesystem::create_directories(dir.root() / "folder.json");
    dir.write("good.json", kTheme);
    TApp app;
    ASSERT_TRUE(app.init(dir.path(), dir.path(), "T"));
    EXPECT_EQ(theme_ids(app), (std::set<std::string>{"T"}));
}

TEST(AppInit, UnreadableThemeFileIsSkipped) {
    LogCapture quiet;
    TempDir dir;
    const auto locked = dir.write("locked.json", R"({"Locked": {}})");
    dir.write("good.json", kTheme);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Some users, such as root, can open the file whatever its mode. "Locked" would then load and
    // the expected set would be wrong, so the test is skipped.
    if (std::ifstream(locked).is_open()) {
        GTEST_SKIP() << "file permissions are not enforced for this user";
    }
    TApp app;
    ASSERT_TRUE(app.init(dir.path(), dir.path(), ""));
    EXPECT_EQ(theme_ids(app), (std::set<std::string>{"T"}));
}

TEST(AppInit, UnlistableThemesDirectoryFails) {
    LogCapture quiet;
    TempDir dir;
    const auto themes = dir.root() / "themes";
    std::filesystem::create_directories(themes);
    dir.write("themes/good.json", kTheme);
    std::filesystem::permissions(themes, std::filesystem::perms::none);
    std::error_code listing;
    // The overload with an error_code reports a refused listing without throwing. No error means
    // that the permissions do not bind this user and the test can prove nothing.
    std::filesystem::directory_iterator probe(themes, listing);
    const bool enforced = static_cast<bool>(listing);
    TApp app;
    // The result is only stored here. The permissions are restored before the skip or the check,
    // so the directory can be read and removed again whichever way the test ends.
    const bool ok = app.init(themes.string(), dir.path(), "");
    std::filesystem::permissions(themes, std::filesystem::perms::owner_all);
    if (!enforced) {
        GTEST_SKIP() << "directory permissions are not enforced for this user";
    }
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace Tavrin
