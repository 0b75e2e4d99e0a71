// Every operation that changes what a tree yields moves the tree generation, so a
// cache compared against it never survives an edit; reading leaves it alone. The
// structure generation moves with every edit but a new plain value.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "object_tree.h"

using namespace Wendra;
using namespace object_tree;

namespace {

// A small resolved tree. Card takes Base as its base, and Card's Fill links to Base/Colour and
// holds a Hover value of its own. The raw pointers refer to objects under root, so they are good
// only while those objects live; some edits destroy them.
struct Tree {
    WLayer root;
    WLayer* base = nullptr;
    WLayer* card = nullptr;
    WAttribute* colour = nullptr;
    WAttribute* fill = nullptr;
    WAttribute* state = nullptr;

    Tree()
    {
        base = layer(&root, "Base");
        colour = attr(base, "Colour", std::string("#ff000000"));
        card = layer(&root, "Card", "Base");
        fill = linked(card, "Fill", "Base/Colour");
        state = attr(fill, "Hover", std::string("#ffffffff"));
        layer(card, "Child");
        // Resolving here, before a test takes its first reading, keeps the setup's own changes out
        // of the comparison.
        root.resolve_bases();
        root.resolve_links();
    }
};

struct Edit {
    const char* what;
    std::function<void(Tree&)> apply;
    // True unless a row says otherwise; the rows that pass false set a plain value on an attribute
    // that holds no link.
    bool shape = true;  // moves the structure generation too
};

TEST(TreeGeneration, EveryEditMovesIt)
{
    // The "links resolved" row runs on links the constructor already resolved, and still expects
    // both counters to move.
    const std::vector<Edit> edits = {
        {"value", [](Tree& t) { t.colour->set_value(std::string("#ff00ff00")); }, false},
        {"per-state value", [](Tree& t) { t.state->set_value(std::string("#ff0000ff")); }, false},
        {"value of another type", [](Tree& t) { t.colour->set_value(2.0); }, false},
        {"value replacing a link", [](Tree& t) { t.fill->set_value(std::string("#ff00ff00")); }},
        {"link made", [](Tree& t) { t.colour->create_link("Card/Fill.Hover"); }},
        {"link broken", [](Tree& t) { t.fill->break_link(); }},
        {"links resolved", [](Tree& t) { t.root.resolve_links(); }},
        {"name", [](Tree& t) { t.card->set_object_name("Panel"); }},
        {"child added", [](Tree& t) { layer(t.card, "Second"); }},
        {"child destroyed", [](Tree& t) { t.card->destroy_child(t.card->find_layer("Child")); }},
        {"children reordered",
         [](Tree& t) { t.root.reorder_children({t.card, t.base}); }},
        {"base path", [](Tree& t) { t.card->set_base_path("Other"); }},
        {"base resolved",
         [](Tree& t) {
             WLayer* loose = layer(&t.root, "Loose");
             loose->set_base_path("Base");
             // Making the layer and setting its path come first, so a second reading is needed
             // here to show that resolve_bases alone moves the counter.
             const std::uint64_t before = tree_generation();
             loose->resolve_bases();
             EXPECT_NE(tree_generation(), before);
         }},
        {"subtree destroyed", [](Tree& t) { t.root.destroy_child(t.base); }},
    };
    for (const Edit& edit : edits) {
        // A fresh tree for each edit, since an edit may destroy or rename what the next one needs.
        // The counters are not per tree, so they are read after it is built.
        Tree tree;
        const std::uint64_t before = tree_generation();
        const std::uint64_t shape_before = structure_generation();
        edit.apply(tree);
        EXPECT_NE(tree_generation(), before) << edit.what;
        // Checks both ways: a plain value must leave the structure counter where it was, and the
        // other edits must move it.
        EXPECT_EQ(structure_generation() != shape_before, edit.shape) << edit.what;
    }
}

TEST(TreeGeneration, ReadingLeavesIt)
{
    Tree tree;
    const std::uint64_t before = tree_generation();
    const std::uint64_t shape_before = structure_generation();
    // Hover yields the attribute's own #ffffffff, while the plain read follows the link to
    // Colour's #ff000000.
    EXPECT_EQ(tree.fill->as<std::string>({"Hover"}), "#ffffffff");
    EXPECT_EQ(tree.fill->as<std::string>(), "#ff000000");
    EXPECT_NE(tree.root.find_layer("Card/Child"), nullptr);
    EXPECT_NE(tree.card->find_attribute("Fill"), nullptr);
    EXPECT_EQ(tree.card->base(), tree.base);
    EXPECT_EQ(tree_generation(), before);
    EXPECT_EQ(structure_generation(), shape_before);
}

TEST(TreeGeneration, SettingTheSameValueAgainLeavesIt)
{
    Tree tree;
    const std::uint64_t before = tree_generation();
    // The same text the constructor gave Colour.
    tree.colour->set_value(std::string("#ff000000"));
    EXPECT_EQ(tree_generation(), before);
}

} // namespace
