/*
 * Exercises how a WAttribute stores a value, chooses another one under active states and reads
 * through links, on small object trees. Per-state values are child attributes whose names are keys
 * such as "A:B"; they can also come from the same-named attribute of a base layer, and reads under
 * states are cached. A link made to an attribute has its target at once, while one made by path
 * needs resolve_links() first. Tests count two signals apart, one for changed values and one for
 * changed links, and destroy objects in different orders to see that connections are given up.
 */
#include "language/wattribute.h"
#include "language/wlayer.h"
#include "tests/language/object_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Wendra;
using namespace object_tree;

namespace {

// Counts live on the heap: attributes destroyed after the counter still fire
// their link-change signals on the way out.
class Counter {
    struct Counts {
        int change = 0;
        int link_change = 0;
    };
    // Declared before the two references below because they are initialised from it, and members
    // are initialised in declaration order.
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();

public:
    int& change = counts_->change;
    int& link_change = counts_->link_change;

    // Each listener holds its own shared_ptr, so the counts live as long as the last watched
    // attribute. Watching several attributes with one Counter adds their signals together.
    void watch(WAttribute* a)
    {
        a->on_change([counts = counts_] { ++counts->change; });
        a->on_link_change([counts = counts_] { ++counts->link_change; });
    }
};

} // namespace

TEST(WValueTest, AlternativesAndEquality)
{
    // The indices are the order of the alternatives: empty, double, boolean, text. Other tests use
    // index 0 to recognise an empty value.
    EXPECT_EQ(WValue().index(), 0u);
    EXPECT_EQ(WValue(1.5).index(), 1u);
    EXPECT_EQ(WValue(true).index(), 2u);
    EXPECT_EQ(WValue(std::string("x")).index(), 3u);
    EXPECT_EQ(WValue("text").index(), 3u);  // a character string is text, never a boolean
    EXPECT_EQ(WValue(), WValue());
    // Values of different alternatives differ even where the language would convert one into the
    // other.
    EXPECT_NE(WValue(1.0), WValue(true));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself, so setting it twice counts as two changes in the cases further
    // down.
    EXPECT_NE(WValue(nan), WValue(nan));
}

TEST(WAttributeTest, CharacterStringIsStoredAsText)
{
    WAttribute a("Text");
    a.set_value("hello");
    ASSERT_NE(a.as_if<std::string>(), nullptr);
    EXPECT_EQ(a.as<std::string>(), "hello");
    EXPECT_EQ(a.as_if<bool>(), nullptr);
    // An int could convert to double or bool; it must end up as a double.
    a.set_value(5);  // whole numbers are doubles
    EXPECT_EQ(a.as<double>(), 5.0);
}

// Two values set in turn on a fresh attribute, with the number of change signals expected for both
// together.
struct SetCase {
    const char* name;
    WValue first;
    WValue second;
    int changes;
};

class SetValueTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetValueTest, ChangeFiresOnlyForADifferentValue)
{
    WAttribute a("x");
    Counter counter;
    counter.watch(&a);
    a.set_value(GetParam().first);
    a.set_value(GetParam().second);
    EXPECT_EQ(counter.change, GetParam().changes);
    EXPECT_EQ(counter.link_change, 0);
}

// The attribute starts empty, so a first non-empty value counts as one change. Thus 5.0 twice
// gives 1, NaN twice gives 2, 1.0 then true gives 2 because the type differs, and two empty values
// give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetValueTest,
    ::testing::Values(SetCase{"same_double", 5.0, 5.0, 1},
                      SetCase{"nan", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), 2},
                      SetCase{"same_text", std::string("a"), std::string("a"), 1},
                      SetCase{"other_text", std::string("a"), std::string("b"), 2},
                      SetCase{"same_bool", true, true, 1},
                      SetCase{"double_then_bool", 1.0, true, 2},
                      SetCase{"empty_twice", WValue(), WValue(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WAttributeTest, SetValueOnALinkedAttributeAlwaysFires)
{
    WLayer root;
    auto* target = attr(&root, "Target", 5.0);
    auto* source = attr(&root, "Source");
    ASSERT_TRUE(source->create_link(target));
    EXPECT_EQ(source->as<double>(), 5.0);
    Counter counter;
    counter.watch(source);
    // The value equals what the link already showed, but setting it also ends the link, so both
    // signals fire where a plain attribute would stay quiet.
    source->set_value(5.0);
    EXPECT_EQ(counter.change, 1);
    EXPECT_EQ(counter.link_change, 1);
    EXPECT_EQ(source->link(), nullptr);
    EXPECT_TRUE(target->dependents(false).empty());
    // The source now owns its value, so later changes of the former target no longer reach it.
    target->set_value(6.0);
    EXPECT_EQ(source->as<double>(), 5.0);
}

TEST(WAttributeTest, TypedReadsHaveNoConversion)
{
    WAttribute a("Flag");
    a.set_value(true);
    // A read of the wrong type gives null from as_if() and a default value from as(). A caller who
    // must tell 0.0 from "not a number" needs as_if().
    EXPECT_EQ(a.as_if<double>(), nullptr);
    EXPECT_EQ(a.as_if<std::string>(), nullptr);
    EXPECT_EQ(a.as<double>(), 0.0);
    EXPECT_EQ(a.as<std::string>(), "");
    EXPECT_TRUE(a.as<bool>());
    WAttribute empty("Empty");
    EXPECT_EQ(empty.as_if<bool>(), nullptr);
    EXPECT_FALSE(empty.as<bool>());
}

// The keys are created in the given order, each with its own name as value, so the text that is
// read tells which one applied.
struct StateCase {
    std::vector<std::string> keys;
    WStateNames active;
    const char* expected;  // key of the applying per-state attribute, or "own"
};

class StateChoiceTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateChoiceTest, MostNamesWinFirstKeyBreaksTies)
{
    WLayer root;
    auto* a = attr(&root, "Fill", std::string("own"));
    for (const auto& key : GetParam().keys)
        attr(a, key, key);
    const std::string expected = GetParam().expected;
    // state() returns null when no key applies. The value read below must follow the same choice.
    WAttribute* chosen = a->state(GetParam().active);
    EXPECT_EQ(chosen ? chosen->object_name() : std::string("own"), expected);
    EXPECT_EQ(a->as<std::string>(GetParam().active), expected);
}

// A key applies when all its names are active, in whatever order. With A, B and C active, "A:B:C"
// beats "B:C" by three names to two. Ties go to the key that sorts first, not to the one created
// first: "A:C" is added before "A:B", yet "A:B" wins. Repeated active names change nothing, and
// letter case counts.
INSTANTIATE_TEST_SUITE_P(Cases, StateChoiceTest,
                         ::testing::Values(StateCase{{"A", "A:B"}, {"B", "A"}, "A:B"},
                                           StateCase{{"A", "A:B"}, {"A"}, "A"},
                                           StateCase{{"A", "A:B"}, {"C"}, "own"},
                                           StateCase{{"A:B", "A:C"}, {"A", "B", "C"}, "A:B"},
                                           StateCase{{"A:C", "A:B"}, {"C", "B", "A"}, "A:B"},
                                           StateCase{{"A", "B"}, {"B", "A"}, "A"},
                                           StateCase{{"A"}, {"A", "A"}, "A"},
                                           StateCase{{"A"}, {}, "own"},
                                           StateCase{{"A"}, {"a"}, "own"},
                                           StateCase{{""}, {"A"}, "own"},  // a key without names never applies
                                           StateCase{{"A", "A:B:C", "B:C"}, {"C", "A", "B", "D"}, "A:B:C"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(WAttributeTest, StatesInheritThroughTheBaseChain)
{
    WLayer root;
    auto* grand = layer(&root, "Grand");
    auto* grand_fill = attr(grand, "Fill", std::string("g"));
    attr(grand_fill, "A", std::string("grand A"));
    attr(grand_fill, "B", std::string("grand B"));
    auto* base = layer(&root, "Base", "Grand");
    auto* base_fill = attr(base, "Fill", std::string("b"));
    attr(base_fill, "B", std::string("base B"));
    auto* top = layer(&root, "Top", "Base");
    auto* fill = attr(top, "Fill", std::string("t"));
    root.resolve_bases();  // no merge: inheritance comes from the base chain alone

    // With false only the attribute's own children are listed; with true those of the base layers
    // are included.
    EXPECT_TRUE(fill->states(false).empty());
    auto states = fill->states(true);
    ASSERT_EQ(states.size(), 2u);
    // Grand and Base both define B, and the nearer Base wins. A exists only on Grand and is
    // reached through Base.
    EXPECT_EQ(states.at("A")->as<std::string>(), "grand A");
    EXPECT_EQ(states.at("B")->as<std::string>(), "base B");
    EXPECT_TRUE(fill->has_states());
    EXPECT_EQ(fill->as<std::string>({"A"}), "grand A");
    EXPECT_EQ(fill->as<std::string>({"B"}), "base B");
    EXPECT_EQ(fill->as<std::string>({"C"}), "t");
    // A per-state attribute inherits nothing.
    EXPECT_TRUE(base_fill->states(false).at("B")->states(true).empty());
}

TEST(WAttributeTest, StateCacheFollowsChildrenChanges)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    auto* base_fill = attr(base, "Fill", std::string("base"));
    auto* top = layer(&root, "Top", "Base");
    auto* fill = attr(top, "Fill", std::string("own"));
    root.resolve_bases();
    // This read fills the cache with the answer that no state applies. The additions that follow
    // have to invalidate it, although the first is made on another layer's attribute.
    EXPECT_EQ(fill->as<std::string>({"A"}), "own");
    auto* inherited = attr(base_fill, "A", std::string("inherited A"));
    EXPECT_EQ(fill->as<std::string>({"A"}), "inherited A");
    attr(fill, "A", std::string("own A"));
    EXPECT_EQ(fill->as<std::string>({"A"}), "own A");
    // The inherited value is already hidden by the own one, so its removal must leave the result
    // as it is.
    base_fill->destroy_child(inherited);
    EXPECT_EQ(fill->as<std::string>({"A"}), "own A");
}

TEST(WAttributeTest, SourceStatesComeBeforeTheTargets)
{
    WLayer root;
    auto* target = attr(&root, "Target", std::string("target"));
    attr(target, "B", std::string("target B"));
    auto* source = attr(&root, "Source");
    attr(source, "A", std::string("source A"));
    ASSERT_TRUE(source->create_link(target));
    EXPECT_EQ(source->as<std::string>({"A"}), "source A");
    EXPECT_EQ(source->as<std::string>({"B"}), "target B");
    // Both keys match one name, and B exists only on the target, so the source's own states are
    // tried before the target's. Without active states the read goes through the link to the plain
    // value.
    EXPECT_EQ(source->as<std::string>({"A", "B"}), "source A");
    EXPECT_EQ(source->as<std::string>({}), "target");
}

TEST(WAttributeTest, PerStateLinkIsFollowedWithoutStates)
{
    WLayer root;
    auto* accent = attr(&root, "Accent", std::string("accent"));
    attr(accent, "A", std::string("accent A"));
    auto* fill = attr(&root, "Fill", std::string("fill"));
    // Made without a value, since the link below supplies it.
    auto* hover = wMake<WAttribute>(fill, "A");
    ASSERT_TRUE(hover->create_link(accent));
    // The state A is used up in choosing this child. The link is then read plainly, so the result
    // is "accent" and not "accent A".
    EXPECT_EQ(fill->as<std::string>({"A"}), "accent");
}

TEST(WAttributeTest, PathsOfLayerAndStateAttributes)
{
    WLayer root;
    auto* app = layer(&root, "App");
    auto* window = layer(app, "Demo Window");
    auto* top = attr(&root, "Top");
    auto* fill = attr(app, "Fill");
    auto* left = attr(window, "Margins.Left");
    auto* key = attr(left, "A:B");
    WAttribute loose("Loose");
    // The root layer adds nothing to a path. Layers are joined by slashes, and a state key follows
    // its attribute after a dot.
    EXPECT_EQ(top->path(), "Top");
    EXPECT_EQ(fill->path(), "App/Fill");
    EXPECT_EQ(attr(fill, "A:B")->path(), "App/Fill.A:B");
    // An attribute name may itself contain a dot, so the last dot before a key cannot be assumed
    // to be the first one in the path.
    EXPECT_EQ(key->path(), "App/Demo Window/Margins.Left.A:B");
    EXPECT_EQ(loose.path(), "Loose");
}

// The tree has two layers named Theme, one at the top holding Accent and one below App holding
// Local. This lets a lookup show which of them it found. The root owns every object, and the
// pointers are plain references into it.
class LinkTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = layer(&root, "Theme");
        accent = attr(theme, "Accent");
        app = layer(&root, "App");
        app_accent_layer = layer(app, "Theme");
        app_local = attr(app_accent_layer, "Local");
        top_size = attr(&root, "Size");
        app_size = attr(app, "Width");
        window = layer(app, "Window");
        inner = layer(window, "Inner");
        source = attr(inner, "Source");
        state = attr(source, "Hover");
    }
    WLayer root;
    WLayer *theme, *app, *app_accent_layer, *window, *inner;
    WAttribute *accent, *app_local, *top_size, *app_size, *source, *state;
};

// There are two kinds of lookup. A bare name is searched from the starting layer upwards, while a
// path with slashes is tried below the top-level layer that contains the attribute, here App, and
// then from the root. The decision falls on the first segment: once App/Theme is found, a missing
// Accent in it ends the search.
TEST_F(LinkTargetTest, LookupTable)
{
    struct Case {
        const char* path;
        WAttribute* from;
        WAttribute* expected;
    };
    const Case cases[] = {
        {"", source, nullptr},
        {"Source", source, source},             // a bare name may find the attribute itself
        {"Width", source, app_size},            // bare names walk up the layers
        {"Size", source, top_size},
        {"Nothing", source, nullptr},
        {"Theme/Local", source, app_local},     // namespace root first
        {"Theme/Accent", source, nullptr},      // App/Theme was found: no second try
        {"Window/Inner/Source", source, source},
        {"Width", state, app_size},             // a per-state attribute starts at its owner's layer
        {"App/Width", state, app_size},         // no App below App: found from the top
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_link_target(c.from, c.path), c.expected) << c.path;
    WAttribute loose("Loose");
    // Without a layer there is nowhere to search, so even its own name finds nothing.
    EXPECT_EQ(find_link_target(&loose, "Loose"), nullptr);
    // An attribute directly on the root has no namespace layer, so the path is taken from the top.
    EXPECT_EQ(find_link_target(top_size, "Theme/Accent"), accent);
}

TEST(WAttributeTest, FromTheTopTheThemeIsFoundWhenTheNamespaceHasNone)
{
    WLayer root;
    auto* theme = layer(&root, "Theme");
    auto* accent = attr(theme, "Accent");
    auto* app = layer(&root, "App");
    auto* fill = attr(layer(app, "Button"), "Fill");
    // A decoy: App has an Accent but no Theme layer, and the search must not settle for the last
    // segment alone.
    attr(app, "Accent");
    EXPECT_EQ(find_link_target(fill, "Theme/Accent"), accent);
    EXPECT_EQ(find_link_target(fill, "App/Button/Fill"), fill);  // not below App, so from the top
}

TEST(WAttributeTest, ResolveReportsUnresolvedAndCyclicLinks)
{
    // Created before the tree, so that it is in place when the messages come.
    LogCapture capture;
    WLayer root;
    auto* app = layer(&root, "App");
    // A bare name finds the attribute itself first, which makes this link a cycle of length one.
    auto* self = linked(app, "Fill", "Fill");
    auto* missing = linked(app, "Width", "Theme/Width");
    auto* ok = linked(app, "Height", "Size");
    // Added after the link that names it. A link by path need not find its target until the links
    // are resolved.
    attr(&root, "Size", 3.0);
    auto* state = wMake<WAttribute>(self, "Hover");
    state->create_link("Gone");
    root.resolve_links();

    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "engine: cyclic link `Fill` on attribute `App/Fill`.",
                                   "engine: unresolved link `Gone` on attribute `App/Fill.Hover`.",
                                   "engine: unresolved link `Theme/Width` on attribute `App/Width`.",
                               }));
    // A link that fails to resolve is kept with its path but without a target. The cyclic flag
    // tells a loop from a name that was not found.
    ASSERT_NE(self->link(), nullptr);
    EXPECT_TRUE(self->link()->cyclic);
    EXPECT_EQ(self->link()->target, nullptr);
    EXPECT_FALSE(missing->link()->cyclic);
    EXPECT_EQ(ok->as<double>(), 3.0);
    EXPECT_FALSE(ok->link()->cyclic);
}

TEST(WAttributeTest, ResolvingALinkByPathIntoACycleDropsTheTarget)
{
    LogCapture capture;
    WLayer root;
    auto* app = layer(&root, "App");
    auto* a = attr(app, "A", 1.0);
    auto* b = attr(app, "B", 2.0);
    ASSERT_TRUE(b->create_link(a));
    // A link by path cannot be checked for cycles yet, so it is accepted here and the loop B to A
    // to B shows up when resolving.
    a->create_link("B");
    root.resolve_links();
    EXPECT_TRUE(a->link()->cyclic);
    EXPECT_EQ(a->link()->target, nullptr);
    // Only the link being resolved loses its target; the one already in place stays.
    EXPECT_EQ(b->link()->target, a);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"engine: cyclic link `B` on attribute `App/A`."}));

    // Once the cycle is gone the next walk resolves it and clears the flag.
    b->set_value(7.0);
    root.resolve_links();
    EXPECT_FALSE(a->link()->cyclic);
    EXPECT_EQ(a->link()->target, b);
    EXPECT_EQ(a->as<double>(), 7.0);
}

TEST(WAttributeTest, ResolveFiresOnlyTheOwnChangeSignal)
{
    WLayer root;
    auto* target = attr(&root, "Target", 1.0);
    auto* middle = linked(&root, "Middle", "Target");
    auto* end = attr(&root, "End");
    ASSERT_TRUE(end->create_link(middle));
    Counter middle_count, end_count;
    middle_count.watch(middle);
    end_count.watch(end);
    // Resolves this one attribute, not the tree. Listeners further down the chain are not told,
    // although a read through them now gives the new value, so code that resolves links must not
    // count on dependents hearing of it.
    middle->resolve_links();
    EXPECT_EQ(middle_count.change, 1);
    EXPECT_EQ(middle_count.link_change, 0);
    EXPECT_EQ(end_count.change, 0);
    EXPECT_EQ(end->as<double>(), 1.0);
    (void)target;
}

TEST(WAttributeTest, CreateLinkRefusesCycles)
{
    WLayer root;
    auto* a = attr(&root, "A", 1.0);
    auto* b = attr(&root, "B", 2.0);
    auto* c = attr(&root, "C", 3.0);
    EXPECT_FALSE(a->create_link(nullptr));
    EXPECT_FALSE(a->create_link(a));
    EXPECT_TRUE(a->create_link(b));
    // A direct link is refused if its target already leads back to the source. After A to B to C,
    // neither B to A nor C to A is possible.
    EXPECT_FALSE(b->create_link(a));
    EXPECT_TRUE(b->create_link(c));
    EXPECT_FALSE(c->create_link(a));
    // A refused link leaves the attribute as it was, with no link and its own value.
    EXPECT_EQ(c->link(), nullptr);
    EXPECT_EQ(c->as<double>(), 3.0);
    EXPECT_FALSE(a->create_link(std::string()));
    // The refused empty path has not broken the earlier link to B either.
    EXPECT_EQ(a->link()->target, b);
    // The question is asked from the source: C lies on the chain that starts at A, but not the
    // other way round.
    EXPECT_TRUE(a->in_link_chain(c));
    EXPECT_FALSE(c->in_link_chain(a));
}

TEST(WAttributeTest, CreateLinkSignalsAndPath)
{
    WLayer root;
    auto* app = layer(&root, "App");
    auto* target = attr(app, "Target", 4.0);
    auto* source = attr(&root, "Source", 1.0);
    auto* watcher = attr(&root, "Watcher");
    // Linked first, so that the watcher is downstream when the source gets its own link.
    ASSERT_TRUE(watcher->create_link(source));
    Counter t, s, w;
    t.watch(target);
    s.watch(source);
    w.watch(watcher);
    ASSERT_TRUE(source->create_link(target));
    // A direct link also records a path, taken from the target's place in the tree.
    EXPECT_EQ(source->link()->path, "App/Target");
    EXPECT_EQ(source->link()->target, target);
    EXPECT_EQ(target->dependents(false), (std::vector<WAttribute*>{source}));
    EXPECT_EQ(t.link_change, 1);
    EXPECT_EQ(s.link_change, 1);  // it had no link before: only the new chain's signal
    EXPECT_EQ(w.link_change, 1);
    // The target's value is untouched, so it gets the link signal alone. The source and its
    // watcher now read 4.0 instead of 1.0 and get both.
    EXPECT_EQ(t.change, 0);
    EXPECT_EQ(s.change, 1);
    EXPECT_EQ(w.change, 1);
    EXPECT_EQ(watcher->as<double>(), 4.0);
}

TEST(WAttributeTest, CreateLinkByPathStartsUnresolvedAndEmpty)
{
    WAttribute plain("Plain");
    plain.set_value(3.0);
    ASSERT_TRUE(plain.create_link("Somewhere"));
    // An attribute without a link gives up its own 3.0 and reads as empty until the link is
    // resolved. Replacing a resolved link, as below, behaves differently.
    EXPECT_EQ(plain.value().index(), 0u);

    WLayer root;
    auto* target = attr(&root, "Target", 4.0);
    auto* a = attr(&root, "A", 1.0);
    ASSERT_TRUE(a->create_link(target));
    Counter counter;
    counter.watch(a);
    ASSERT_TRUE(a->create_link("Elsewhere"));
    EXPECT_EQ(a->link()->target, nullptr);
    EXPECT_EQ(a->link()->path, "Elsewhere");
    // The old resolved link leaves its value behind; the new one shows it until resolved.
    EXPECT_EQ(a->as<double>(), 4.0);
    EXPECT_TRUE(target->dependents(false).empty());
    // Breaking the old link and making the new one together fire a single value change.
    EXPECT_EQ(counter.change, 1);
    EXPECT_EQ(counter.link_change, 2);  // the broken old link, then the new one
}

TEST(WAttributeTest, BreakLinkKeepsTheValueAtTheEndOfTheChain)
{
    WLayer root;
    auto* end = attr(&root, "End", std::string("end"));
    auto* middle = attr(&root, "Middle");
    auto* a = attr(&root, "A");
    ASSERT_TRUE(middle->create_link(end));
    ASSERT_TRUE(a->create_link(middle));
    Counter quiet;
    quiet.watch(a);
    // The argument decides only about the value signal; the link signal fires in both cases. The
    // value is fetched through the middle attribute from the end of the chain and stored as the
    // attribute's own.
    a->break_link(false);
    EXPECT_EQ(a->link(), nullptr);
    EXPECT_EQ(a->as<std::string>(), "end");
    EXPECT_EQ(quiet.link_change, 1);
    EXPECT_EQ(quiet.change, 0);
    EXPECT_TRUE(middle->dependents(false).empty());

    auto* b = attr(&root, "B");
    ASSERT_TRUE(b->create_link(middle));
    Counter loud;
    loud.watch(b);
    b->break_link(true);
    EXPECT_EQ(loud.change, 1);
    b->break_link(true);  // no link: nothing
    EXPECT_EQ(loud.change, 1);
    EXPECT_EQ(loud.link_change, 1);
}

TEST(WAttributeTest, ChangesPropagateDepthFirst)
{
    WLayer root;
    auto* source = attr(&root, "Source", 1.0);
    auto* a = attr(&root, "A");
    auto* b = attr(&root, "B");
    auto* a2 = attr(&root, "A2");
    ASSERT_TRUE(a->create_link(source));
    ASSERT_TRUE(b->create_link(source));
    ASSERT_TRUE(a2->create_link(a));
    std::vector<std::string> order;
    for (auto* x : {source, a, b, a2})
        x->on_change([&order, x] { order.push_back(x->object_name()); });
    source->set_value(2.0);
    // Each dependent passes the change on before the next one hears of it, so A2 comes before B.
    // dependents(true) in contrast goes level by level and puts B before A2.
    EXPECT_EQ(order, (std::vector<std::string>{"Source", "A", "A2", "B"}));
    EXPECT_EQ(source->dependents(true), (std::vector<WAttribute*>{a, b, a2}));
    EXPECT_EQ(a2->as<double>(), 2.0);
}

TEST(WAttributeTest, DependentUnlinkedDuringPropagationIsSkipped)
{
    WLayer root;
    auto* source = attr(&root, "Source", 1.0);
    auto* a = attr(&root, "A");
    auto* b = attr(&root, "B");
    ASSERT_TRUE(a->create_link(source));
    ASSERT_TRUE(b->create_link(source));
    int b_changes = 0;
    // A hears of the change before B and cuts B's link while the propagation is still under way.
    a->on_change([&] { b->break_link(false); });
    b->on_change([&] { ++b_changes; });
    source->set_value(2.0);
    EXPECT_EQ(b_changes, 0);
    // The source stores the new value before it notifies anyone, so the value B keeps when its
    // link breaks is already 2.0.
    EXPECT_EQ(b->as<double>(), 2.0);
}

TEST(WAttributeTest, UpdateLinkDependenciesReachesTheWholeChain)
{
    WLayer root;
    auto* source = attr(&root, "Source", 1.0);
    auto* a = attr(&root, "A");
    auto* a2 = attr(&root, "A2");
    ASSERT_TRUE(a->create_link(source));
    ASSERT_TRUE(a2->create_link(a));
    Counter s, c1, c2;
    s.watch(source);
    c1.watch(a);
    c2.watch(a2);
    // The signal reaches the attribute itself and all that depend on it, directly or through
    // others, without any value change.
    source->update_link_dependencies();
    EXPECT_EQ(s.link_change, 1);
    EXPECT_EQ(c1.link_change, 1);
    EXPECT_EQ(c2.link_change, 1);
    EXPECT_EQ(c2.change, 0);
}

TEST(WAttributeTest, DisconnectedListenersStayQuiet)
{
    WAttribute a("x");
    int calls = 0;
    auto change = a.on_change([&] { ++calls; });
    auto link_change = a.on_link_change([&] { ++calls; });
    a.disconnect_change(change);
    a.disconnect_link_change(link_change);
    // No listener has this id, and disconnecting it must be harmless.
    a.disconnect_change(WConnectionID(42));
    // Setting a value would fire the change signal and the new link below the link signal, so both
    // disconnections are tested.
    a.set_value(1.0);
    a.create_link("y");
    EXPECT_EQ(calls, 0);
}

TEST(WAttributeTest, DestroyedTargetLeavesDependentsPlain)
{
    WLayer root;
    auto* end = attr(&root, "End", 9.0);
    auto* middle = attr(&root, "Middle");
    auto* a = attr(&root, "A");
    auto* b = attr(&root, "B");
    ASSERT_TRUE(middle->create_link(end));
    ASSERT_TRUE(a->create_link(middle));
    ASSERT_TRUE(b->create_link(middle));
    Counter counter;
    counter.watch(a);
    // Before the middle goes, its dependents take over the value at the end of the chain. They
    // lose their link but keep reading 9.0, so they get a link signal and no value change.
    root.destroy_child(middle);
    for (auto* x : {a, b}) {
        EXPECT_EQ(x->link(), nullptr);
        EXPECT_EQ(x->as<double>(), 9.0);
    }
    EXPECT_EQ(counter.link_change, 1);
    EXPECT_EQ(counter.change, 0);
    EXPECT_TRUE(end->dependents(false).empty());
}

TEST(WAttributeTest, DestroyedSourceLeavesTheTarget)
{
    WLayer root;
    auto* target = attr(&root, "Target", 1.0);
    auto* source = attr(&root, "Source");
    ASSERT_TRUE(source->create_link(target));
    root.destroy_child(source);
    EXPECT_TRUE(target->dependents(false).empty());
    // Nothing is checked after this: the call would reach the destroyed source if it were still
    // registered as a dependent.
    target->set_value(2.0);
}

TEST(WAttributeTest, CloneCopiesValueStatesAndLinkPath)
{
    WLayer root;
    auto* target = attr(&root, "Target", 4.0);
    auto* original = attr(&root, "Fill", 1.0);
    attr(original, "A", 2.0);
    auto* linked_state = wMake<WAttribute>(original, "B");
    linked_state->create_link("Target");
    auto* copies = layer(&root, "Copies");
    WAttribute* copy = original->clone_to(copies);
    EXPECT_EQ(copy->object_name(), "Fill");
    EXPECT_EQ(copy->WObject::parent(), copies);
    EXPECT_EQ(copy->as<double>(), 1.0);
    // States are copied as separate children of the copy, and a linked state carries over its
    // path.
    auto states = copy->states(false);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.at("A")->as<double>(), 2.0);
    EXPECT_EQ(states.at("B")->link()->path, "Target");

    auto* linked_attr = attr(&root, "Linked");
    ASSERT_TRUE(linked_attr->create_link(target));
    WAttribute* linked_copy = linked_attr->clone_to(copies);
    ASSERT_NE(linked_copy->link(), nullptr);
    EXPECT_EQ(linked_copy->link()->path, "Target");
    // The copy keeps the path and not the target, since the same path may lead elsewhere from its
    // new place. It reads as empty until its links are resolved, although the original already
    // shows 4.0.
    EXPECT_EQ(linked_copy->link()->target, nullptr);
    EXPECT_EQ(linked_copy->value().index(), 0u);
}

// The state cache watches base layers and their attributes; destroying them
// through the public API must not leave it pointing at freed objects.
TEST(WAttributeTest, StateCacheSurvivesDestroyedWatchedObjects)
{
    WLayer root;
    auto* grand = layer(&root, "Grand");
    auto* grand_fill = attr(grand, "Fill", std::string("grand"));
    attr(grand_fill, "A", std::string("grand A"));
    auto* base = layer(&root, "Base", "Grand");
    auto* base_fill = attr(base, "Fill", std::string("base"));
    attr(base_fill, "B", std::string("base B"));
    auto* top = layer(&root, "Top", "Base");
    auto* fill = attr(top, "Fill", std::string("top"));
    root.resolve_bases();
    // This read builds the cache and makes it watch both base layers and their Fill attributes,
    // which are then destroyed one after another.
    ASSERT_EQ(fill->as<std::string>({"A"}), "grand A");

    base->destroy_child(base_fill);
    EXPECT_EQ(fill->as<std::string>({"A"}), "top");  // the chain stops at Base now
    EXPECT_EQ(fill->as<std::string>({"B"}), "top");

    // Base has a Fill again, so the chain to Grand is whole. The new attribute was unknown to the
    // cache, which must notice it through the layer.
    attr(base, "Fill", std::string("new base"));
    EXPECT_EQ(fill->as<std::string>({"A"}), "grand A");
    root.destroy_child(grand);
    // Destroying a layer clears the base pointer of the layers that derive from it.
    EXPECT_EQ(base->base(), nullptr);
    EXPECT_EQ(fill->as<std::string>({"A"}), "top");
    root.destroy_child(base);
    EXPECT_EQ(top->base(), nullptr);
    EXPECT_EQ(fill->as<std::string>({"A"}), "top");
    EXPECT_FALSE(fill->has_states());
}

TEST(WAttributeTest, WatcherDestroyedBeforeTheWatched)
{
    WLayer root;
    auto* base = layer(&root, "Base");
    auto* base_fill = attr(base, "Fill", 1.0);
    attr(base_fill, "A", 2.0);
    auto* top = layer(&root, "Top", "Base");
    auto* fill = attr(top, "Fill");
    root.resolve_bases();
    // Needed to make the cache connect to the base attribute; without a read under states there
    // would be nothing to disconnect.
    ASSERT_EQ(fill->as<double>({"A"}), 2.0);
    top->destroy_child(fill);
    root.destroy_child(top);
    base->destroy_child(base_fill);  // would call into the freed watcher if it were still connected
    EXPECT_EQ(base->find_attribute("Fill"), nullptr);
}

// Reads under states are served from a cache; edits it cannot see in the
// children lists must still reach them.
TEST(WAttributeStateCache, FollowsRenamedStatesAndBasesResolvedAfterARead)
{
    WLayer root;
    WLayer* base = layer(&root, "Base");
    attr(attr(base, "Fill", 1.0), "Hover", 2.0);
    WLayer* card = layer(&root, "Card", "Base");
    WAttribute* fill = attr(card, "Fill", 3.0);
    WAttribute* pressed = attr(fill, "Pressed", 4.0);
    // Reads under a single state and returns text, so a double of 3.0 compares as "3".
    const auto read = [&](const char* state) { return value_text(fill->value({state})); };

    // The cache is filled while Card has no resolved base. resolve_bases() adds no child to any
    // list, yet the next read must see Hover.
    EXPECT_EQ(read("Hover"), "3");  // no base yet
    root.resolve_bases();
    EXPECT_EQ(read("Hover"), "2");

    EXPECT_EQ(read("Pressed"), "4");
    // Renaming a child changes the key it answers to: the old state falls back to the attribute's
    // own value and the new one applies.
    pressed->set_object_name("Down");
    EXPECT_EQ(read("Pressed"), "3");
    EXPECT_EQ(read("Down"), "4");

    // States are inherited from the base attribute of the same name, so renaming the owner cuts it
    // off from Base's Fill.
    fill->set_object_name("Stroke");  // Base has no Stroke to inherit states from
    EXPECT_EQ(read("Hover"), "3");
}
