// Definition files and theme files in, the render tree out, through the real loader.
#include <gtest/gtest.h>

#include "model/tapp.h"
#include "render_tree_dump.h"

namespace Tavrin {
namespace {

const std::string fixture = std::string(TAVRIN_SOURCE_DIR) + "/tests/model/render_tree_fixture";

// GoogleTest builds a new fixture object for each test, so states and themes changed in one test
// do not reach the next.
class RenderTreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test renders an app that
        // failed to load.
        ASSERT_TRUE(app.init(fixture + "/themes", fixture + "/styles", "Dark (T)", {}));
        app.root_layer = "App";
        // Only Two gets this state, so the expected captions are "tab" for One and "selected" for
        // Two.
        app.path_states["App/Tabs/Two"] = {"Selected"};
        app.hidden_paths = {"App/Secret Pane"};
        // The entries differ in "done", and their rows are expected with different fills: #111111
        // for a.txt, #ff00ff00 for b.txt.
        app.lists["files"] = {{"a.txt", {{"name", "A"}}}, {"b.txt", {{"name", "B"}, {"done", "yes"}}}};
        app.combo_options["App/Pick"] = {{"x", "Ex"}, {"y", "Why"}};
        app.combo_values["App/Pick"] = "y";
        // Sheet is expected at h=301 with this height, a whole number although half of 601 is
        // 300.5.
        app.viewport_height = 601;
    }

    TApp app;
};

// Theme-language colours arrive as "#" + alpha + rgb in lowercase; theme colours as the file wrote them.
TEST_F(RenderTreeFixture, WholeTree)
{
    // One string covers node order, nesting and the printed style fields. "App/Secret Pane" is
    // hidden and must have no line.
    EXPECT_EQ(testing::dump(app.build_render_tree()),
              "App (box) fill=0.25:#000000,0.75:#FFFFFF gradient=1\n"
              "  Header (box) fill=#ff1a2b3c border=#80ffffff thick=2\n"
              "    Border (box) fill=#80ffffff\n"
              "    Title (text) \"Tavrin\" color=#EEEEEE font=14\n"
              "    Logo (icon) w=16 icon=logo.svg media=logo.svg\n"
              "  Tabs (box)\n"
              "    One (button) fill=tab\n"
              "      Caption (text) \"tab\"\n"
              "    Two (button) fill=tab selected\n"
              "      Caption (text) \"selected\"\n"
              "  Files (box)\n"
              "    a.txt (button) fill=#111111\n"
              "      Name (text) \"A\"\n"
              "      Remove (button) intent=list:remove\n"
              "    a.txt:sep (box) fill=#333333 h=1\n"
              "    b.txt (button) fill=#ff00ff00\n"
              "      Name (text) \"B\"\n"
              "      Remove (button) intent=list:remove\n"
              "  Themes (box)\n"
              "    Dark (T) (button) fill=#111111 border=#EEEEEE thick=3\n"
              "      Name (text) \"Dark\" color=#EEEEEE\n"
              "    Light (T) (button) fill=#fafafa border=#e0e0e0 thick=1\n"
              "      Name (text) \"Light\" color=#101010\n"
              "    Mono (u-1) (button) fill=#808080 thick=1\n"
              "      Name (text) \"Mono\" color=#000000\n"
              "  Notes (markdown) \"`code`\" codeBg=#222222\n"
              "  Sheet (box) h=301\n"
              "  Pick (combobox) options=x:Ex,y:Why, selected=y\n"
              "  Agree (checkbox)\n"
              "  Still Here (box)\n");
}

TEST_F(RenderTreeFixture, TablesOfTheLastRender)
{
    // The returned tree is dropped: this test reads the tables that rendering fills in on app as a
    // side effect.
    app.build_render_tree();
    // Keys are node paths, values are theme names in the form set_active_theme() takes.
    EXPECT_EQ(app.theme_buttons, (std::map<std::string, std::string>{{"App/Themes/Dark (T)", "Dark (T)"},
                                                                    {"App/Themes/Light (T)", "Light (T)"},
                                                                    {"App/Themes/Mono (u-1)", "Mono (u-1)"}}));
    EXPECT_EQ(app.checkbox_paths, (std::set<std::string>{"App/Agree"}));
    // One Remove button per row makes two; the assert ends the test before at() could throw on an
    // empty table.
    ASSERT_EQ(app.list_actions.size(), 2u);
    EXPECT_EQ(app.list_actions.at("App/Files/b.txt/Remove").id, "b.txt");
    EXPECT_EQ(app.list_actions.at("App/Files/b.txt/Remove").list, "files");
    EXPECT_TRUE(app.uses_viewport_heights);

    // Hiding Files and Themes must empty their tables on the next render, so entries of an earlier
    // render do not stay. With Sheet hidden too, the viewport flag must go back to false.
    app.hidden_paths.insert("App/Sheet");
    app.hidden_paths.insert("App/Files");
    app.hidden_paths.insert("App/Themes");
    app.build_render_tree();
    EXPECT_TRUE(app.theme_buttons.empty());
    EXPECT_TRUE(app.list_actions.empty());
    EXPECT_FALSE(app.uses_viewport_heights);
}

// A theme button click activates another theme; the next render follows the "Theme" links.
TEST_F(RenderTreeFixture, ActivatingAThemeRecoloursTheTree)
{
    ASSERT_TRUE(app.set_active_theme("Light (T)"));
    const RenderNode tree = app.build_render_tree();
    EXPECT_EQ(tree.style.fill, "0.5:#ffffff,1:#eeeeee");
    const std::string dump = testing::dump(tree);
    // The newline pins the end of the line: a further style field after font=14 would make the
    // search fail.
    EXPECT_NE(dump.find("    Title (text) \"Tavrin\" color=#101010 font=14\n"), std::string::npos) << dump;
    // The highlight moves with the active theme: compared with WholeTree, Dark drops from thick=3
    // to 1 and Light rises from 1 to 3.
    EXPECT_NE(dump.find("    Dark (T) (button) fill=#111111 border=#333333 thick=1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Light (T) (button) fill=#fafafa border=#101010 thick=3\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  Notes (markdown) \"`code`\" codeBg=#f0f0f0\n"), std::string::npos) << dump;
}

TEST_F(RenderTreeFixture, MobileKeepsMobileValuesAndScalesTheRest)
{
    // The scaled values are 1.25 times those of WholeTree: thick 2 becomes 2.5 and h 1 becomes
    // 1.25. Font 18 and width 24 are not scaled ones, as 14 and 16 would give 17.5 and 20.
    app.app_states = {"Desktop", "Mobile"};
    const std::string dump = testing::dump(app.build_render_tree());
    EXPECT_NE(dump.find("    Title (text) \"Tavrin\" color=#EEEEEE font=18\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Logo (icon) w=24 icon=logo.svg"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  Header (box) fill=#ff1a2b3c border=#80ffffff thick=2.5\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    a.txt:sep (box) fill=#333333 h=1.25\n"), std::string::npos) << dump;
}

} // namespace
} // namespace Tavrin
