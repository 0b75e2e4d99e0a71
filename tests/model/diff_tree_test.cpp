// The differ on hand-built render trees, independent of the tree builder.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/tpatch.h"

using namespace Tavrin;

namespace {

// Only kind, name and children are set; path stays empty until with_paths has run over the
// finished tree, so a tree meant for path checks has to pass through it.
RenderNode node(NodeKind kind, std::string name, std::vector<RenderNode> children = {})
{
    RenderNode n;
    n.kind = kind;
    n.name = std::move(name);
    n.children = std::move(children);
    return n;
}

RenderNode box(std::string name, std::vector<RenderNode> children = {})
{
    return node(NodeKind::Box, std::move(name), std::move(children));
}

RenderNode text(std::string name, std::string content)
{
    RenderNode n = node(NodeKind::Text, std::move(name));
    n.text = std::move(content);
    return n;
}

// Paths as the builder writes them: the parent's path, "/", the name.
RenderNode with_paths(RenderNode n, const std::string& parent = {})
{
    // The root has no parent, so its path is just its name: App, then App/b, then App/b/c. This
    // has to be set before the loop, because the children build on it.
    n.path = parent.empty() ? n.name : parent + "/" + n.name;
    for (RenderNode& child : n.children)
        child = with_paths(std::move(child), n.path);
    return n;
}

// Prints only the fields that matter for the operation. An Update's parent path and index are
// therefore invisible in the expected strings, and a test that cares about them has to look at the
// Patch itself.
std::string describe(const Patch& p)
{
    switch (p.op) {
    case PatchOp::Insert: return "insert " + p.path + " in " + p.parent_path + "@" + std::to_string(p.index);
    case PatchOp::Remove: return "remove " + p.path;
    case PatchOp::Update: return "update " + p.path;
    case PatchOp::Replace: return "replace " + p.path + " in " + p.parent_path;
    case PatchOp::EditorValue: return "editor " + p.path + "=" + p.node.text;
    }
    // Reached only if op holds none of the values above. With no default label, a compiler that
    // warns about switches can point out an enumerator left without a case.
    return "?";
}

std::vector<std::string> describe(const std::vector<Patch>& patches)
{
    std::vector<std::string> out;
    for (const Patch& p : patches)
        out.push_back(describe(p));
    return out;
}

// Covers the case where an old tree exists. The first render, with a null old tree, has to call
// diff_render_trees directly.
std::vector<std::string> diff(const RenderNode& old_tree, const RenderNode& new_tree)
{
    return describe(diff_render_trees(&old_tree, new_tree));
}

// The tests below edit this tree by position: a is child 0, b is child 1 and holds c, d is child
// 2. Adding or reordering nodes here shifts what those edits hit.
RenderNode base_tree()
{
    return with_paths(box("App", {text("a", "A"), box("b", {text("c", "C")}), text("d", "D")}));
}

// One edit to a tree and the exact patches it must give, in order. An empty expected list means
// that the edit must go unreported.
struct TreeCase {
    const char* what;
    std::function<void(RenderNode&)> change;
    std::vector<std::string> expected;
};

}  // namespace

// With no old tree the root is inserted with an empty parent path and index 0, which describe
// prints as "in @0". The children travel inside that one patch and get no inserts of their own.
TEST(DiffTree, FirstRenderIsOneInsertOfTheWholeTree)
{
    const RenderNode tree = base_tree();
    const auto patches = diff_render_trees(nullptr, tree);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(describe(patches[0]), "insert App in @0");
    EXPECT_EQ(patches[0].node.children.size(), 3u);
    EXPECT_EQ(patches[0].node.children[1].children[0].text, "C");
}

TEST(DiffTree, ChangesGiveExactPatchLists)
{
    // Whole vectors are compared, so a case fails on an extra patch or a different order as well
    // as on a missing one. A node's own patch comes before those of its children, and all removes
    // of a child list come before its updates and inserts.
    const std::vector<TreeCase> cases = {
        {"nothing changed", [](RenderNode&) {}, {}},
        {"leaf text", [](RenderNode& t) { t.children[1].children[0].text = "C2"; }, {"update App/b/c"}},
        {"root and leaf: own update before the children's",
         [](RenderNode& t) {
             t.text = "root";
             t.children[2].text = "D2";
         },
         {"update App", "update App/d"}},
        {"leaf kind", [](RenderNode& t) { t.children[0].kind = NodeKind::Button; }, {"replace App/a in App"}},
        {"root kind: no parent, children not compared",
         [](RenderNode& t) {
             // The child's text changes too, yet only the replace is expected: the new node brings
             // its whole subtree along, so a separate update for the child would be redundant.
             t.kind = NodeKind::Host;
             t.children[0].text = "changed";
         },
         {"replace App in "}},
        {"kind change of a parent hides its children's changes",
         [](RenderNode& t) {
             t.children[1].kind = NodeKind::Link;
             t.children[1].children[0].text = "x";
         },
         {"replace App/b in App"}},
        {"child left out", [](RenderNode& t) { t.children.erase(t.children.begin() + 1); }, {"remove App/b"}},
        {"new first child",
         [](RenderNode& t) { t.children.insert(t.children.begin(), with_paths(text("z", "Z"), "App")); },
         {"insert App/z in App@0"}},
        {"one removed, one added: remove first",
         [](RenderNode& t) {
             // Once a is gone the children are b and d, so e lands at 2. The index refers to the
             // new list, not to the old one, where 2 was d's place.
             t.children.erase(t.children.begin());
             t.children.push_back(with_paths(text("e", "E"), "App"));
         },
         {"remove App/a", "insert App/e in App@2"}},
        {"removes come before the walk over the new children",
         [](RenderNode& t) {
             // The new list is a, n, b. The remove of d is expected first although d was last in
             // the old list; then the walk meets a at 0 and n at 1, and b gives nothing.
             t.children[0].text = "A2";
             t.children.erase(t.children.begin() + 2);
             t.children.insert(t.children.begin() + 1, with_paths(text("n", "N"), "App"));
         },
         {"remove App/d", "update App/a", "insert App/n in App@1"}},
        {"swapped siblings", [](RenderNode& t) { std::swap(t.children[0], t.children[2]); }, {}},
        {"swapped and changed: compared by name where they now stand",
         [](RenderNode& t) {
             // After the swap b stands at 0, so the next line reaches c through children[0]. The
             // patch still names App/b/c, and the move itself gives no patch.
             std::swap(t.children[0], t.children[1]);
             t.children[0].children[0].text = "C2";
         },
         {"update App/b/c"}},
        {"insert index counts every new sibling",
         [](RenderNode& t) {
             // The new list is a, x, b, d, y. The index of y is 4 because x, inserted earlier in
             // the same list, is counted along with the unchanged siblings.
             t.children.insert(t.children.begin() + 1, with_paths(text("x", ""), "App"));
             t.children.push_back(with_paths(box("y", {text("y1", "")}), "App"));
         },
         {"insert App/x in App@1", "insert App/y in App@4"}},
        {"name and path are not content",
         [](RenderNode& t) {
             // Only the paths differ here. Children are paired by name and the paths are not
             // compared as content, so the list stays empty.
             t.path = "Elsewhere";
             t.children[0].path = "Elsewhere/a";
         },
         {}},
    };
    for (const TreeCase& c : cases) {
        // Each case edits a freshly built tree, so no change leaks into the next case.
        RenderNode changed = base_tree();
        c.change(changed);
        EXPECT_EQ(diff(base_tree(), changed), c.expected) << c.what;
    }
}

// A pure reorder is not reported, so a patch list alone does not tell its reader that siblings
// have changed places.
TEST(DiffTree, SwappingChildrenWithEqualContentGivesNothing)
{
    const RenderNode old_tree = with_paths(box("App", {text("a", "same"), text("b", "same")}));
    const RenderNode new_tree = with_paths(box("App", {text("b", "same"), text("a", "same")}));
    EXPECT_TRUE(diff(old_tree, new_tree).empty());
}

TEST(DiffTree, UpdateCarriesTheNewNodeWithoutChildren)
{
    RenderNode changed = base_tree();
    changed.children[1].text = "B";
    changed.children[1].style.fill = "#ff0000ff";
    // Needs a name of its own because diff_render_trees takes the old tree by pointer, and the
    // address of a temporary cannot be taken.
    const RenderNode old_tree = base_tree();
    const auto patches = diff_render_trees(&old_tree, changed);
    ASSERT_EQ(patches.size(), 1u);
    const Patch& p = patches[0];
    EXPECT_EQ(p.op, PatchOp::Update);
    EXPECT_EQ(p.path, "App/b");
    // An update is addressed by path alone, so the parent path and the index keep their empty
    // values. The string form used by the other tests would not show this.
    EXPECT_EQ(p.parent_path, "");
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.node.name, "b");
    EXPECT_EQ(p.node.path, "App/b");
    EXPECT_EQ(p.node.text, "B");
    EXPECT_EQ(p.node.style.fill, "#ff0000ff");
    // b still has its child c in the new tree. It is left out here because changes to children
    // arrive as patches of their own.
    EXPECT_TRUE(p.node.children.empty());
}

TEST(DiffTree, InsertAndReplaceCarryWholeSubtreesRemoveADefaultNode)
{
    RenderNode changed = base_tree();
    // Has to come before the erase below: b is at index 1 only as long as a stands in front of it.
    changed.children[1].kind = NodeKind::Button;
    changed.children.erase(changed.children.begin());
    changed.children.push_back(with_paths(box("e", {text("f", "F")}), "App"));
    const RenderNode old_tree = base_tree();
    const auto patches = diff_render_trees(&old_tree, changed);
    // An ASSERT, because the checks below index into the list and would read past its end if a
    // patch were missing.
    ASSERT_EQ(describe(patches), (std::vector<std::string>{"remove App/a", "replace App/b in App", "insert App/e in App@2"}));
    // A remove names its target through the patch's path only; the node it carries is left at its
    // defaults and says nothing about what was removed.
    EXPECT_EQ(patches[0].node.path, "");
    EXPECT_EQ(patches[0].node.name, "");
    EXPECT_TRUE(patches[0].node.children.empty());
    EXPECT_EQ(patches[1].node.kind, NodeKind::Button);
    ASSERT_EQ(patches[1].node.children.size(), 1u);
    EXPECT_EQ(patches[1].node.children[0].text, "C");
    ASSERT_EQ(patches[2].node.children.size(), 1u);
    EXPECT_EQ(patches[2].node.children[0].path, "App/e/f");
}

// With two old children called x, the later one is the partner for a new x. The text "second"
// therefore gives nothing, while "first" gives an update although an equal sibling existed. The
// surplus old x is not reported as removed, since its name still occurs in the new list.
TEST(DiffTree, RepeatedOldNamesMatchTheLastOne)
{
    const RenderNode old_tree = with_paths(box("App", {text("x", "first"), text("x", "second")}));
    EXPECT_TRUE(diff(old_tree, with_paths(box("App", {text("x", "second")}))).empty());
    EXPECT_EQ(diff(old_tree, with_paths(box("App", {text("x", "first")}))), std::vector<std::string>{"update App/x"});
}

// Generated names (list entry ids, theme ids) may hold "/": parents come from the walk.
TEST(DiffTree, ReplaceParentComesFromTheTreeNotFromThePath)
{
    // The row's own name is "a/b", which makes its path App/List/a/b. Cutting that path at the
    // last slash would give App/List/a, a node that does not exist.
    RenderNode old_tree = with_paths(box("App", {box("List", {text("a/b", "row")})}));
    RenderNode new_tree = old_tree;
    new_tree.children[0].children[0].kind = NodeKind::Button;
    const auto patches = diff_render_trees(&old_tree, new_tree);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].op, PatchOp::Replace);
    EXPECT_EQ(patches[0].path, "App/List/a/b");
    EXPECT_EQ(patches[0].parent_path, "App/List");

    // The first row still differs in kind from the old tree, so its replace is expected again,
    // ahead of the insert at index 1.
    new_tree.children[0].children.push_back(with_paths(text("c/d", ""), "App/List"));
    EXPECT_EQ(diff(old_tree, new_tree),
              (std::vector<std::string>{"replace App/List/a/b in App/List", "insert App/List/c/d in App/List@1"}));
}

// The path is set by hand because with_paths would give just "Window". Despite the slash, the
// replaced root must report an empty parent.
TEST(DiffTree, RootWithSlashInItsPathIsReplacedWithoutParent)
{
    RenderNode old_tree = box("Window");
    old_tree.path = "Tavrin/Window";
    RenderNode new_tree = old_tree;
    new_tree.kind = NodeKind::Host;
    EXPECT_EQ(diff(old_tree, new_tree), std::vector<std::string>{"replace Tavrin/Window in "});
}

// Long child lists go through the name index instead of scans; the result must not change.
TEST(DiffTree, LongChildListsMatchByName)
{
    // Each row's text is derived from its id, so rows with the same id have equal content wherever
    // they stand. Differences then come only from ids added, dropped or edited on purpose.
    auto rows = [](std::vector<std::string> ids) {
        RenderNode list = box("List");
        for (const std::string& id : ids)
            list.children.push_back(text(id, "row " + id));
        return with_paths(box("App", {std::move(list)}));
    };
    std::vector<std::string> ids;
    for (int i = 0; i < 100; ++i)
        ids.push_back(std::string("r").append(std::to_string(i)));
    const RenderNode old_tree = rows(ids);

    std::vector<std::string> prepended = ids;
    // Moves all hundred old rows down by one. A comparison by position would report every row;
    // matching by name leaves the single insert.
    prepended.insert(prepended.begin(), "new");
    EXPECT_EQ(diff(old_tree, rows(prepended)), std::vector<std::string>{"insert App/List/new in App/List@0"});

    std::vector<std::string> reordered(ids.rbegin(), ids.rend());
    // The reversed list starts with r99 at 0, so index 10 holds r89.
    reordered.erase(reordered.begin() + 10);  // r89
    // r5 now occurs twice in the new list. Both find the same old row with the same text, so the
    // repeat gives neither an insert nor an update.
    reordered.push_back("r5");                // repeated: matched to the old r5 again
    RenderNode changed = rows(reordered);
    changed.children[0].children[0].text = "changed";  // r99
    EXPECT_EQ(diff(old_tree, changed), (std::vector<std::string>{"remove App/List/r89", "update App/List/r99"}));

    // Here the old tree has r7 twice, with the texts "row r7" and "late". The single new r7 is
    // compared with "late" and so gives an update, even though the first one is identical to it.
    RenderNode duplicated = rows(ids);
    duplicated.children[0].children.push_back(with_paths(text("r7", "late"), "App/List"));
    // The second r7 is the one every later render is compared with.
    EXPECT_EQ(diff(duplicated, rows(ids)), (std::vector<std::string>{"update App/List/r7"}));
}

TEST(DiffTree, ComboDataIsCompared)
{
    RenderNode combo = node(NodeKind::ComboBox, "Combo");
    combo.combo_options = {{"a", "Alpha"}, {"b", "Beta"}};
    combo.combo_selected = "a";
    const RenderNode old_tree = with_paths(box("App", {combo}));

    // Unlike in the earlier table, the change gets the combo node itself and not the root.
    // Whatever differs in the options or the selection, the result is one update for the whole
    // node.
    const std::vector<TreeCase> cases = {
        {"same options", [](RenderNode&) {}, {}},
        {"label", [](RenderNode& c) { c.combo_options[1].label = "B"; }, {"update App/Combo"}},
        {"id", [](RenderNode& c) { c.combo_options[0].id = "z"; }, {"update App/Combo"}},
        {"one more", [](RenderNode& c) { c.combo_options.push_back({"c", "C"}); }, {"update App/Combo"}},
        {"one fewer", [](RenderNode& c) { c.combo_options.pop_back(); }, {"update App/Combo"}},
        {"selection", [](RenderNode& c) { c.combo_selected = "b"; }, {"update App/Combo"}},
    };
    for (const TreeCase& c : cases) {
        RenderNode changed = old_tree;
        c.change(changed.children[0]);
        EXPECT_EQ(diff(old_tree, changed), c.expected) << c.what;
    }
}

TEST(DiffTree, StyleFieldsThatCountAndThoseThatDoNot)
{
    using Change = std::function<void(ResolvedStyle&)>;
    // Each entry sets one field to something other than its default, so exactly one field differs
    // from the old tree. An entry that set the default would fail, as no update would come.
    const std::vector<std::pair<const char*, Change>> compared = {
        {"fill", [](ResolvedStyle& s) { s.fill = "#1"; }},
        {"fill_is_gradient", [](ResolvedStyle& s) { s.fill_is_gradient = true; }},
        {"border_fill", [](ResolvedStyle& s) { s.border_fill = "#1"; }},
        {"border_is_gradient", [](ResolvedStyle& s) { s.border_is_gradient = true; }},
        {"border_thickness", [](ResolvedStyle& s) { s.border_thickness = 1; }},
        {"radius_tl", [](ResolvedStyle& s) { s.radius_tl = 1; }},
        {"radius_tr", [](ResolvedStyle& s) { s.radius_tr = 1; }},
        {"radius_bl", [](ResolvedStyle& s) { s.radius_bl = 1; }},
        {"radius_br", [](ResolvedStyle& s) { s.radius_br = 1; }},
        {"margin_l", [](ResolvedStyle& s) { s.margin_l = 1; }},
        {"margin_t", [](ResolvedStyle& s) { s.margin_t = 1; }},
        {"margin_r", [](ResolvedStyle& s) { s.margin_r = 1; }},
        {"margin_b", [](ResolvedStyle& s) { s.margin_b = 1; }},
        {"padding_l", [](ResolvedStyle& s) { s.padding_l = 1; }},
        {"padding_t", [](ResolvedStyle& s) { s.padding_t = 1; }},
        {"padding_r", [](ResolvedStyle& s) { s.padding_r = 1; }},
        {"padding_b", [](ResolvedStyle& s) { s.padding_b = 1; }},
        {"text_color", [](ResolvedStyle& s) { s.text_color = "#1"; }},
        {"code_bg", [](ResolvedStyle& s) { s.code_bg = "#1"; }},
        {"font_size", [](ResolvedStyle& s) { s.font_size = 1e-300; }},
        {"font_weight", [](ResolvedStyle& s) { s.font_weight = 700; }},
        {"direction", [](ResolvedStyle& s) { s.direction = "Row"; }},
        {"spacing", [](ResolvedStyle& s) { s.spacing = 1; }},
        {"cross_align", [](ResolvedStyle& s) { s.cross_align = "Center"; }},
        {"justify", [](ResolvedStyle& s) { s.justify = "End"; }},
        {"scroll", [](ResolvedStyle& s) { s.scroll = "Vertical"; }},
        {"grow", [](ResolvedStyle& s) { s.grow = 1; }},
        {"width", [](ResolvedStyle& s) { s.width = 1; }},
        {"height", [](ResolvedStyle& s) { s.height = 1; }},
        {"max_width", [](ResolvedStyle& s) { s.max_width = 1; }},
        {"aspect_ratio", [](ResolvedStyle& s) { s.aspect_ratio = 1; }},
        {"translate_y", [](ResolvedStyle& s) { s.translate_y = 1; }},
        {"translate_x", [](ResolvedStyle& s) { s.translate_x = 1; }},
        {"rotation", [](ResolvedStyle& s) { s.rotation = 1; }},
        {"opacity", [](ResolvedStyle& s) { s.opacity = 0.5; }},
        {"collapsed", [](ResolvedStyle& s) { s.collapsed = true; }},
        {"placeholder", [](ResolvedStyle& s) { s.placeholder = "p"; }},
        {"secret", [](ResolvedStyle& s) { s.secret = true; }},
        {"multiline", [](ResolvedStyle& s) { s.multiline = true; }},
        {"read_only", [](ResolvedStyle& s) { s.read_only = true; }},
        {"wrap", [](ResolvedStyle& s) { s.wrap = false; }},
        {"icon_source", [](ResolvedStyle& s) { s.icon_source = "i"; }},
        {"media_source", [](ResolvedStyle& s) { s.media_source = "m"; }},
        {"fit", [](ResolvedStyle& s) { s.fit = "Cover"; }},
        {"autoplay", [](ResolvedStyle& s) { s.autoplay = true; }},
        {"loop", [](ResolvedStyle& s) { s.loop = true; }},
        {"muted", [](ResolvedStyle& s) { s.muted = true; }},
        {"controls", [](ResolvedStyle& s) { s.controls = true; }},
        {"qr_data", [](ResolvedStyle& s) { s.qr_data = "q"; }},
        {"intent", [](ResolvedStyle& s) { s.intent = "click"; }},
        {"overlay", [](ResolvedStyle& s) { s.overlay = "Modal"; }},
        {"href", [](ResolvedStyle& s) { s.href = "h"; }},
        {"tag", [](ResolvedStyle& s) { s.tag = "t"; }},
        {"anchor", [](ResolvedStyle& s) { s.anchor = "Bottom"; }},
    };
    // Changes to these fields alone reach nobody through the patches. The values must differ from
    // the defaults here too, or the case would pass without proving anything.
    const std::vector<std::pair<const char*, Change>> ignored = {
        {"visible", [](ResolvedStyle& s) { s.visible = false; }},
        {"shrink", [](ResolvedStyle& s) { s.shrink = 2; }},
        {"height_viewport", [](ResolvedStyle& s) { s.height_viewport = 0.5; }},
        {"text", [](ResolvedStyle& s) { s.text = "style text"; }},
        {"bind", [](ResolvedStyle& s) { s.bind = "Field:x"; }},
        {"font_family", [](ResolvedStyle& s) { s.font_family = "Serif"; }},
    };
    // Pins the length of the table, so that an entry dropped by accident is noticed. Adding an
    // entry means raising this number.
    EXPECT_EQ(compared.size(), 54u);
    const RenderNode old_tree = with_paths(box("App", {text("t", "x")}));
    for (const auto& [field, change] : compared) {
        RenderNode changed = old_tree;
        change(changed.children[0].style);
        EXPECT_EQ(diff(old_tree, changed), std::vector<std::string>{"update App/t"}) << field;
    }
    for (const auto& [field, change] : ignored) {
        RenderNode changed = old_tree;
        change(changed.children[0].style);
        EXPECT_TRUE(diff(old_tree, changed).empty()) << field;
    }
}
