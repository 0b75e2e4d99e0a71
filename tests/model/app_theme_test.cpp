/*
 * Adds, activates, replaces and removes themes on a running model and follows the effect from the
 * theme into the "Theme" layer and on to a "Card" layer linked to it. The fixture first loads the
 * definitions without a theme, so a test begins with the layer's own values and an empty record of
 * the ids told to the host. Tests that check what a later call tells the host clear that record
 * after the first activation. The last test does without definitions altogether.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "language/wattribute.h"
#include "language/wlayer.h"
#include "model/tapp.h"

namespace Tavrin {
namespace {

using Wendra::WValue;
using testing::TempDir;

// None of these values occurs in the themes below, so one that survives an activation gives away a
// key that was not written. Card's Fill is a link, so reading it gives the current Primary.
constexpr const char* kThemeLayer =
    "Theme:\n"
    "    Foreground: \"#000001\"\n"
    "    Primary: \"#000002\"\n"
    "    Tertiary: \"#000003\"\n"
    "    Gradient.\n"
    "        Start: 0.5\n"
    "        End Color: \"#000004\"\n"
    "Card:\n"
    "    Fill: Theme/Primary\n";

// A model whose definitions hold a "Theme" layer (with only some of the
// standard keys) and one layer linking to it; themes are added by the test.
class AppThemes : public ::testing::Test {
protected:
    // init returns false here as expected, and the same app is used afterwards: its definitions
    // stay loaded. If the assertion fails, GoogleTest does not run the test's body.
    void SetUp() override {
        dir.write("styles/mounts/theme.wdr", kThemeLayer);
        std::filesystem::create_directories(dir.root() / "styles/widgets");
        // No theme files yet: init loads the definitions and reports that no theme is there.
        ASSERT_FALSE(app.init(dir.path() + "/themes", dir.path() + "/styles", ""));
        app.theme_changed_handler = [this](const std::string& id) { told.push_back(id); };
    }

    // Joins the texts without escaping, so `name` must be valid inside JSON quotes and `body` must
    // be JSON itself. Returns the id under which the theme is stored: "A" with the publisher "p"
    // gives "A (p)".
    std::string add(const std::string& name, const std::string& body = "{}") {
        return app.add_theme_json("{\"" + name + "\": " + body + "}");
    }

    // Relies on the "Theme" layer from SetUp; only the attribute may be missing, which gives a
    // default WValue.
    WValue proxy(const std::string& key) {
        auto* attribute = app.engine().find_layer("Theme")->find_attribute(key);
        return attribute ? attribute->value() : WValue{};
    }

    std::string card_fill() {
        // as_if gives null when the link ends at a number, as with a Primary of 5. The fixed text
        // then stands for "no text".
        const auto* fill = app.engine().find_layer("Card")->find_attribute("Fill")->as_if<std::string>();
        return fill ? *fill : std::string("(not a text)");
    }

    TempDir dir;
    TApp app;
    std::vector<std::string> told;
};

TEST_F(AppThemes, ActivatingWritesTheStandardKeysOnly) {
    ASSERT_EQ(add("A", R"({"Primary": "#aaaaaa", "Foreground": "#ffffff", "Extra": "#123456"})"), "A");
    ASSERT_TRUE(app.set_active_theme("A"));
    EXPECT_EQ(told, (std::vector<std::string>{"A"}));
    EXPECT_EQ(proxy("Primary"), WValue(std::string("#aaaaaa")));
    EXPECT_EQ(proxy("Foreground"), WValue(std::string("#ffffff")));
    EXPECT_EQ(proxy("Tertiary"), WValue(std::string("#25272b")));  // default: the theme has none
    // The layer began with 0.5, so 0.0 shows that the default was written over it.
    EXPECT_EQ(proxy("Gradient.Start"), WValue(0.0));
    EXPECT_EQ(proxy("Gradient.End Color"), WValue(std::string("#42454d")));
    EXPECT_EQ(app.engine().find_layer("Theme")->find_attribute("Extra"), nullptr);
    EXPECT_EQ(card_fill(), "#aaaaaa");
}

TEST_F(AppThemes, NumberReachesTheLayerAsDouble) {
    add("N", R"({"Primary": 5})");
    ASSERT_TRUE(app.set_active_theme("N"));
    // The JSON number is the integer 5, but the layer holds the double 5.0. color() deals in texts
    // and gives an empty one for it.
    EXPECT_EQ(proxy("Primary"), WValue(5.0));
    EXPECT_EQ(app.themes.at("N").color("Primary"), "");
    EXPECT_EQ(card_fill(), "(not a text)");
}

TEST_F(AppThemes, UnknownIdChangesNothing) {
    add("A", R"({"Primary": "#aaaaaa"})");
    ASSERT_TRUE(app.set_active_theme("A"));
    told.clear();
    EXPECT_FALSE(app.set_active_theme("B"));
    EXPECT_EQ(app.active_theme, "A");
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(proxy("Primary"), WValue(std::string("#aaaaaa")));
}

TEST_F(AppThemes, ReactivatingRewritesWithoutTellingTheHost) {
    add("A", R"({"Primary": "#aaaaaa"})");
    ASSERT_TRUE(app.set_active_theme("A"));
    // Changes the layer directly, so the check below passes only if activating the same id writes
    // the values again.
    app.engine().find_layer("Theme")->find_attribute("Primary")->set_value(std::string("#changed"));
    told.clear();
    EXPECT_TRUE(app.set_active_theme("A"));
    EXPECT_EQ(proxy("Primary"), WValue(std::string("#aaaaaa")));
    EXPECT_TRUE(told.empty());
}

TEST_F(AppThemes, AddingTheActiveIdReappliesWithoutTellingTheHost) {
    add("A", R"({"_meta": {"publisher": "p"}, "Primary": "#aaaaaa"})");
    ASSERT_TRUE(app.set_active_theme("A (p)"));
    told.clear();
    // The same name and publisher give the same id, so the stored theme is replaced. As it is the
    // active one, adding it also rewrites the layer, with no call to set_active_theme.
    EXPECT_EQ(add("A", R"({"_meta": {"publisher": "p"}, "Primary": "#bbbbbb"})"), "A (p)");
    EXPECT_EQ(app.themes.size(), 1u);
    EXPECT_EQ(proxy("Primary"), WValue(std::string("#bbbbbb")));
    EXPECT_EQ(card_fill(), "#bbbbbb");
    EXPECT_TRUE(told.empty());
}

TEST_F(AppThemes, AddingAnotherThemeLeavesTheLayerAlone) {
    add("A", R"({"Primary": "#aaaaaa"})");
    ASSERT_TRUE(app.set_active_theme("A"));
    EXPECT_EQ(add("B", R"({"Primary": "#bbbbbb"})"), "B");
    EXPECT_EQ(app.active_theme, "A");
    EXPECT_EQ(proxy("Primary"), WValue(std::string("#aaaaaa")));
}

TEST_F(AppThemes, NotAThemeStoresNothing) {
    add("A");
    ASSERT_TRUE(app.set_active_theme("A"));
    told.clear();
    for (const char* text : {"", "{", "null", "{}", "[]", R"([{"Primary": "#fff"}])", R"("Dark")", "7", "false",
                             R"({"N": "#fff"})", R"({"": {"Primary": "#fff"}})"}) {
        EXPECT_EQ(app.add_theme_json(text), "") << text;
    }
    EXPECT_EQ(app.themes.size(), 1u);
    EXPECT_EQ(app.themes.count(""), 0u);
    // An array read as if it were an object would store its first element under the index "0".
    EXPECT_EQ(app.themes.count("0"), 0u);
    EXPECT_EQ(app.active_theme, "A");
    EXPECT_TRUE(told.empty());
}

// One removal and its outcome. `remaining` follows the map's sorted order and not the order of
// adding: C, A, B without A leaves B, C. `told` covers the removal only.
struct RemoveCase {
    const char* label;
    std::vector<std::string> themes;  // added in this order
    std::string active;
    std::string removed;
    std::string active_after;
    std::vector<std::string> remaining;
    std::vector<std::string> told;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.label; }

// Uses WithParamInterface because AppThemes already derives from ::testing::Test, and
// TestWithParam would bring in that base a second time.
class AppRemoveTheme : public AppThemes, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(AppRemoveTheme, MovesTheActiveThemeAway) {
    const auto& c = GetParam();
    for (const auto& name : c.themes) {
        // Repeats the name to get a distinct colour, "#BBB" for "B", so card_fill() tells at the
        // end which theme is in the layer.
        add(name, "{\"Primary\": \"#" + name + name + name + "\"}");
    }
    ASSERT_TRUE(app.set_active_theme(c.active));
    told.clear();
    app.remove_theme(c.removed);
    EXPECT_EQ(app.active_theme, c.active_after);
    std::vector<std::string> remaining;
    for (const auto& [id, theme] : app.themes) {
        remaining.push_back(id);
    }
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(card_fill(), "#" + c.active_after + c.active_after + c.active_after);
}

// The first remaining id takes over: without A it is B, and without B it is A, not C. The only
// theme stays even when its removal is asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppRemoveTheme,
    ::testing::Values(RemoveCase{"active_first", {"C", "A", "B"}, "A", "A", "B", {"B", "C"}, {"B"}},
                      RemoveCase{"active_middle", {"A", "B", "C"}, "B", "B", "A", {"A", "C"}, {"A"}},
                      RemoveCase{"inactive", {"A", "B", "C"}, "B", "C", "B", {"A", "B"}, {}},
                      RemoveCase{"only_theme", {"A"}, "A", "A", "A", {"A"}, {}},
                      RemoveCase{"unknown", {"A", "B"}, "A", "Z", "A", {"A", "B"}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The shell passes ids it reads from the model; the active id must survive its own move.
TEST_F(AppThemes, RemovingByTheActiveMemberItself) {
    add("A");
    add("B");
    ASSERT_TRUE(app.set_active_theme("A"));
    // The argument is the very member that the call changes. Were it used by reference after
    // active_theme had moved to "B", the erase would hit "B" and leave "A".
    app.remove_theme(app.active_theme);
    EXPECT_EQ(app.active_theme, "B");
    ASSERT_EQ(app.themes.size(), 1u);
    EXPECT_EQ(app.themes.count("B"), 1u);
}

// Without init the engine has no "Theme" layer to write to, and activation must succeed all the
// same.
TEST(AppThemesWithoutLayer, LoadAndActivate) {
    TApp app;
    ASSERT_EQ(app.add_theme_json(R"({"A": {"Primary": "#aaaaaa"}})"), "A");
    EXPECT_TRUE(app.set_active_theme("A"));
    EXPECT_EQ(app.active_theme, "A");
}

}  // namespace
}  // namespace Tavrin
