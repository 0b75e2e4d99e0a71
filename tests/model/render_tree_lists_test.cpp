/*
 * Checks how a layer bound to a list turns entries into nodes: rows made from a template,
 * separators between them, field values written into bound layers, and states such as First, Last
 * or Done chosen per row. Tests that render first build a small layer tree and put entries into
 * app.lists, since build() works from both, then compare the dump or single nodes. Later tests
 * cover the action table for list buttons and the escaping and uniqueness of names made from entry
 * ids.
 */
#include <clocale>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "dir_list_app.h"
#include "render_tree_layers.h"

namespace Tavrin {
namespace {

using testing::HandBuiltApp;
using testing::set;
using testing::set_state;
using Wendra::WLayer;

// App/Items binds "List:items"; its first child is the row template, its second the separator.
struct ListFixture : HandBuiltApp {
    ListFixture()
    {
        items = add(app_layer, "Items");
        set(items, "Bind", std::string("List:items"));
        // The order of the add() calls matters: Row has to come before Line, since the position
        // among the children decides which one is the template.
        row = add(items, "Row");
        set(row, "Text", std::string("-"));
        set_state(row, "Text", "First", std::string("first"));
        set_state(row, "Text", "Last", std::string("last"));
        // A lone entry has both states; this value for the pair is then used instead of "first" or
        // "last".
        set_state(row, "Text", "First:Last", std::string("only"));
        title = add(row, "Title", "Text");
        set(title, "Bind", std::string("Field:title"));
        separator = add(items, "Line");
    }

    void entries(std::vector<ListEntry> list) { app.lists["items"] = std::move(list); }

    WLayer* items = nullptr;
    WLayer* row = nullptr;
    WLayer* title = nullptr;
    WLayer* separator = nullptr;
};

TEST(RenderTreeLists, RowsFirstLastAndSeparators)
{
    ListFixture f;
    f.entries({{"a", {{"title", "A"}}}, {"b", {{"title", "B"}}}, {"c", {{"title", "C"}}}});
    const RenderNode tree = f.build();
    // Three entries give five children: a separator stands only between two rows and is named
    // after the row before it, so there is no c:sep.
    EXPECT_EQ(testing::dump(tree), "App (box)\n"
                                   "  Items (box)\n"
                                   "    a (box) \"first\"\n"
                                   "      Title (text) \"A\"\n"
                                   "    a:sep (box)\n"
                                   "    b (box) \"-\"\n"
                                   "      Title (text) \"B\"\n"
                                   "    b:sep (box)\n"
                                   "    c (box) \"last\"\n"
                                   "      Title (text) \"C\"\n");
    const RenderNode& items = tree.children.at(0);
    EXPECT_EQ(items.children.at(0).path, "App/Items/a");
    EXPECT_EQ(items.children.at(0).children.at(0).path, "App/Items/a/Title");
    EXPECT_EQ(items.children.at(1).path, "App/Items/a:sep");
}

TEST(RenderTreeLists, SingleEmptyAndMissingLists)
{
    ListFixture f;
    f.entries({{"solo", {{"title", "S"}}}});
    EXPECT_EQ(f.dump_tree(), "App (box)\n"
                             "  Items (box)\n"
                             "    solo (box) \"only\"\n"
                             "      Title (text) \"S\"\n");
    f.entries({});
    EXPECT_EQ(f.dump_tree(), "App (box)\n  Items (box)\n");
    // No entry and no list at all look the same: the bound layer stays, without children.
    f.app.lists.clear();
    EXPECT_EQ(f.dump_tree(), "App (box)\n  Items (box)\n");
}

TEST(RenderTreeLists, MissingTemplatesAndInvisibleParts)
{
    ListFixture f;
    // Row a has no title field and row b has one, so only b keeps its Title. The invisible
    // separator gives no node between them.
    f.entries({{"a", {}}, {"b", {{"title", "B"}}}});
    set(f.separator, "Visible", 0.0);
    set(f.row, "Visible", 0.0);
    // Rows are appended even when invisible; their Text without the field is not.
    EXPECT_EQ(f.dump_tree(), "App (box)\n"
                             "  Items (box)\n"
                             "    a (box) \"first\" visible=0\n"
                             "    b (box) \"last\" visible=0\n"
                             "      Title (text) \"B\"\n");

    // A bound list without child layers has no row template, so its entry gives no row.
    HandBuiltApp bare;
    WLayer* list = bare.add(bare.app_layer, "Items");
    set(list, "Bind", std::string("List:items"));
    bare.app.lists["items"] = {{"a", {}}};
    EXPECT_EQ(bare.dump_tree(), "App (box)\n  Items (box)\n");
}

TEST(RenderTreeLists, RowStatesFromStateBinds)
{
    struct Case {
        const char* value;
        bool present;
        bool done;
    };
    // A present field counts as true unless it is "", "false" or "0". The last case has no field
    // at all, and its value is not used.
    const Case cases[] = {
        {"1", true, true},      {"yes", true, true}, {"true", true, true}, {"", true, false},
        {"false", true, false}, {"0", true, false},  {"", false, false},
    };
    for (const auto& c : cases) {
        // "State:Done:done" switches the state Done on when the field done is true; "State:Broken"
        // names no field and must not disturb the entry before it.
        ListFixture f;
        set(f.row, "Bind", std::string("State:Done:done; State:Broken"));
        set(f.title, "Bind", std::string());
        set(f.title, "Text", std::string("open"));
        // The state is bound on Row but read on Title, so the test also shows that row states
        // reach child layers.
        set_state(f.title, "Text", "Done", std::string("done"));
        ListEntry entry{"e", {}};
        if (c.present)
            entry.fields["done"] = c.value;
        f.entries({entry});
        const RenderNode tree = f.build();
        EXPECT_EQ(tree.children.at(0).children.at(0).children.at(0).text, c.done ? "done" : "open")
            << "'" << c.value << "' present=" << c.present;
    }
}

// The Bind entries applied are those of the style resolved under the row states.
TEST(RenderTreeLists, RowStatesCanSelectAnotherBindText)
{
    ListFixture f;
    set(f.title, "Bind", std::string("State:Done:done;Field:a"));
    // Row closed has done=1, which switches Done on and selects this text, so Title shows field b,
    // "B". Row open has no done field, keeps the plain text and shows field a, "A".
    set_state(f.title, "Bind", "Done", std::string("State:Done:done;Field:b"));
    f.entries({{"open", {{"a", "A"}, {"b", "B"}}}, {"closed", {{"done", "1"}, {"a", "A"}, {"b", "B"}}}});
    const RenderNode tree = f.build();
    const RenderNode& items = tree.children.at(0);
    EXPECT_EQ(items.children.at(0).children.at(0).text, "A");
    // Index 2, because the separator open:sep sits at index 1.
    EXPECT_EQ(items.children.at(2).children.at(0).text, "B");
}

TEST(RenderTreeLists, RowStatesDoNotLeakToSiblingRowsOrSeparators)
{
    ListFixture f;
    set(f.row, "Bind", std::string("State:Done:done"));
    set(f.separator, "Text", std::string("line"));
    // These texts would show up in the dump if the states of row a were still on when a:sep is
    // resolved.
    set_state(f.separator, "Text", "Done", std::string("done line"));
    set_state(f.separator, "Text", "First", std::string("first line"));
    set(f.title, "Text", std::string("open"));
    set(f.title, "Bind", std::string());
    set_state(f.title, "Text", "Done", std::string("done"));
    // Row b has no done field, so its Title must read "open" although the row before it is done.
    f.entries({{"a", {{"done", "1"}}}, {"b", {}}});
    EXPECT_EQ(f.dump_tree(), "App (box)\n"
                             "  Items (box)\n"
                             "    a (box) \"first\"\n"
                             "      Title (text) \"done\"\n"
                             "    a:sep (box) \"line\"\n"
                             "    b (box) \"last\"\n"
                             "      Title (text) \"open\"\n");
}

struct BindCase {
    const char* name;
    const char* kind;
    const char* bind;
    // Fields of the row's entry; an empty map makes the bound field a missing one.
    std::map<std::string, std::string> fields;
    const char* expected;  // the dump line of the bound node, empty when it is left out
};

// Number binds read the leading number and ignore the rest: "200px" gives 200, while "px200" has
// none and changes nothing. "0x.8p1" is a half times two, so 1. "0xg" reads as the 0 before the x,
// which replaces grow 3 and is then not printed, being the default. The negative, overflowing and
// underflowing values here are ignored; zero is taken for Grow but not for Aspect.
TEST(RenderTreeLists, BindEntriesInARow)
{
    // Every bound node starts with the style text "t" and grow 3.
    const BindCase cases[] = {
        {"field and href", "Text", "Field:a;  Href:b", {{"a", "A"}, {"b", "https://b"}}, "N (text) \"A\" grow=3 href=https://b"},
        {"empty href", "Text", "Href:b", {{"b", ""}}, "N (text) \"t\" grow=3"},
        {"empty field shows empty text", "Text", "Field:a", {{"a", ""}}, "N (text) grow=3"},
        {"missing field hides", "Text", "Field:a", {}, ""},
        {"image takes the source", "Image", "Field:a", {{"a", "x.png"}}, "N (image) \"t\" grow=3 media=x.png"},
        {"image without source hides", "Image", "Field:a", {}, ""},
        {"video without source hides", "Video", "Field:a", {{"a", ""}}, ""},
        {"icon takes the source", "Icon", "Field:a", {{"a", "i.svg"}}, "N (icon) \"t\" grow=3 icon=i.svg media=keep.svg"},
        {"icon keeps its source", "Icon", "Field:a", {{"a", ""}}, "N (icon) \"t\" grow=3 icon=keep.svg media=keep.svg"},
        {"max width with unit", "Box", "MaxWidth:w", {{"w", "200px"}}, "N (box) \"t\" grow=3 maxW=200"},
        {"max width not a number", "Box", "MaxWidth:w", {{"w", "px200"}}, "N (box) \"t\" grow=3"},
        {"max width negative", "Box", "MaxWidth:w", {{"w", "-5"}}, "N (box) \"t\" grow=3"},
        {"max width out of range", "Box", "MaxWidth:w", {{"w", "1e999"}}, "N (box) \"t\" grow=3"},
        {"max width leading space", "Box", "MaxWidth:w", {{"w", " \t12.5"}}, "N (box) \"t\" grow=3 maxW=12.5"},
        {"max width underflow", "Box", "MaxWidth:w", {{"w", "1e-310"}}, "N (box) \"t\" grow=3"},
        {"max width hex fraction", "Box", "MaxWidth:w", {{"w", "0x.8p1"}}, "N (box) \"t\" grow=3 maxW=1"},
        {"aspect", "Box", "Aspect:r", {{"r", "1.5"}}, "N (box) \"t\" grow=3 aspect=1.5"},
        {"aspect zero", "Box", "Aspect:r", {{"r", "0"}}, "N (box) \"t\" grow=3"},
        {"indent", "Box", "Indent:i", {{"i", "+8"}}, "N (box) \"t\" ml=8 grow=3"},
        {"grow zero", "Box", "Grow:g", {{"g", "0"}}, "N (box) \"t\""},
        {"grow hex", "Box", "Grow:g", {{"g", "0x10"}}, "N (box) \"t\" grow=16"},
        {"grow hex underflow", "Box", "Grow:g", {{"g", "0x1p-1080"}}, "N (box) \"t\" grow=3"},
        {"grow hex prefix only", "Box", "Grow:g", {{"g", "0xg"}}, "N (box) \"t\""},
        {"grow negative", "Box", "Grow:g", {{"g", "-1"}}, "N (box) \"t\" grow=3"},
        {"grow missing field", "Box", "Grow:g", {}, "N (box) \"t\" grow=3"},
        {"placeholder", "Editor", "Placeholder:p", {{"p", "Name"}}, "N (editor) \"t\" grow=3 placeholder=Name"},
        {"placeholder empty", "Editor", "Placeholder:p", {{"p", ""}}, "N (editor) \"t\" grow=3"},
        {"opacity shown", "Box", "Opacity:o", {{"o", "yes"}}, "N (box) \"t\" grow=3"},
        {"opacity false", "Box", "Opacity:o", {{"o", "false"}}, "N (box) \"t\" grow=3 opacity=0"},
        {"opacity absent", "Box", "Opacity:o", {}, "N (box) \"t\" grow=3 opacity=0"},
        {"later entries win", "Text", "Field:a;Field:b", {{"a", "A"}, {"b", "B"}}, "N (text) \"B\" grow=3"},
        {"unknown and empty entries", "Text", ";;Nonsense; ;Field:a;", {{"a", "A"}}, "N (text) \"A\" grow=3"},
        {"theme entries outside buttons", "Text", "ThemeName;ThemePublisher;ActiveThemeName", {}, "N (text) \"t\" grow=3"},
    };
    // What Field sets depends on the kind: the text for Text, the media source for Image, and only
    // the icon source for Icon, whose media stays keep.svg. Without a source an Image or Video is
    // left out, while an Icon falls back on its own.
    for (const auto& c : cases) {
        HandBuiltApp h;
        WLayer* list = h.add(h.app_layer, "L");
        set(list, "Bind", std::string("List:l"));
        WLayer* row = h.add(list, "Row");
        WLayer* node = h.add(row, "N", c.kind);
        set(node, "Bind", std::string(c.bind));
        set(node, "Text", std::string("t"));
        set(node, "Layout.Grow", 3.0);
        // Gives the icon a source to fall back on; the other kinds start without one, so a media=
        // in their lines comes from the bind.
        if (std::string(c.kind) == "Icon")
            set(node, "Source", std::string("keep.svg"));
        h.app.lists["l"] = {{"r", c.fields}};
        const RenderNode tree = h.build();
        // An invisible bound node is left out of its row.
        const RenderNode& row_node = tree.children.at(0).children.at(0);
        // A bound node that was left out yields an empty line, which matches an empty expected.
        // Dumped on its own, N is at depth 0 and has no indent.
        std::string line = row_node.children.empty() ? std::string() : testing::dump(row_node.children.at(0));
        // dump() ends with a newline that the expected lines do not have; pop_back() needs a
        // non-empty string.
        if (!line.empty())
            line.pop_back();
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

// Outside a row there is no entry to read, so Field hides Label, Picture and Link although they
// have a text and source of their own. Glyph keeps s.png, and its Opacity bind does not set it to
// 0 as a missing field does within a row.
TEST(RenderTreeLists, FieldBindsOutsideRows)
{
    HandBuiltApp h;
    for (const auto& [name, kind] : {std::pair{"Label", "Text"}, std::pair{"Picture", "Image"},
                                     std::pair{"Glyph", "Icon"}, std::pair{"Link", "Box"}}) {
        WLayer* l = h.add(h.app_layer, name, kind);
        set(l, "Bind", std::string("Field:a; Href:b; MaxWidth:w; Opacity:o"));
        set(l, "Source", std::string("s.png"));
        set(l, "Text", std::string("t"));
    }
    const RenderNode tree = h.build();
    // Only the icon stays visible; nothing else outside a row changes.
    EXPECT_EQ(testing::dump(tree), "App (box)\n"
                                   "  Glyph (icon) \"t\" icon=s.png media=s.png\n");
}

TEST(RenderTreeLists, NumberBindsIgnoreTheProcessLocale)
{
    // With a null locale this only asks for the current one. Later setlocale() calls may overwrite
    // the string, hence the copy below.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // German uses a decimal comma, so a parser that follows the locale would stop at the point and
    // read "1.5" as 1. A failed call leaves the locale as it was, so skipping needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    HandBuiltApp h;
    WLayer* list = h.add(h.app_layer, "L");
    set(list, "Bind", std::string("List:l"));
    WLayer* row = h.add(list, "Row");
    set(row, "Bind", std::string("Aspect:r"));
    h.app.lists["l"] = {{"r", {{"r", "1.5"}}}};
    const RenderNode tree = h.build();
    // Put back before the check: the locale is process-wide, and the dumps of other tests print
    // numbers with %g.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(tree.children.at(0).children.at(0).style.aspect_ratio, 1.5);
}

// Only buttons with a list to act on get an entry: Remove takes list and id from its row, Add
// names themeSources in its Intent. Bare is in no row and names no list, and Box is not a button.
// Two rows plus Add make 3.
TEST(RenderTreeLists, ListActionButtons)
{
    HandBuiltApp h;
    WLayer* list = h.add(h.app_layer, "L");
    set(list, "Bind", std::string("List:files"));
    WLayer* row = h.add(list, "Row");
    WLayer* remove = h.add(row, "Remove", "Button");
    set(remove, "Intent", std::string("list:remove"));
    WLayer* add = h.add(h.app_layer, "Add", "Button");
    set(add, "Intent", std::string("list:add:themeSources"));
    WLayer* bare = h.add(h.app_layer, "Bare", "Button");
    set(bare, "Intent", std::string("list:add"));
    WLayer* not_button = h.add(h.app_layer, "Box", "Box");
    set(not_button, "Intent", std::string("list:add:x"));
    h.app.lists["files"] = {{"e", {}}, {"f/g", {}}};

    h.build();
    ASSERT_EQ(h.app.list_actions.size(), 3u);
    const ListAction& in_row = h.app.list_actions.at("App/L/e/Remove");
    EXPECT_EQ(in_row.list, "files");
    EXPECT_EQ(in_row.id, "e");
    EXPECT_EQ(in_row.action, "remove");
    // The key holds the escaped name f%2Fg, while the id stays f/g as the list has it.
    EXPECT_EQ(h.app.list_actions.at("App/L/f%2Fg/Remove").id, "f/g");
    const ListAction& outside = h.app.list_actions.at("App/Add");
    EXPECT_EQ(outside.list, "themeSources");
    EXPECT_EQ(outside.id, "");
    EXPECT_EQ(outside.action, "add");

    // Every render rebuilds the table.
    h.app.lists.clear();
    // Without lists both Remove buttons are gone and only App/Add is left.
    h.build();
    EXPECT_EQ(h.app.list_actions.size(), 1u);
}

// Ids holding "/" or "%" are escaped in node names: one "/" per level, and no two ids
// share a path. Row fields keep the raw id.
TEST(RenderTreeLists, EntryIdsAreEscapedInNames)
{
    ListFixture f;
    f.entries({{"dir:/home/u/themes", {{"title", "T"}}}, {"x", {{"title", "X"}}}});
    // Path states are matched against the escaped path, so the key has to be written in that form.
    f.app.path_states["App/Items/dir:%2Fhome%2Fu%2Fthemes"] = {"Last"};
    const RenderNode tree = f.build();
    const RenderNode& items = tree.children.at(0);
    ASSERT_EQ(items.children.size(), 3u);
    EXPECT_EQ(items.children[0].name, "dir:%2Fhome%2Fu%2Fthemes");
    EXPECT_EQ(items.children[0].path, "App/Items/dir:%2Fhome%2Fu%2Fthemes");
    EXPECT_EQ(items.children[0].text, "only");  // First from the list, Last from the path state
    EXPECT_EQ(items.children[0].children.at(0).path, "App/Items/dir:%2Fhome%2Fu%2Fthemes/Title");
    EXPECT_EQ(items.children[1].name, "dir:%2Fhome%2Fu%2Fthemes:sep");
    EXPECT_EQ(items.children[2].name, "x");
}

TEST(RenderTreeLists, GeneratedNames)
{
    // Only "/" and "%" change in these cases. Escaping "%" as well keeps the id "%2F" apart from
    // "/": they give "%252F" and "%2F".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"plain id", "plain id"}, {"a/b", "a%2Fb"},     {"/", "%2F"},
        {"%", "%25"},       {"%2F", "%252F"},         {"a%/b", "a%25%2Fb"}, {"dir:/a/Label", "dir:%2Fa%2FLabel"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(generated_node_name(id), name) << id;
}

// The ids that collide unescaped: "dir:/a" with its row child Label, and "dir:/a/Label".
TEST(RenderTreeLists, IdsThatLookLikePathsGetDistinctPaths)
{
    testing::DirListApp h;
    // Unescaped, Label in the row dir:/a and the row dir:/a/Label itself would both have the path
    // App/Dirs/dir:/a/Label.
    h.app.lists["dirs"] = {{"dir:/a", {{"title", "A"}}}, {"dir:/a/Label", {{"title", "L"}}}, {"%2F", {{"title", "P"}}},
                           {"/", {{"title", "S"}}}};
    const RenderNode tree = h.build();
    std::set<std::string> paths;
    std::function<void(const RenderNode&)> collect = [&](const RenderNode& node) {
        // insert() reports false for a path seen before, so each repeat is printed while the walk
        // goes on.
        EXPECT_TRUE(paths.insert(node.path).second) << node.path;
        for (const RenderNode& child : node.children)
            collect(child);
    };
    collect(tree);
    EXPECT_EQ(testing::dump(tree), "App (box)\n"
                                   "  Dirs (box)\n"
                                   "    dir:%2Fa (box)\n"
                                   "      Label (text) \"A\"\n"
                                   "      Remove (button) intent=list:remove\n"
                                   "    dir:%2Fa:sep (box)\n"
                                   "    dir:%2Fa%2FLabel (box)\n"
                                   "      Label (text) \"L\"\n"
                                   "      Remove (button) intent=list:remove\n"
                                   "    dir:%2Fa%2FLabel:sep (box)\n"
                                   "    %252F (box)\n"
                                   "      Label (text) \"P\"\n"
                                   "      Remove (button) intent=list:remove\n"
                                   "    %252F:sep (box)\n"
                                   "    %2F (box)\n"
                                   "      Label (text) \"S\"\n"
                                   "      Remove (button) intent=list:remove\n");
}

// A later entry whose row or separator name is taken is skipped; First, Last and the
// separators follow the entries that are kept.
TEST(RenderTreeLists, DuplicateIdsAreSkipped)
{
    struct Case {
        std::vector<const char*> ids;
        bool separator;
        const char* rows;  // the names of the children, space separated
    };
    // With a separator layer, row a also takes the name a:sep, so an entry with that id is
    // skipped; without one it stays. In the fifth case b:sep is a row already, so b is dropped
    // because its separator would need that name. Names are compared after escaping: x/y becomes
    // x%2Fy, the entry x%2Fy becomes x%252Fy and is kept, and the second x/y is a repeat.
    const Case cases[] = {
        {{"a", "a", "x"}, true, "a a:sep x"},
        {{"a", "a", "x"}, false, "a x"},
        {{"a", "a:sep", "b"}, true, "a a:sep b"},
        {{"a", "a:sep", "b"}, false, "a a:sep b"},
        {{"b:sep", "b", "c"}, true, "b:sep b:sep:sep c"},
        {{"x/y", "x%2Fy", "x/y"}, true, "x%2Fy x%2Fy:sep x%252Fy"},
        {{"a", "a"}, true, "a"},
    };
    for (const auto& c : cases) {
        ListFixture f;
        // Destroys the layer that f.separator points to, so the pointer must not be used after
        // this.
        if (!c.separator)
            f.items->destroy_child(f.separator);
        std::vector<ListEntry> entries;
        for (const char* id : c.ids)
            entries.push_back({id, {{"title", id}}});
        f.entries(entries);
        const RenderNode tree = f.build();
        std::string names;
        for (const RenderNode& child : tree.children.at(0).children)
            names += (names.empty() ? "" : " ") + child.name;
        EXPECT_EQ(names, c.rows) << c.rows;
        // The last child is a row, since separators only stand between rows. For the ids a, a the
        // second entry is skipped, and the one left must read "only", not "first".
        const RenderNode& last = tree.children.at(0).children.back();
        EXPECT_EQ(last.text, tree.children.at(0).children.size() == 1 ? "only" : "last") << c.rows;
    }
}

} // namespace
} // namespace Tavrin
