// Clicks and removals reach the right row and theme when ids hold "/" or "%" or repeat.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dir_list_app.h"

namespace Tavrin {
namespace {

using testing::HandBuiltApp;
using testing::set;
using Wendra::WLayer;

// Each call to removals renders the app again, so it reports only what changed since the render
// before it. Patches of another kind fail the test but still have their path collected.
struct DirList : testing::DirListApp {
    std::vector<std::string> removals()
    {
        std::vector<std::string> paths;
        for (const Patch& patch : app.render_patches()) {
            EXPECT_EQ(patch.op, PatchOp::Remove) << patch.path;
            paths.push_back(patch.path);
        }
        return paths;
    }
};

TEST(GeneratedNames, RemoveButtonsReachTheirOwnRow)
{
    DirList f;
    f.app.lists["dirs"] = {{"dir:/a", {{"title", "A"}}},
                           {"dir:/a/Label", {{"title", "L"}}},
                           {"50%", {{"title", "P"}}},
                           {"x", {{"title", "X"}}}};
    // The first render is the baseline for later patches. Without it the next render would insert
    // the entire tree instead of removing single rows.
    f.app.render_patches();

    // In a path the id has "/" written as %2F and "%" as %25, so the row "dir:/a/Label" cannot be
    // mistaken for the Label child of row "dir:/a". The recorded call holds the raw id.
    f.app.dispatch("App/Dirs/dir:%2Fa%2FLabel/Remove", "click");
    EXPECT_EQ(f.calls, (std::vector<std::string>{"dirs,dir:/a/Label,remove"}));
    EXPECT_EQ(f.removals(), (std::vector<std::string>{"App/Dirs/dir:%2Fa%2FLabel", "App/Dirs/dir:%2Fa%2FLabel:sep"}));

    f.app.dispatch("App/Dirs/50%25/Remove", "click");
    EXPECT_EQ(f.calls.back(), "dirs,50%,remove");
    EXPECT_EQ(f.removals(), (std::vector<std::string>{"App/Dirs/50%25", "App/Dirs/50%25:sep"}));

    f.app.dispatch("App/Dirs/dir:%2Fa/Remove", "click");
    EXPECT_EQ(f.calls.back(), "dirs,dir:/a,remove");
    const std::vector<Patch> patches = f.app.render_patches();
    // "x" is now the only row: it gains "First", which changes nothing it shows.
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].path, "App/Dirs/dir:%2Fa");
    EXPECT_EQ(patches[1].path, "App/Dirs/dir:%2Fa:sep");
    // The three clicks also took their entries out of the list, from four down to one.
    EXPECT_EQ(f.app.lists["dirs"].size(), 1u);

    // The raw path of the first row never names a node.
    f.app.dispatch("App/Dirs/dir:/a/Remove", "click");
    // The count stays at three, one for each earlier click, so the unescaped path matched no row.
    EXPECT_EQ(f.calls.size(), 3u);
}

TEST(GeneratedNames, DuplicateEntriesLeaveOneRemovableRow)
{
    DirList f;
    f.app.lists["dirs"] = {{"a", {{"title", "first a"}}}, {"a", {{"title", "second a"}}}, {"x", {{"title", "X"}}}};
    const RenderNode tree = f.app.build_render_tree();
    // Two rows and the separator between them make three children: "a", "a:sep" and "x". A second
    // row for the repeated id would make five.
    ASSERT_EQ(tree.children.at(0).children.size(), 3u);
    EXPECT_EQ(tree.children.at(0).children[0].children.at(0).text, "first a");
    f.app.render_patches();

    // Removing "a" drops every entry of that id: the row and its separator leave.
    f.app.dispatch("App/Dirs/a/Remove", "click");
    EXPECT_EQ(f.removals(), (std::vector<std::string>{"App/Dirs/a", "App/Dirs/a:sep"}));
}

TEST(GeneratedNames, ThemeButtonsActivateTheRawId)
{
    HandBuiltApp h;
    WLayer* list = h.add(h.app_layer, "Themes");
    set(list, "Bind", std::string("ThemeList"));
    h.add(list, "Theme Button", "Button");
    for (const char* id : {"dir:/home/u/Mono", "dir:/home/u", "100%"})
        h.app.themes[id] = HandBuiltApp::theme(id, "", "#p", "#f", "#t");
    h.build();
    EXPECT_EQ(h.app.theme_buttons.size(), 3u);
    h.app.dispatch("App/Themes/dir:%2Fhome%2Fu%2FMono", "click");
    EXPECT_EQ(h.app.active_theme, "dir:/home/u/Mono");
    h.app.dispatch("App/Themes/100%25", "click");
    EXPECT_EQ(h.app.active_theme, "100%");
    // An unescaped path matches no button, so the theme picked by the previous click stays active.
    h.app.dispatch("App/Themes/dir:/home/u", "click");
    EXPECT_EQ(h.app.active_theme, "100%");
}

} // namespace
} // namespace Tavrin
