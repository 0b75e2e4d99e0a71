/*
 * Checks how themes reach the render tree. A layer bound to "ThemeList" gets one copy of its
 * template button for each entry in app.themes, coloured from that theme, and app.theme_buttons
 * records which path stands for which theme id. Texts bound to the active theme's name or
 * publisher follow app.active_theme. ThemeFixture prepares the template and three themes; tests
 * change these first and then build.
 */
#include <gtest/gtest.h>

#include "render_tree_layers.h"

namespace Tavrin {
namespace {

using testing::HandBuiltApp;
using testing::set;
using Wendra::WLayer;

// App/Themes binds "ThemeList"; its first child is the button template.
struct ThemeFixture : HandBuiltApp {
    // The template holds two bound texts, an icon and a plain box, so a dump shows which kinds
    // take the theme's foreground colour.
    ThemeFixture()
    {
        list = add(app_layer, "Themes");
        set(list, "Bind", std::string("ThemeList"));
        // The template has a fill of its own, so the dumps prove that the theme's primary colour
        // replaces it.
        button = add(list, "Theme Button", "Button");
        set(button, "Fill", std::string("#ffffffff"));
        WLayer* name = add(button, "Name", "Text");
        set(name, "Bind", std::string("ThemeName"));
        WLayer* publisher = add(button, "Publisher", "Text");
        set(publisher, "Bind", std::string("ThemePublisher"));
        WLayer* glyph = add(button, "Glyph", "Icon");
        (void)glyph;
        WLayer* frame = add(button, "Frame");
        (void)frame;
        // Must not turn up in any dump, neither copied nor as itself.
        add(list, "Ignored Second Child");
        app.themes["Light (x)"] = theme("Light", "x", "#light-primary", "#light-fg", "#light-tertiary");
        app.themes["Dark (x)"] = theme("Dark", "x", "#dark-primary", "#dark-fg", "#dark-tertiary");
        // This theme covers two edge cases: its id contains slashes, and its publisher is empty.
        app.themes["dir:/home/u/Mono"] = theme("dir:/home/u/Mono", "", "#mono-primary", "#mono-fg", "#mono-tertiary");
        app.active_theme = "Light (x)";
    }

    WLayer* list = nullptr;
    // Kept so that tests can change the template before they build.
    WLayer* button = nullptr;
};

TEST(RenderTreeThemes, OneButtonPerThemeInIdOrder)
{
    ThemeFixture f;
    const RenderNode tree = f.build();
    // Ids sort by character code, so "dir:" comes after the capitals. The active theme, Light,
    // gets a border in its foreground colour with thickness 3, while the others use their tertiary
    // colour and thickness 1. Texts and icons take the foreground colour; the Frame box takes
    // none. The empty publisher prints no text.
    EXPECT_EQ(testing::dump(tree),
              "App (box)\n"
              "  Themes (box)\n"
              "    Dark (x) (button) fill=#dark-primary border=#dark-tertiary thick=1\n"
              "      Name (text) \"Dark\" color=#dark-fg\n"
              "      Publisher (text) \"x\" color=#dark-fg\n"
              "      Glyph (icon) color=#dark-fg\n"
              "      Frame (box)\n"
              "    Light (x) (button) fill=#light-primary border=#light-fg thick=3\n"
              "      Name (text) \"Light\" color=#light-fg\n"
              "      Publisher (text) \"x\" color=#light-fg\n"
              "      Glyph (icon) color=#light-fg\n"
              "      Frame (box)\n"
              "    dir:%2Fhome%2Fu%2FMono (button) fill=#mono-primary border=#mono-tertiary thick=1\n"
              "      Name (text) \"dir:/home/u/Mono\" color=#mono-fg\n"
              "      Publisher (text) color=#mono-fg\n"
              "      Glyph (icon) color=#mono-fg\n"
              "      Frame (box)\n");
    // Keys are node paths with the escaped name, while the values keep the raw id, which is what
    // app.themes is keyed by.
    EXPECT_EQ(f.app.theme_buttons, (std::map<std::string, std::string>{{"App/Themes/Dark (x)", "Dark (x)"},
                                                                      {"App/Themes/Light (x)", "Light (x)"},
                                                                      {"App/Themes/dir:%2Fhome%2Fu%2FMono",
                                                                       "dir:/home/u/Mono"}}));
}

// A theme-directory id holds "/": its button's name escapes it, so the button's path has
// one "/" per level and its subtree hangs below it.
TEST(RenderTreeThemes, IdsWithSlashesAreEscapedInNames)
{
    ThemeFixture f;
    // Hidden paths and path states have to use the escaped form too, since they are compared with
    // node paths.
    f.app.hidden_paths = {"App/Themes/dir:%2Fhome%2Fu%2FMono/Frame"};
    f.app.path_states["App/Themes/dir:%2Fhome%2Fu%2FMono"] = {"Hover"};
    testing::set_state(f.button, "Fill", "Hover", std::string("#hover"));
    WLayer* name = f.button->find_layer("Name");
    set(name, "Text Color", std::string("plain"));
    // Has a value only under "Hover", so the width shows whether the state given to one button
    // reached its child.
    testing::set_state(name, "Size.Width", "Hover", 5.0);
    const RenderNode tree = f.build();
    // Index 2 is the last button, as the "dir:" id sorts behind Dark and Light.
    const RenderNode& mono = tree.children.at(0).children.at(2);
    ASSERT_EQ(mono.name, "dir:%2Fhome%2Fu%2FMono");
    EXPECT_EQ(mono.path, "App/Themes/dir:%2Fhome%2Fu%2FMono");
    // The template has four children; the hidden Frame is missing from this copy.
    ASSERT_EQ(mono.children.size(), 3u);
    EXPECT_EQ(mono.children[0].path, "App/Themes/dir:%2Fhome%2Fu%2FMono/Name");
    // Only the node name is escaped. The bound text shows the theme's name as it is.
    EXPECT_EQ(mono.children[0].text, "dir:/home/u/Mono");
    EXPECT_EQ(mono.children[0].style.width, 5);
    // The first button, Dark, has no "Hover" state, so its Name keeps the default width of 0.
    EXPECT_EQ(tree.children.at(0).children.at(0).children.at(0).style.width, 0);
}

TEST(RenderTreeThemes, GeneratedButtonsAppendedEvenWhenInvisible)
{
    ThemeFixture f;
    set(f.button, "Visible", 0.0);
    const RenderNode tree = f.build();
    // An ordinary child with "Visible" 0 is left out of its parent, but the generated buttons do
    // not go through that check.
    EXPECT_EQ(tree.children.at(0).children.size(), 3u);
    EXPECT_EQ(f.app.theme_buttons.size(), 3u);
}

TEST(RenderTreeThemes, WithoutTemplateOrThemes)
{
    HandBuiltApp h;
    WLayer* list = h.add(h.app_layer, "Themes");
    set(list, "Bind", std::string("ThemeList"));
    // A theme exists, but the list has no child to copy, so no button can be made.
    h.app.themes["A"] = HandBuiltApp::theme("A", "", "#1", "#2", "#3");
    EXPECT_EQ(h.dump_tree(), "App (box)\n  Themes (box)\n");
    EXPECT_TRUE(h.app.theme_buttons.empty());

    ThemeFixture f;
    // Fills theme_buttons first, so the check at the end shows that the next build empties it.
    f.build();
    f.app.themes.clear();
    f.app.active_theme.clear();
    // Without themes the template itself is not rendered either.
    EXPECT_EQ(f.dump_tree(), "App (box)\n  Themes (box)\n");
    EXPECT_TRUE(f.app.theme_buttons.empty());
}

TEST(RenderTreeThemes, ActiveThemeBinds)
{
    HandBuiltApp h;
    WLayer* name = h.add(h.app_layer, "Name", "Text");
    set(name, "Bind", std::string("ActiveThemeName"));
    set(name, "Text", std::string("none"));
    WLayer* publisher = h.add(h.app_layer, "Publisher", "Text");
    set(publisher, "Bind", std::string("ActiveThemePublisher"));
    // With no active theme the binding gives nothing: Name falls back to its own "Text", and
    // Publisher, which has none, stays empty.
    EXPECT_EQ(h.dump_tree(), "App (box)\n  Name (text) \"none\"\n  Publisher (text)\n");
    h.app.themes["Dark (p)"] = HandBuiltApp::theme("Dark", "p", "#1", "#2", "#3");
    h.app.active_theme = "Dark (p)";
    // Once a theme is active, the bound value wins over the layer's own "Text".
    EXPECT_EQ(h.dump_tree(), "App (box)\n  Name (text) \"Dark\"\n  Publisher (text) \"p\"\n");
}

} // namespace
} // namespace Tavrin
