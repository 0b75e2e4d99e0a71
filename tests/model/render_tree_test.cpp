/*
 * Builds small layer trees by hand and checks the RenderNode tree made from them. A test typically
 * adds layers below app_layer, sets attributes, fills maps and sets on h.app that are keyed by
 * slash-joined paths, then calls build() or dump_tree() and compares nodes or the text dump. The
 * build also writes back into h.app, for example checkbox_paths, list_actions and
 * uses_viewport_heights, so these are read after it. Inputs have to be in place before the build
 * they should affect, and several tests build the same app twice to see what is refreshed.
 */
#include <gtest/gtest.h>

#include "render_tree_layers.h"

namespace Tavrin {
namespace {

using testing::HandBuiltApp;
using testing::set;
using testing::set_state;
using Wendra::WLayer;

// Looks at direct children only and gives the first match, or null when there is none. The pointer
// points into node's own children, so the tree has to be kept in a variable while it is used.
const RenderNode* child(const RenderNode& node, const std::string& name)
{
    for (const auto& c : node.children) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

TEST(RenderTree, MissingRootGivesOneDefaultNodeAndKeepsTables)
{
    HandBuiltApp h;
    WLayer* box = h.add(h.app_layer, "Check", "Check Box");
    (void)box;
    // This first build with a valid root records the check box, so the failing build below has an
    // entry it could lose.
    h.build();
    ASSERT_EQ(h.app.checkbox_paths.count("App/Check"), 1u);

    h.app.root_layer = "Nowhere";
    const RenderNode tree = h.build();
    EXPECT_EQ(tree.kind, NodeKind::Box);
    EXPECT_EQ(tree.name, "");
    EXPECT_EQ(tree.path, "");
    EXPECT_TRUE(tree.children.empty());
    // A build that cannot find its root leaves the tables of the previous build alone instead of
    // emptying them.
    EXPECT_EQ(h.app.checkbox_paths.count("App/Check"), 1u);
}

TEST(RenderTree, NamesAndPaths)
{
    HandBuiltApp h;
    WLayer* window = h.add(h.app_layer, "Demo Window");
    // The space and parentheses must reach the path unchanged.
    h.add(window, "Title (main)", "Text");
    set(h.app_layer, "Fill", std::string("#ff000000"));
    const RenderNode tree = h.build();
    EXPECT_EQ(tree.name, "App");
    EXPECT_EQ(tree.path, "App");
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].path, "App/Demo Window");
    ASSERT_EQ(tree.children[0].children.size(), 1u);
    EXPECT_EQ(tree.children[0].children[0].path, "App/Demo Window/Title (main)");
    // The dump indents two spaces per level and prints only what is set, so the two nodes without
    // a fill show just name and kind.
    EXPECT_EQ(testing::dump(tree), "App (box) fill=#ff000000\n"
                                   "  Demo Window (box)\n"
                                   "    Title (main) (text)\n");
}

TEST(RenderTree, RootBelowATopLevelLayer)
{
    HandBuiltApp h;
    WLayer* inner = h.add(h.app_layer, "Inner");
    h.add(inner, "Leaf", "Text");
    // The root is given as a path, not a bare name. The node's name is the last segment, but paths
    // still start at App, so path-keyed tables work the same whichever layer is the root.
    h.app.root_layer = "App/Inner";
    const RenderNode tree = h.build();
    EXPECT_EQ(tree.name, "Inner");
    EXPECT_EQ(tree.path, "App/Inner");
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].path, "App/Inner/Leaf");
}

TEST(RenderTree, KindComesFromTheNameOrTheBaseChain)
{
    HandBuiltApp h;
    WLayer* card = h.add(h.stock, "Card", "Button");
    WLayer* panel = h.add(h.app_layer, "Panel");
    // Panel reaches its kind in two steps: its base is Card, and Card's base is Button.
    panel->set_base_path("Tavrin/Card");
    (void)card;
    // Name and base disagree here. The name wins, so the node is a Text and not a Button.
    h.add(h.app_layer, "Text", "Button");
    // With neither a known name nor a base, the kind falls back to Box.
    h.add(h.app_layer, "Plain");
    const std::pair<const char*, NodeKind> stock[] = {
        {"Box", NodeKind::Box},           {"Text", NodeKind::Text},         {"Button", NodeKind::Button},
        {"Icon", NodeKind::Icon},         {"Editor", NodeKind::Editor},     {"Image", NodeKind::Image},
        {"Video", NodeKind::Video},       {"Markdown", NodeKind::Markdown}, {"QR", NodeKind::Qr},
        {"Check Box", NodeKind::CheckBox}, {"Link", NodeKind::Link},        {"Host", NodeKind::Host},
        {"Scanner", NodeKind::Scanner},   {"Combo Box", NodeKind::ComboBox},
    };
    // The "My " prefix keeps the name from matching a kind, so each result can come only from the
    // base.
    for (const auto& [kind, value] : stock)
        h.add(h.app_layer, std::string("My ") + kind, kind);

    const RenderNode tree = h.build();
    EXPECT_EQ(child(tree, "Panel")->kind, NodeKind::Button);
    EXPECT_EQ(child(tree, "Text")->kind, NodeKind::Text);
    EXPECT_EQ(child(tree, "Plain")->kind, NodeKind::Box);
    for (const auto& [kind, value] : stock)
        EXPECT_EQ(child(tree, std::string("My ") + kind)->kind, value) << kind;
}

TEST(RenderTree, DetailDerivedChildrenAreNeverRendered)
{
    HandBuiltApp h;
    h.add(h.app_layer, "Hidden Detail", "Detail");
    // Extra sits in the stock layers, so Indirect below derives from Detail through one layer in
    // between.
    WLayer* indirect = h.add(h.stock, "Extra", "Detail");
    (void)indirect;
    h.add(h.app_layer, "Indirect", "Extra");
    h.add(h.app_layer, "Detail");  // named so, but not derived from it
    const RenderNode tree = h.build();
    // Three layers were added; the two that derive from Detail, directly or not, are gone.
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].name, "Detail");
}

TEST(RenderTree, AttributesAreNotChildren)
{
    HandBuiltApp h;
    set(h.app_layer, "Text", std::string("hello"));
    // The text lands on the App node itself, because the attribute belongs to the layer that is
    // the root.
    const RenderNode tree = h.build();
    EXPECT_TRUE(tree.children.empty());
    EXPECT_EQ(tree.text, "hello");
}

// The path leaves out the leading "App/", since the walk in the test starts at the root node.
struct StateCase {
    const char* path;
    const char* expected_fill;
};

// "Selected" given to App/Tabs/B holds for B and its subtree, not for its siblings or parent.
TEST(RenderTree, PathStatesHoldForTheSubtree)
{
    HandBuiltApp h;
    WLayer* tabs = h.add(h.app_layer, "Tabs");
    for (const char* name : {"A", "B"}) {
        WLayer* tab = h.add(tabs, name, "Button");
        WLayer* label = h.add(tab, "Label", "Text");
        // Tab and label carry the same three values, so the fill of a node tells exactly which
        // states were active there.
        for (WLayer* l : {tab, label}) {
            set(l, "Fill", std::string("plain"));
            set_state(l, "Fill", "Selected", std::string("selected"));
            // This key needs both states at once and beats the plain "Selected" value when both
            // hold.
            set_state(l, "Fill", "Dark:Selected", std::string("dark selected"));
        }
    }
    set(tabs, "Fill", std::string("plain"));
    set_state(tabs, "Fill", "Selected", std::string("selected"));
    h.app.path_states["App/Tabs/B"] = {"Selected"};
    // States given to a leaf stay there: Tabs/A, its parent, keeps the plain fill.
    h.app.path_states["App/Tabs/A/Label"] = {"Dark", "Selected"};

    const RenderNode tree = h.build();
    const StateCase cases[] = {
        {"Tabs", "plain"},       {"Tabs/A", "plain"},         {"Tabs/A/Label", "dark selected"},
        {"Tabs/B", "selected"},  {"Tabs/B/Label", "selected"},
    };
    for (const auto& c : cases) {
        const RenderNode* node = &tree;
        std::string rest = c.path;
        // Takes one segment per round. "Tabs/B/Label" cuts at 4, finds Tabs and leaves "B/Label";
        // at "Label" there is no slash, so the whole rest is looked up and an empty string ends
        // the loop.
        while (!rest.empty()) {
            const std::size_t cut = rest.find('/');
            node = child(*node, rest.substr(0, cut));
            // Must stop the test here, because the next round and the fill check dereference node.
            ASSERT_NE(node, nullptr) << c.path;
            rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        }
        EXPECT_EQ(node->style.fill, c.expected_fill) << c.path;
    }
}

TEST(RenderTree, AppStatesHoldEverywhere)
{
    HandBuiltApp h;
    WLayer* leaf = h.add(h.add(h.app_layer, "Box"), "Leaf", "Text");
    set(leaf, "Text", std::string("wide"));
    set_state(leaf, "Text", "Narrow", std::string("narrow"));
    EXPECT_EQ(h.build().children[0].children[0].text, "wide");
    // The "Narrow" value applies although "Desktop" is active as well, so a key need not name
    // every active state.
    h.app.app_states = {"Desktop", "Narrow"};
    EXPECT_EQ(h.build().children[0].children[0].text, "narrow");
}

TEST(RenderTree, HiddenPathsAndInvisibleChildren)
{
    HandBuiltApp h;
    WLayer* pane = h.add(h.app_layer, "Pane");
    h.add(pane, "Agree", "Check Box");
    WLayer* gone = h.add(h.app_layer, "Gone");
    set(gone, "Visible", 0.0);
    // Sits below an invisible layer to show that the build still goes down into it.
    WLayer* remove = h.add(gone, "Remove", "Button");
    set(remove, "Intent", std::string("list:remove:items"));
    h.add(h.app_layer, "Agree Too", "Check Box");

    RenderNode tree = h.build();
    EXPECT_EQ(h.app.checkbox_paths, (std::set<std::string>{"App/Agree Too", "App/Pane/Agree"}));

    h.app.hidden_paths = {"App/Pane", "App/Agree"};  // the second one is no exact path
    tree = h.build();
    // Pane is dropped as hidden and Gone as invisible. "App/Agree" is only the beginning of
    // "App/Agree Too", so that check box stays.
    EXPECT_EQ(testing::dump(tree), "App (box)\n  Agree Too (checkbox)\n");
    // The set is made anew by each successful build: App/Pane/Agree, recorded by the build above,
    // has to disappear.
    EXPECT_EQ(h.app.checkbox_paths, (std::set<std::string>{"App/Agree Too"}));
    // An invisible child is built, so what it records stays; a hidden one records nothing.
    EXPECT_EQ(h.app.list_actions.count("App/Gone/Remove"), 1u);
}

TEST(RenderTree, OverridesReplaceResolvedValues)
{
    HandBuiltApp h;
    WLayer* image = h.add(h.app_layer, "Picture", "Image");
    set(image, "Text", std::string("from style"));
    set(image, "Source", std::string("a.png"));
    set(image, "Href", std::string("https://a"));
    set(image, "Data", std::string("qr a"));
    set(image, "Size.Height", 10.0);
    // Overrides are keyed by the node's full path, and each has a different value from the
    // attribute so the winner is visible.
    h.app.text_overrides["App/Picture"] = "override";
    h.app.media_overrides["App/Picture"] = "b.png";
    h.app.href_overrides["App/Picture"] = "https://b";
    h.app.qr_overrides["App/Picture"] = "qr b";
    h.app.height_overrides["App/Picture"] = 42;
    // Copies the node, since the tree returned by build() is gone after this statement and a
    // reference into it would dangle.
    const RenderNode node = h.build().children.at(0);
    EXPECT_EQ(node.text, "override");
    // The text override changes only the node's text; the resolved style keeps the layer's value.
    EXPECT_EQ(node.style.text, "from style");
    EXPECT_EQ(node.style.media_source, "b.png");
    // "Source" feeds both the media and the icon source, but the media override replaces just the
    // first.
    EXPECT_EQ(node.style.icon_source, "a.png");
    EXPECT_EQ(node.style.href, "https://b");
    EXPECT_EQ(node.style.qr_data, "qr b");
    EXPECT_EQ(node.style.height, 42);
}

TEST(RenderTree, MobileStateScalesIconsMoreThanBoxes)
{
    HandBuiltApp h;
    for (const auto& [name, kind] : {std::pair{"Glyph", "Icon"}, std::pair{"Frame", "Box"}}) {
        WLayer* l = h.add(h.app_layer, name, kind);
        set(l, "Size.Width", 16.0);
        set(l, "Font.Size", 10.0);
    }
    h.app.app_states = {"Mobile"};
    // With the default factors the icon's width is 16 * 1.5 = 24, the box's is 16 * 1.25 = 20, and
    // both fonts become 10 * 1.25 = 12.5.
    EXPECT_EQ(h.dump_tree(), "App (box)\n"
                             "  Glyph (icon) font=12.5 w=24\n"
                             "  Frame (box) font=12.5 w=20\n");
    h.app.mobile_icon_scale = 2;
    h.app.mobile_size_scale = 3;
    h.app.mobile_font_scale = 1;
    // The factors are read at each build: 16 * 2 = 32 for the icon, 16 * 3 = 48 for the box, and a
    // font factor of 1 leaves 10.
    EXPECT_EQ(h.dump_tree(), "App (box)\n"
                             "  Glyph (icon) font=10 w=32\n"
                             "  Frame (box) font=10 w=48\n");
}

struct ViewportCase {
    const char* name;
    double viewport_height;
    bool has_override;
    double expected_height;
};

TEST(RenderTree, ViewportRelativeHeights)
{
    // Half of 701 is 350.5, which rounds to 351. A viewport height of 0 counts as unknown, so the
    // plain "Size.Height" of 7 is used. A height override beats both.
    const ViewportCase cases[] = {
        {"rounded away from zero", 701, false, 351},
        {"no viewport yet", 0, false, 7},
        {"override wins", 701, true, 99},
    };
    for (const auto& c : cases) {
        // A new app per case keeps the override and the flag from leaking into the next one.
        HandBuiltApp h;
        WLayer* sheet = h.add(h.app_layer, "Sheet");
        set(sheet, "Size.Height Viewport", 0.5);
        set(sheet, "Size.Height", 7.0);
        h.app.viewport_height = c.viewport_height;
        if (c.has_override)
            h.app.height_overrides["App/Sheet"] = 99;
        const RenderNode tree = h.build();
        EXPECT_EQ(tree.children.at(0).style.height, c.expected_height) << c.name;
        // The flag is set even where the viewport did not decide the height, because the layer
        // still has the viewport attribute.
        EXPECT_TRUE(h.app.uses_viewport_heights) << c.name;
    }
    HandBuiltApp plain;
    // Starts out true to prove that a build without such layers resets it.
    plain.app.uses_viewport_heights = true;
    plain.build();
    EXPECT_FALSE(plain.app.uses_viewport_heights);
}

TEST(RenderTree, ComboData)
{
    HandBuiltApp h;
    h.add(h.app_layer, "Pick", "Combo Box");
    h.add(h.app_layer, "Empty", "Combo Box");
    h.add(h.app_layer, "Not A Combo");
    h.app.combo_options["App/Pick"] = {{"a", "Apple"}, {"b", "Banana"}};
    h.app.combo_values["App/Pick"] = "b";
    h.app.combo_options["App/Not A Combo"] = {{"x", "X"}};
    // Options print as key:label pairs and the selection as its key. A combo box without entries
    // in the maps prints neither, and options stored for a path that is not a combo box are
    // ignored.
    EXPECT_EQ(h.dump_tree(), "App (box)\n"
                             "  Pick (combobox) options=a:Apple,b:Banana, selected=b\n"
                             "  Empty (combobox)\n"
                             "  Not A Combo (box)\n");
}

TEST(RenderTree, MarkdownCodeBackgroundFromTheActiveTheme)
{
    HandBuiltApp h;
    h.add(h.app_layer, "Notes", "Markdown");
    EXPECT_EQ(h.dump_tree(), "App (box)\n  Notes (markdown)\n");
    h.app.themes["Dark (p)"] = HandBuiltApp::theme("Dark", "p", "#1", "#2", "#3");
    h.app.active_theme = "Dark (p)";
    // None of the three colours passed in shows up; the code background is another colour that the
    // helper gives the theme.
    EXPECT_EQ(h.dump_tree(), "App (box)\n  Notes (markdown) codeBg=#sec-Dark\n");
}

} // namespace
} // namespace Tavrin
