/*
 * Checks the layer class piece by piece: path splitting and lookup, choosing a base, merging it,
 * cloning, destruction and link walks. The tests build trees through the layer, attr and linked
 * helpers, then call resolve_bases, which turns base paths into pointers, and finalize, which
 * merges a base's children into the layer. Many cases concern trees where bases, parents and
 * copies point at one another, and there the calls must end and leave no cycle among the bases.
 * The order of creation and of the finalize calls is often the very thing under test.
 */
#include "language/wattribute.h"
#include "language/wlayer.h"
#include "tests/language/object_tree.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <string>
#include <vector>

using namespace Wendra;
using namespace object_tree;

namespace {

std::vector<std::string> child_names(const WLayer& layer)
{
    std::vector<std::string> out;
    // WLayer::children() lists layers only; the WObject version gives attributes and layers
    // together in their stored order, which the merge tests depend on.
    for (const auto& child : layer.WObject::children())
        out.push_back(child->object_name());
    return out;
}

} // namespace

struct SplitCase {
    std::string text;
    std::vector<std::string> pieces;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// The same text is split into two container types, and both are copied to a vector so that one
// expected value serves for both.
TEST_P(SplitTest, PiecesFollowSeparators)
{
    const auto& c = GetParam();
    auto deque = split<std::deque<std::string>>(c.text, '/');
    EXPECT_EQ(std::vector<std::string>(deque.begin(), deque.end()), c.pieces) << c.text;
    auto list = split<std::list<std::string>>(c.text, '/');
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.pieces) << c.text;
}

// An empty text has no pieces. A separator at the end adds no empty piece, so `a/` gives one, but
// a separator at the start or a doubled one does, so `/a` gives an empty piece and then `a`.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTest,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a/b", {"a", "b"}},
                                           SplitCase{"a/", {"a"}}, SplitCase{"/a", {"", "a"}},
                                           SplitCase{"a//b", {"a", "", "b"}}, SplitCase{"/", {""}},
                                           SplitCase{"//", {"", ""}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Holds two top-level layers named A, with B below the second, so that a lookup through the first
// can be told from one that tries both. The pointers refer into the tree under root and are valid
// as long as it lives.
class FindLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = layer(&root, "App");
        window = layer(app, "Demo Window");
        first_a = layer(&root, "A");
        second_a = layer(&root, "A");
        b_under_second = layer(second_a, "B");
        attr(app, "Fill", "x");
    }
    WLayer root;
    WLayer* app = nullptr;
    WLayer* window = nullptr;
    WLayer* first_a = nullptr;
    WLayer* second_a = nullptr;
    WLayer* b_under_second = nullptr;
};

TEST_F(FindLayerTest, PathLookupTable)
{
    struct Case {
        const char* path;
        WLayer* expected;
    };
    // The results follow from how split cuts the path: `App/` loses its end separator and is
    // found, while `/App` and `App//Demo Window` contain an empty piece that matches no layer.
    const Case cases[] = {
        {"", nullptr},
        {"/", nullptr},
        {"App", app},
        {"App/", app},
        {"App/Demo Window", window},
        {"App/Demo Window/", window},
        {"App//Demo Window", nullptr},
        {"/App", nullptr},
        {"Fill", nullptr},           // attributes are not layers
        {"App/Fill", nullptr},
        {"A", first_a},              // first of two same-named layers
        {"A/B", nullptr},            // only the first A is searched
        {"app", nullptr},            // bytewise match
    };
    for (const auto& c : cases) {
        // The string, literal and string_view forms must give the same answer.
        EXPECT_EQ(root.find_layer(std::string(c.path)), c.expected) << c.path;
        EXPECT_EQ(root.find_layer(c.path), c.expected) << c.path;
        EXPECT_EQ(root.find_layer(std::string_view(c.path)), c.expected) << c.path;
    }
    // An empty path gives null, not the layer that was asked.
    EXPECT_EQ(root.find_layer(std::deque<std::string>{}), nullptr);
    EXPECT_EQ(root.find_layer({"App", "Demo Window"}), window);
    // The search starts at the layer it is called on, so B is found here although `A/B` from the
    // root is not.
    EXPECT_EQ(second_a->find_layer("B"), b_under_second);
}

TEST_F(FindLayerTest, PathsAndRoots)
{
    EXPECT_EQ(root.path(), "");
    EXPECT_EQ(app->path(), "App");
    // The root's own name is not part of a path.
    EXPECT_EQ(window->path(), "App/Demo Window");
    EXPECT_EQ(root.root(), &root);
    EXPECT_EQ(window->root(), &root);
    // The namespace root is the ancestor directly below the root. A top-level layer is its own
    // namespace root, and so is the root.
    EXPECT_EQ(window->namespace_root(), app);
    EXPECT_EQ(app->namespace_root(), app);
    EXPECT_EQ(root.namespace_root(), &root);
    EXPECT_EQ(window->parent(), app);
    EXPECT_EQ(root.parent(), nullptr);
}

TEST(WLayerTest, AttributesAndChildrenAreSplitByKind)
{
    WLayer root;
    auto* a1 = attr(&root, "a1");
    auto* x = layer(&root, "X");
    auto* a2 = attr(&root, "a2");
    // Both lists keep the stored order of their kind, although X stands between the two
    // attributes.
    EXPECT_EQ(root.attributes(), (std::vector<WAttribute*>{a1, a2}));
    EXPECT_EQ(root.children(), (std::vector<WLayer*>{x}));
}

TEST(WLayerTest, FindAttributePrefersLaterAndSeesNewChildren)
{
    WLayer l("L");
    attr(&l, "Fill", 1.0);
    auto* later = attr(&l, "Fill", 2.0);
    // For attributes the later of two equal names wins, whereas find_layer takes the first.
    EXPECT_EQ(l.find_attribute("Fill"), later);
    EXPECT_EQ(l.find_attribute(std::string("Fill")), later);
    EXPECT_EQ(l.find_attribute(std::string_view("Fill")), later);
    EXPECT_EQ(l.find_attribute("Width"), nullptr);
    // Width was looked up before it existed. That miss must not be remembered, and after
    // destroy_child the lookup must not return the dead attribute.
    auto* width = attr(&l, "Width");
    EXPECT_EQ(l.find_attribute("Width"), width);
    l.destroy_child(width);
    EXPECT_EQ(l.find_attribute("Width"), nullptr);
}

TEST(WLayerTest, FindAttributeIgnoresNestedAttributes)
{
    WLayer root;
    auto* inner = layer(&root, "Inner");
    attr(inner, "Fill");
    EXPECT_EQ(root.find_attribute("Fill"), nullptr);
}

struct BaseCase {
    const char* name;
    bool local_button;  // a Button below Tavrin besides the top-level one
    const char* expected;
};

class ResolveBaseTest : public ::testing::TestWithParam<BaseCase> {};

// The name Button is looked up in the widget's namespace, Tavrin, before the top level. The
// top-level Button is created after the widget, so resolving cannot depend on the base already
// standing earlier in the tree.
TEST_P(ResolveBaseTest, NamespaceFirstThenTop)
{
    WLayer root;
    auto* tavrin = layer(&root, "Tavrin");
    if (GetParam().local_button)
        layer(tavrin, "Button");
    auto* widget = layer(tavrin, "Widget", "Button");
    layer(&root, "Button");
    root.resolve_bases();
    ASSERT_NE(widget->base(), nullptr);
    EXPECT_EQ(widget->base()->path(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveBaseTest,
                         ::testing::Values(BaseCase{"local", true, "Tavrin/Button"},
                                           BaseCase{"top", false, "Button"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WLayerTest, MutualTopLevelBasesRefuseTheSecond)
{
    LogCapture capture;
    WLayer root;
    auto* x = layer(&root, "X", "Y");
    auto* y = layer(&root, "Y", "X");
    root.resolve_bases();
    // X is handled first and takes Y. Accepting X as the base of Y would then give the chain X, Y,
    // X, so the second request is refused, without a log line.
    EXPECT_EQ(x->base(), y);
    EXPECT_EQ(y->base(), nullptr);
    EXPECT_TRUE(y->has_unresolved_base());
    EXPECT_FALSE(x->has_unresolved_base());
    EXPECT_TRUE(capture.lines().empty());
}

TEST(WLayerTest, AncestorsAndSelfAreNeverBases)
{
    WLayer root;
    auto* app = layer(&root, "App");
    // App contains Inner, so merging App into it would copy Inner into itself. An ancestor is
    // refused for that reason, and so is the layer itself, as Self shows below.
    auto* inner = layer(app, "Inner", "App");
    auto* deep = layer(inner, "Deep", "App/Inner");
    auto* self = layer(app, "Self", "App/Self");
    auto* missing = layer(app, "Missing", "Nowhere");
    root.resolve_bases();
    for (WLayer* l : {inner, deep, self, missing}) {
        EXPECT_EQ(l->base(), nullptr) << l->path();
        EXPECT_TRUE(l->has_unresolved_base()) << l->path();
    }
}

TEST(WLayerTest, RefusedNamespaceCandidateFallsBackToTop)
{
    // Below App the name Inner means App/Inner, an ancestor; the top-level Inner is taken.
    WLayer root;
    auto* app = layer(&root, "App");
    auto* inner = layer(app, "Inner");
    auto* leaf = layer(inner, "Leaf", "Inner");
    auto* top_inner = layer(&root, "Inner");
    root.resolve_bases();
    EXPECT_EQ(leaf->base(), top_inner);
}

TEST(WLayerTest, ResolveBasesKeepsAnExistingBase)
{
    WLayer root;
    auto* a = layer(&root, "A");
    auto* b = layer(&root, "B");
    auto* c = layer(&root, "C", "A");
    root.resolve_bases();
    EXPECT_EQ(c->base(), a);
    // Changing the path does not touch a base that is already bound: the second resolve_bases
    // skips the layer, so path and pointer may name different layers.
    c->set_base_path("B");
    root.resolve_bases();
    EXPECT_EQ(c->base(), a);
    EXPECT_EQ(c->base_path(), "B");
    (void)b;
}

TEST(WLayerTest, MergeTakesValuesOnlyIntoEmptyAttributes)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    attr(base, "Width", 10.0);
    attr(base, "Height", 20.0);
    attr(base, "Only", true);
    linked(base, "Fill", "Theme/Accent");
    auto* target = layer(&root, "Target", "Base");
    attr(target, "Width");               // empty: takes 10
    attr(target, "Height", 5.0);         // keeps 5
    attr(target, "Fill");                // empty: takes the link path
    resolve_and_finalize(root);

    EXPECT_EQ(target->base(), base);
    EXPECT_EQ(target->find_attribute("Width")->as<double>(), 10.0);
    EXPECT_EQ(target->find_attribute("Height")->as<double>(), 5.0);
    ASSERT_NE(target->find_attribute("Only"), nullptr);
    EXPECT_EQ(target->find_attribute("Only")->as<bool>(), true);
    ASSERT_NE(target->find_attribute("Fill")->link(), nullptr);
    EXPECT_EQ(target->find_attribute("Fill")->link()->path, "Theme/Accent");
    // The merge copies the link's path but not a target; that stays null until resolve_links runs.
    EXPECT_EQ(target->find_attribute("Fill")->link()->target, nullptr);
    // Existing attributes keep their places and the missing one is appended.
    EXPECT_EQ(child_names(*target), (std::vector<std::string>{"Width", "Height", "Fill", "Only"}));
}

TEST(WLayerTest, MergeOrdersChildLayersByTheBase)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    attr(base, "q");
    layer(base, "Z");
    layer(base, "X");
    auto* target = layer(&root, "Target", "Base");
    attr(target, "a1");
    layer(target, "X");
    attr(target, "a2");
    layer(target, "Y");
    resolve_and_finalize(root);
    // Layers come out in the order of the base, Z then X, with the target's own Y last. Z
    // therefore takes the place between a1 and a2 that X held before. The attributes keep their
    // order, with the inherited q after them.
    EXPECT_EQ(child_names(*target), (std::vector<std::string>{"a1", "Z", "a2", "X", "q", "Y"}));
}

TEST(WLayerTest, MatchedChildAdoptsTheBasesChildUnlessBasedAlready)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    auto* base_label = layer(base, "Label");
    attr(base_label, "Text", "base");
    auto* base_icon = layer(base, "Icon");
    auto* other = layer(&root, "Other");
    auto* target = layer(&root, "Target", "Base");
    auto* label = layer(target, "Label");
    auto* icon = layer(target, "Icon", "Other");
    resolve_and_finalize(root);
    // Label names no base, so the merge gives it Base/Label. Icon already has Other as its base
    // and keeps it.
    EXPECT_EQ(label->base(), base_label);
    EXPECT_EQ(label->find_attribute("Text")->as<std::string>(), "base");
    EXPECT_EQ(icon->base(), other);
    (void)base_icon;
}

TEST(WLayerTest, NestedMergeClonesMissingStates)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    auto* base_label = layer(base, "Label");
    auto* fill = attr(base_label, "Fill", "plain");
    attr(fill, "Hover", "hover");
    attr(fill, "Pressed", "base pressed");
    auto* target = layer(&root, "Target", "Base");
    // Label has a base of its own and so does not adopt Base/Label. The Hover state can reach it
    // only by being copied when Base is merged into Target.
    auto* label = layer(target, "Label", "Other");
    auto* own = attr(label, "Fill", "own");
    attr(own, "Pressed", "own pressed");
    layer(&root, "Other");
    resolve_and_finalize(root);

    // Hover was missing and is cloned; Pressed exists already and keeps its own value.
    auto states = own->states(false);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at("Hover")->as<std::string>(), "hover");
    EXPECT_EQ(states.at("Pressed")->as<std::string>(), "own pressed");
    EXPECT_EQ(own->as<std::string>({"Hover"}), "hover");
}

TEST(WLayerTest, FinalizeDropsABaseThatClosesACycleThroughTheCalls)
{
    // B/C resolves to T before T's own base B is known; finalizing B reaches T,
    // whose base B is finalizing at that moment.
    WLayer root;
    auto* b = layer(&root, "B");
    auto* c = layer(b, "C", "T");
    auto* t = layer(&root, "T", "B");
    // Both bases are accepted here, as neither chain of bases leads back to its start: C goes to T
    // and B, and T goes to B. The cycle appears only when parents are counted too, because C lies
    // inside B.
    root.resolve_bases();
    ASSERT_EQ(c->base(), t);
    ASSERT_EQ(t->base(), b);
    for (WLayer* top : root.children())
        top->finalize();
    // Finalizing B goes to its child C, then to C's base T, and from there back to B, which is
    // still in progress. T gives up the pointer but keeps the path, so it counts as unresolved.
    EXPECT_EQ(t->base(), nullptr);
    EXPECT_EQ(t->base_path(), "B");
    EXPECT_TRUE(t->has_unresolved_base());
    EXPECT_TRUE(b->finalized());
    EXPECT_TRUE(t->finalized());
    EXPECT_FALSE(t->finalizing());
}

TEST(WLayerTest, FinalizeRunsOnce)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    attr(base, "q", 1.0);
    auto* target = layer(&root, "Target", "Base");
    resolve_and_finalize(root);
    // Counted when q has already been merged, so a second merge that added children would show as
    // a larger number.
    const auto count = target->WObject::children().size();
    target->finalize();
    EXPECT_EQ(target->WObject::children().size(), count);
}

// A/C names B/C as its base while B inherits A: the merge of A into B must not
// give B/C the base A/C, or the two would be based on each other.
TEST(WLayerTest, MergeAdoptionKeepsTheBaseGraphAcyclic)
{
    WLayer root;
    auto* a = layer(&root, "A");
    auto* ac = layer(a, "C", "B/C");
    attr(ac, "Fill", "#ffffffff");
    auto* b = layer(&root, "B", "A");
    auto* bc = layer(b, "C");
    attr(bc, "Width", 1.0);
    resolve_and_finalize(root);

    EXPECT_EQ(ac->base(), bc);
    // B/C matches A/C in the merge but must stay without a base, because A/C is already based on
    // B/C.
    EXPECT_EQ(bc->base(), nullptr);
    EXPECT_EQ(b->base(), a);
    // These reads look through the chain of bases, so with a cycle they would not return.
    for (WLayer* l : {ac, bc}) {
        for (WAttribute* attribute : l->attributes()) {
            attribute->has_states();
            attribute->as_if<std::string>({"Hover"});
        }
    }
    // B/C gets Fill as a copy even though it did not adopt A/C as its base. Fill has no Hover
    // state, so the read falls back to the plain value.
    EXPECT_EQ(bc->find_attribute("Fill")->as<std::string>({"Hover"}), "#ffffffff");
    EXPECT_EQ(ac->find_attribute("Width")->as<double>(), 1.0);
}

TEST(WLayerTest, DestroyedBaseIsCleared)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    auto* target = layer(&root, "Target", "Base");
    auto* copy_parent = layer(&root, "Copies");
    root.resolve_bases();
    // The clone carries the base pointer as well, so destroying the base has to clear it in two
    // layers.
    WLayer* copy = target->clone_to(copy_parent);
    ASSERT_EQ(copy->base(), base);
    root.destroy_child(base);
    EXPECT_EQ(target->base(), nullptr);
    EXPECT_EQ(copy->base(), nullptr);
    // The base path is still set, so the layer counts as unresolved again.
    EXPECT_TRUE(target->has_unresolved_base());
}

TEST(WLayerTest, DestroyingTheInheritingLayerFirstIsSafe)
{
    auto root = std::make_unique<WLayer>();
    auto* base = layer(root.get(), "Base");
    auto* target = layer(root.get(), "Target", "Base");
    root->resolve_bases();
    // The inheriting layer goes first. Destroying the base afterwards must not touch the layer
    // that used to refer to it.
    root->destroy_child(target);
    root->destroy_child(base);
    EXPECT_TRUE(root->children().empty());
    // Bases pointing forward and backward in the same parent's list.
    auto* late_base = layer(root.get(), "Late");
    layer(root.get(), "Early", "Late");
    root->resolve_bases();
    (void)late_base;
    // Tears down the whole tree while Early still points at Late.
    root.reset();
}

TEST(WLayerTest, CloneListsAttributesBeforeLayers)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    auto* source = layer(&root, "Source", "Base");
    attr(source, "a1", 1.0);
    auto* inner = layer(source, "Inner");
    attr(inner, "w", 3.0);
    linked(source, "a2", "Theme/Accent");
    root.resolve_bases();
    // Finalizing before the clone matters: the copy takes over the finished state checked below.
    source->finalize();
    auto* copies = layer(&root, "Copies");
    WLayer* copy = source->clone_to(copies);
    // The source holds a1, Inner and a2 in that order; the copy lists both attributes before the
    // layer.
    EXPECT_EQ(child_names(*copy), (std::vector<std::string>{"a1", "a2", "Inner"}));
    EXPECT_EQ(copy->base(), base);
    EXPECT_EQ(copy->base_path(), "Base");
    EXPECT_TRUE(copy->finalized());
    EXPECT_EQ(copy->find_layer("Inner")->find_attribute("w")->as<double>(), 3.0);
    EXPECT_EQ(copy->find_attribute("a2")->link()->path, "Theme/Accent");
}

TEST(WLayerTest, DependenciesGatherBasesOfTheSubtree)
{
    WLayer root;
    auto* x = layer(&root, "X");
    auto* y = layer(&root, "Y");
    auto* user = layer(&root, "User", "X");
    layer(user, "Inner", "Y");
    layer(user, "Plain");
    root.resolve_bases();
    // The base of the nested Inner counts as a dependency of User, while Plain, which has no base,
    // adds nothing.
    EXPECT_EQ(user->dependencies(), (std::set<WLayer*>{x, y}));
    EXPECT_TRUE(x->dependencies().empty());
}

TEST(WLayerTest, ResolveLinksWalksAttributesThenChildLayers)
{
    LogCapture capture;
    WLayer root;
    auto* app = layer(&root, "App");
    auto* inner = layer(app, "Inner");
    linked(inner, "Deep", "Nope");
    linked(app, "Late", "Missing");
    root.resolve_links();
    // App's own link is reported before the one in Inner, although Inner was added first.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "engine: unresolved link `Missing` on attribute `App/Late`.",
                                   "engine: unresolved link `Nope` on attribute `App/Inner/Deep`.",
                               }));
}

TEST(WLayerTest, CloneIntoItsOwnSubtreeCopiesTheSubtreeAsItWas)
{
    WLayer root;
    auto* outer = layer(&root, "Outer");
    attr(outer, "w", 1.0);
    auto* inner = layer(outer, "Inner");
    // The target lies inside the layer being copied. The clone has to work from the children as
    // they were at the start, or it would meet its own copy and go on without end.
    WLayer* copy = outer->clone_to(inner);
    EXPECT_EQ(copy->WObject::parent(), inner);
    EXPECT_EQ(child_names(*copy), (std::vector<std::string>{"w", "Inner"}));
    // The copied Inner is empty, so the new copy was not copied into itself.
    EXPECT_TRUE(copy->find_layer("Inner")->WObject::children().empty());

    auto* fill = attr(outer, "Fill", 2.0);
    auto* hover = attr(fill, "Hover", 3.0);
    // The same case for attributes: Fill is cloned into its own Hover state, and the Hover inside
    // the copy has no states.
    WAttribute* state_copy = fill->clone_to(hover);
    EXPECT_EQ(state_copy->states(false).at("Hover")->as<double>(), 3.0);
    EXPECT_TRUE(state_copy->states(false).at("Hover")->states(false).empty());
}

// Finalizing a nested layer first lets a copied base pointer name an ancestor
// of the layer that receives it; merging such a base must not recurse into itself.
TEST(WLayerTest, FinalizingInAnyOrderTerminates)
{
    WLayer root;
    auto* l0 = layer(&root, "L0");
    auto* l3 = layer(l0, "L3", "L2");
    attr(l3, "x", 1.0);
    auto* l2 = layer(&root, "L2", "L0");
    root.resolve_bases();
    ASSERT_EQ(l3->base(), l2);
    ASSERT_EQ(l2->base(), l0);
    // L3 lies inside L0, and its chain of bases runs through L2 to L0. Finalizing it before its
    // parent makes the merge of L0 meet L3 while that is still in progress.
    l3->finalize();
    for (WLayer* top : root.children())
        top->finalize();
    std::vector<WLayer*> all;
    WObject::find_children_helper<WLayer>(&root, all, true);
    EXPECT_TRUE(l0->finalized() && l2->finalized() && l3->finalized());
    for (WLayer* l : all) {
        std::size_t steps = 0;
        // A chain without a repeat has fewer steps than there are layers, so reaching that number
        // means that the bases form a cycle.
        for (WLayer* b = l->base(); b; b = b->base())
            ASSERT_LT(++steps, all.size()) << l->path();
    }
}

// Copies made while a layer is still finalizing keep its base and its unfinished
// state; such a copy can end up below its own base. Merging that base must not
// pour the copy's ancestors into it.
TEST(WLayerTest, CopyBelowItsOwnBaseDoesNotMergeIt)
{
    WLayer root;
    auto* d = layer(&root, "D");
    auto* t = layer(d, "T", "B");
    auto* b = layer(&root, "B");
    auto* c = layer(b, "C", "D");
    attr(c, "x", 1.0);
    root.resolve_bases();
    ASSERT_EQ(c->base(), d);
    ASSERT_EQ(t->base(), b);
    // Finalizing C leads to its base D, to D's child T, and to T's base B, whose child C is still
    // in progress. Merging B into T therefore copies an unfinished C, with its base D, to D/T/C.
    c->finalize();
    WLayer* copy = t->find_layer("C");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->base(), d);
    ASSERT_FALSE(copy->finalized());
    const auto before = d->WObject::children().size();
    // The base D is now an ancestor of the copy. Merging it would put a T below D/T/C, which could
    // repeat without end, so the copy must finish without taking anything from it.
    copy->finalize();
    EXPECT_TRUE(copy->finalized());
    EXPECT_EQ(copy->find_layer("T"), nullptr);
    // D itself must not have gained children either.
    EXPECT_EQ(d->WObject::children().size(), before);
}
