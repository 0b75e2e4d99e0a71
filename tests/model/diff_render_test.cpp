// Render sequences over a small definition fixture, checked against the exact patch JSON.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_expect.h"
#include "model/tapp.h"

using namespace Tavrin;
using json_expect::node;
using json_expect::style;

namespace {

// The build has to define TAVRIN_SOURCE_DIR, which keeps the path independent of the working
// directory.
const std::string fixture = std::string(TAVRIN_SOURCE_DIR) + "/tests/model/diff_fixture";

// Gives each test its own model with "Dark (T)" active and nothing rendered yet. Each render is
// compared with the one before it, so the order of calls within a test is part of what it checks.
class DiffRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.init(fixture + "/themes", fixture + "/styles", "Dark (T)", {}));
        app.root_layer = "App";
    }

    // The first render, which every sequence starts from.
    void render_once() { ASSERT_EQ(app.render_patches().size(), 1u); }

    TApp app;
};

// Style values are raw JSON: a text brings its own quotes inside the raw string, while a number
// such as 3.0 goes without.
const std::string dark_title_style = style({{"textColor", R"("#eeeeee")"}});
const std::string dark_panel_style = style({{"fill", R"("#111111")"}});

// Knows just the two thicknesses that occur: 3 gives "3.0", and any other number gives "1.0".
std::string swatch_style(const std::string& fill, const std::string& border, double thickness)
{
    return style({{"fill", "\"" + fill + "\""},
                  {"borderFill", "\"" + border + "\""},
                  {"borderThickness", thickness == 3 ? "3.0" : "1.0"}});
}

// Puts `id` into the name and the paths unchanged, so the caller passes it in escaped form: the
// row "x/y" is "x%2Fy" here.
std::string row_json(const std::string& id, const std::string& title)
{
    return node("button", id, "App/Rows/" + id, "", style(),
                {node("text", "Caption", "App/Rows/" + id + "/Caption", title, style())});
}

// A separator is named after the row it follows, so "a:sep" stands between a and the next row. The
// last row has none.
std::string gap_json(const std::string& id)
{
    return node("box", id + ":sep", "App/Rows/" + id + ":sep", "", style());
}

// `index` is the child's place in the new tree. The order of the keys matters, because the tests
// compare whole texts and not parsed JSON.
std::string inserted(const std::string& parent, int index, const std::string& node_json)
{
    return R"({"op":"insert","parentPath":")" + parent + R"(","index":)" + std::to_string(index) + R"(,"node":)" +
           node_json + "}";
}

// An update carries the node without its children: the patch for the Panel in the theme test does
// not list its Label.
std::string updated(const std::string& path, const std::string& node_json)
{
    return R"({"op":"update","path":")" + path + R"(","node":)" + node_json + "}";
}

std::string removed(const std::string& path)
{
    return R"({"op":"remove","path":")" + path + R"("})";
}

std::string list(const std::vector<std::string>& patches)
{
    std::string out = "[";
    for (std::size_t i = 0; i < patches.size(); ++i)
        out += (i ? "," : "") + patches[i];
    return out + "]";
}

// Gives each row a single value, "title", which the row's Caption shows as its text.
std::vector<ListEntry> entries(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::vector<ListEntry> out;
    for (const auto& [id, title] : rows)
        out.push_back(ListEntry{id, {{"title", title}}});
    return out;
}

}  // namespace

TEST_F(DiffRender, FirstRenderInsertsTheWholeTreeThenNothingChanges)
{
    // Taken before the first render, and the patch below still inserts the whole tree, so asking
    // for the JSON has not counted as a render.
    const std::string tree = app.render_tree_json();
    // The theme buttons stand in the order of their ids. "Rows" is empty because no list has been
    // set yet.
    const std::string expected_tree = node(
        "box", "App", "App", "", style(),
        {node("text", "Title", "App/Title", "Hello", dark_title_style),
         node("box", "Panel", "App/Panel", "", dark_panel_style,
              {node("text", "Label", "App/Panel/Label", "Inside", style())}),
         node("box", "Themes", "App/Themes", "", style(),
              {node("button", "Dark (T)", "App/Themes/Dark (T)", "", swatch_style("#111111", "#eeeeee", 3),
                    {node("text", "Caption", "App/Themes/Dark (T)/Caption", "Dark", dark_title_style)}),
               node("button", "Light (T)", "App/Themes/Light (T)", "", swatch_style("#fafafa", "#e0e0e0", 1),
                    {node("text", "Caption", "App/Themes/Light (T)/Caption", "Light",
                          style({{"textColor", R"("#101010")"}}))})}),
         node("box", "Rows", "App/Rows", "", style()),
         node("editor", "Field", "App/Field", "", style({{"placeholder", R"("Type here")"}}))});
    EXPECT_EQ(tree, expected_tree);
    EXPECT_EQ(app.render_patches_json(), list({inserted("", 0, expected_tree)}));
    // The first call kept the tree it had sent, so there is nothing left to report. The second
    // repeat shows that an empty result leaves that tree as it was.
    EXPECT_EQ(app.render_patches_json(), "[]");
    EXPECT_EQ(app.render_patches_json(), "[]");
}

TEST_F(DiffRender, TreeJsonIsNoRender)
{
    EXPECT_EQ(app.render_tree_json().front(), '{');
    // Null until the first render, which is how the model knows that it has to insert everything.
    EXPECT_EQ(app.previous_tree, nullptr);
    render_once();
    app.text_overrides["App/Title"] = "Changed";
    app.pending_editor_values.push_back({"App/Field", "kept"});
    (void)app.render_tree_json();
    // The values wait for a real render; building the JSON must not use them up.
    EXPECT_EQ(app.pending_editor_values.size(), 1u);
    // children[0] is the Title. It still has the old text, since the override has reached only the
    // JSON and not the tree kept for comparison.
    EXPECT_EQ(app.previous_tree->children[0].text, "Hello");
    EXPECT_EQ(app.render_patches_json(),
              list({updated("App/Title", node("text", "Title", "App/Title", "Changed", dark_title_style)),
                    R"({"op":"editorvalue","path":"App/Field","text":"kept"})"}));
    EXPECT_EQ(app.previous_tree->children[0].text, "Changed");
}

TEST_F(DiffRender, ThemeSwitchUpdatesWhatFollowsTheTheme)
{
    render_once();
    ASSERT_TRUE(app.set_active_theme("Light (T)"));
    // The fill of a swatch comes from its own theme and stays. Its border shows which theme is
    // active, so both buttons change: Dark goes from 3 to 1 and Light from 1 to 3. The captions
    // keep the colours of their own themes and get no patch.
    EXPECT_EQ(app.render_patches_json(),
              list({updated("App/Title", node("text", "Title", "App/Title", "Hello", style({{"textColor", R"("#101010")"}}))),
                    updated("App/Panel", node("box", "Panel", "App/Panel", "", style({{"fill", R"("#fafafa")"}}))),
                    updated("App/Themes/Dark (T)", node("button", "Dark (T)", "App/Themes/Dark (T)", "",
                                                       swatch_style("#111111", "#333333", 1))),
                    updated("App/Themes/Light (T)", node("button", "Light (T)", "App/Themes/Light (T)", "",
                                                        swatch_style("#fafafa", "#101010", 3)))}));
    EXPECT_EQ(app.render_patches_json(), "[]");
}

TEST_F(DiffRender, HiddenPathRemovesAndShowingItInsertsAtItsPlace)
{
    render_once();
    app.hidden_paths.insert("App/Panel");
    // One patch for the top of the subtree is enough; the Label inside it is not listed.
    EXPECT_EQ(app.render_patches_json(), list({removed("App/Panel")}));
    app.hidden_paths.clear();
    // The insert brings the Label along, as the whole subtree was dropped before. Index 1 is the
    // Panel's place after the Title.
    EXPECT_EQ(app.render_patches_json(),
              list({inserted("App", 1,
                           node("box", "Panel", "App/Panel", "", dark_panel_style,
                                {node("text", "Label", "App/Panel/Label", "Inside", style())}))}));
}

TEST_F(DiffRender, ListRowsAddedRemovedAndReordered)
{
    render_once();
    // Two rows make three nodes, because a separator stands between them.
    app.set_list("items", entries({{"a", "Alpha"}, {"b", "Beta"}}));
    EXPECT_EQ(app.render_patches_json(), list({inserted("App/Rows", 0, row_json("a", "Alpha")),
                                               inserted("App/Rows", 1, gap_json("a")),
                                               inserted("App/Rows", 2, row_json("b", "Beta"))}));

    app.set_list("items", entries({{"z", "Zeta"}, {"a", "Alpha"}, {"b", "Beta"}}));
    EXPECT_EQ(app.render_patches_json(), list({inserted("App/Rows", 0, row_json("z", "Zeta")),
                                               inserted("App/Rows", 1, gap_json("z"))}));

    app.set_list("items", entries({{"z", "Zeta"}, {"b", "Beta"}}));
    // a takes its separator with it. z keeps "z:sep", since b still follows it.
    EXPECT_EQ(app.render_patches_json(), list({removed("App/Rows/a"), removed("App/Rows/a:sep")}));

    // No moves: a reordered row is compared where it stands and keeps its widget.
    app.set_list("items", entries({{"b", "Beta"}, {"z", "Zeta"}}));
    // b and z have the same paths before and after, so they give no patch. Only the separators
    // differ: z is now last and loses its own, and b gains one at index 1.
    EXPECT_EQ(app.render_patches_json(), list({removed("App/Rows/z:sep"), inserted("App/Rows", 1, gap_json("b"))}));

    app.set_list("items", entries({{"b", "Beta 2"}, {"z", "Zeta"}}));
    // The row's button is unchanged, so only the Caption whose text differs is sent.
    EXPECT_EQ(app.render_patches_json(),
              list({updated("App/Rows/b/Caption", node("text", "Caption", "App/Rows/b/Caption", "Beta 2", style()))}));

    app.set_list("items", {});
    // The removals follow the order of the last rendered tree: b, its separator, then z.
    EXPECT_EQ(app.render_patches_json(),
              list({removed("App/Rows/b"), removed("App/Rows/b:sep"), removed("App/Rows/z")}));
}

// A row whose id is an old separator's name takes its place with another kind.
TEST_F(DiffRender, KindChangeGivesReplaceWithTheParentFromTheTree)
{
    render_once();
    // The slash in the id becomes %2F, because "/" separates the parts of a path.
    app.set_list("items", entries({{"x/y", "Slash"}, {"b", "Beta"}}));
    ASSERT_EQ(app.render_patches().size(), 3u);
    // The new row's path is "App/Rows/x%2Fy:sep", which until now belonged to the separator after
    // "x/y". The paths match but a box has become a button, which an update cannot express, so the
    // node is replaced with its children. The new row then gets its own separator, ending in
    // ":sep:sep", and b stays untouched.
    app.set_list("items", entries({{"x/y:sep", "Was a gap"}, {"b", "Beta"}}));
    EXPECT_EQ(app.render_patches_json(),
              list({removed("App/Rows/x%2Fy"),
                    R"({"op":"replace","path":"App/Rows/x%2Fy:sep","parentPath":"App/Rows","node":)" +
                        row_json("x%2Fy:sep", "Was a gap") + "}",
                    inserted("App/Rows", 1, gap_json("x%2Fy:sep"))}));
}

TEST_F(DiffRender, RootKindChangeReplacesTheRootWithoutParent)
{
    render_once();
    // The new root is compared with the old one although their paths differ. The box "App" gives
    // way to the button "Other" in a single patch, which names the new root's path.
    app.root_layer = "Other";
    EXPECT_EQ(app.render_patches_json(),
              list({R"({"op":"replace","path":"Other","parentPath":"","node":)" +
                    node("button", "Other", "Other", "Other root", style()) + "}"}));
}

TEST_F(DiffRender, EditorValuesFollowAllTreePatchesOnce)
{
    render_once();
    app.pending_editor_values.push_back({"App/Field", "first"});
    // A second value for the same path does not overwrite the first; both are sent in the order
    // they were added.
    app.pending_editor_values.push_back({"App/Field", "second"});
    app.hidden_paths.insert("App/Title");
    EXPECT_EQ(app.render_patches_json(),
              list({removed("App/Title"), R"({"op":"editorvalue","path":"App/Field","text":"first"})",
                    R"({"op":"editorvalue","path":"App/Field","text":"second"})"}));
    // The render has used the values up, so the next one sends nothing.
    EXPECT_TRUE(app.pending_editor_values.empty());
    EXPECT_EQ(app.render_patches_json(), "[]");

    // Before the first render the values follow the one Insert.
    TApp fresh;
    ASSERT_TRUE(fresh.init(fixture + "/themes", fixture + "/styles", "Dark (T)", {}));
    fresh.root_layer = "App";
    fresh.pending_editor_values.push_back({"App/Field", "seed"});
    const auto patches = fresh.render_patches();
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].op, PatchOp::Insert);
    EXPECT_EQ(patches[1].op, PatchOp::EditorValue);
    // The target stands in the patch's own path; the node serves only to carry the text.
    EXPECT_EQ(patches[1].path, "App/Field");
    EXPECT_EQ(patches[1].node.text, "seed");
    EXPECT_EQ(patches[1].node.path, "");
}
