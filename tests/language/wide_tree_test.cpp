// Wide layers, many dependents and many objects: the shapes that the lookup
// tables, the dependents list and the object pools are built for.

#include "language/wattribute.h"
#include "language/wconnections.h"
#include "language/wlayer.h"
#include "tests/language/object_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Wendra;
using namespace object_tree;

namespace {

// The answers of the lookups, worked out by scanning the children.
WLayer* first_layer_named(const WLayer& layer, const std::string& name)
{
    // The child list holds layers and attributes together in order, and the cast picks out the
    // layers. The first match wins.
    for (const auto& child : layer.WObject::children()) {
        auto* found = dynamic_cast<WLayer*>(child.get());
        if (found && found->object_name() == name)
            return found;
    }
    return nullptr;
}

// Attributes follow the opposite rule to layers: the last one of a name wins, so the scan must run
// to the end.
WAttribute* last_attribute_named(const WLayer& layer, const std::string& name)
{
    WAttribute* last = nullptr;
    for (const auto& child : layer.WObject::children()) {
        auto* found = dynamic_cast<WAttribute*>(child.get());
        if (found && found->object_name() == name)
            last = found;
    }
    return last;
}

void expect_lookups_match_a_scan(const WLayer& layer, const std::string& step)
{
    // The range n0 to n59 is wider than the names in use, so names with no match are compared too,
    // as are those that the renames below introduce.
    for (int n = 0; n < 60; ++n) {
        const std::string name = "n" + std::to_string(n);
        EXPECT_EQ(layer.find_layer(name), first_layer_named(layer, name)) << step << ": " << name;
        EXPECT_EQ(layer.find_child_layer(name), first_layer_named(layer, name)) << step << ": " << name;
        EXPECT_EQ(layer.find_attribute(name), last_attribute_named(layer, name)) << step << ": " << name;
    }
}

} // namespace

TEST(WideLayerTest, LookupsMatchAScanThroughEveryKindOfChange)
{
    WLayer root;
    // Repeated names of both kinds, enough children for the lookup table.
    for (int i = 0; i < 120; ++i) {
        // With 120 children over 50 names, n0 to n19 occur three times and the rest twice. Since
        // 50 is not a multiple of 3, a repeated name changes kind: n0 is a layer at i = 0 and an
        // attribute at 50 and 100.
        const std::string name = "n" + std::to_string(i % 50);
        if (i % 3 == 0)
            layer(&root, name);
        else
            attr(&root, name, static_cast<double>(i));
        // Looking up between additions makes sure that answers found earlier do not hide children
        // added later.
        if (i % 7 == 0)
            expect_lookups_match_a_scan(root, "adding " + std::to_string(i));
    }
    expect_lookups_match_a_scan(root, "added");

    // The only layer n0 goes, so that lookup must now give null. For n1 the attribute from i = 101
    // goes, and the answer must fall back to the one from i = 1.
    root.destroy_child(root.find_layer("n0"));
    root.destroy_child(root.find_attribute("n1"));
    expect_lookups_match_a_scan(root, "destroyed");

    // Reversing the children swaps first and last, so a name that occurs twice within a kind gets
    // a different answer.
    std::vector<WObject*> reversed;
    for (auto it = root.WObject::children().rbegin(); it != root.WObject::children().rend(); ++it)
        reversed.push_back(it->get());
    root.reorder_children(reversed);
    expect_lookups_match_a_scan(root, "reversed");

    // Renaming changes two answers each time, for the old name and for the new one. Another
    // attribute n4 remains, so that lookup must move to it.
    root.find_layer("n3")->set_object_name("n55");
    root.find_attribute("n4")->set_object_name("n56");
    expect_lookups_match_a_scan(root, "renamed");

    // A rename and appends between two lookups.
    root.find_layer("n6")->set_object_name("n58");
    // One attribute and one layer share the name n57, and the lookup for one kind must not return
    // the other.
    attr(&root, "n57", 1.0);
    layer(&root, "n57");
    expect_lookups_match_a_scan(root, "renamed and added");
}

TEST(WideLayerTest, PathsGoOnlyThroughTheFirstLayerOfAName)
{
    WLayer root;
    // The fillers make the root wide before the two layers of the same name are added.
    for (int i = 0; i < 40; ++i)
        layer(&root, "filler" + std::to_string(i));
    WLayer* first = layer(&root, "A");
    WLayer* second = layer(&root, "A");
    WLayer* inner = layer(second, "B");
    EXPECT_EQ(root.find_layer("A"), first);
    // Only the second A has a B. The search takes the first A and does not go back to try the
    // other.
    EXPECT_EQ(root.find_layer("A/B"), nullptr);
    // A trailing slash is ignored, but a path with no name in it finds nothing.
    EXPECT_EQ(second->find_layer("B/"), inner);
    EXPECT_EQ(root.find_layer("/"), nullptr);
    EXPECT_EQ(root.find_layer(""), nullptr);
}

TEST(WideLayerTest, LinksAcrossAWideTopLevelResolve)
{
    WLayer root;
    WLayer* theme = layer(&root, "Theme");
    attr(theme, "Text", std::string("#ff202020"));
    std::vector<WAttribute*> colors;
    for (int i = 0; i < 300; ++i)
        colors.push_back(linked(layer(&root, "Widget" + std::to_string(i)), "Color", "Theme/Text"));
    root.resolve_links();
    for (WAttribute* color : colors) {
        ASSERT_NE(color->link(), nullptr);
        EXPECT_EQ(color->link()->target, theme->find_attribute("Text"));
    }
    // The links were resolved from first widget to last, and the dependents are expected in that
    // same order.
    EXPECT_EQ(theme->find_attribute("Text")->dependents(false), colors);
}

TEST(ManyDependentsTest, RemovalKeepsTheOrderOfTheOthers)
{
    WLayer root;
    WAttribute* target = attr(&root, "Target", 1.0);
    std::vector<WAttribute*> sources;
    for (int i = 0; i < 200; ++i) {
        sources.push_back(attr(&root, "S" + std::to_string(i)));
        ASSERT_TRUE(sources.back()->create_link(target));
    }
    // Unlink in an order that leaves holes everywhere, then relink a few.
    std::vector<WAttribute*> expected;
    for (int i = 0; i < 200; ++i) {
        if (i % 3 == 0)
            sources[static_cast<std::size_t>(i)]->break_link(false);
        else
            expected.push_back(sources[static_cast<std::size_t>(i)]);
    }
    // Multiples of 30 are also multiples of 3, so these seven sources were unlinked above. Linking
    // again puts them at the end of the list, not back in their old places.
    for (int i = 0; i < 200; i += 30) {
        ASSERT_TRUE(sources[static_cast<std::size_t>(i)]->create_link(target));
        expected.push_back(sources[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(target->dependents(false), expected);
    // Unlinking most of the rest, one at a time, checking the order each time.
    for (int i = 1; i < 200; i += 3) {
        sources[static_cast<std::size_t>(i)]->break_link(false);
        std::erase(expected, sources[static_cast<std::size_t>(i)]);
        ASSERT_EQ(target->dependents(false), expected) << i;
    }

    std::vector<WAttribute*> notified;
    // Unlinked sources get a callback as well, so a notification sent to one of them would show up
    // as an extra entry. The order must match the dependents list.
    for (WAttribute* source : sources)
        source->on_change([&notified, source] { notified.push_back(source); });
    target->set_value(2.0);
    EXPECT_EQ(notified, expected);

    root.destroy_child(target);
    // Destroying the target clears the links that were left. The sources were made without a value
    // of their own, yet each must still hold a double afterwards.
    for (WAttribute* source : sources) {
        EXPECT_EQ(source->link(), nullptr);
        EXPECT_TRUE(source->as_if<double>() != nullptr);
    }
}

TEST(ManyDependentsTest, DependentsDestroyedInAnyOrderLeaveTheTargetClean)
{
    WLayer root;
    WAttribute* target = attr(&root, "Target", 1.0);
    std::vector<WAttribute*> sources;
    for (int i = 0; i < 100; ++i) {
        sources.push_back(attr(&root, "S" + std::to_string(i)));
        ASSERT_TRUE(sources.back()->create_link(target));
    }
    // Odd sources go from the back and even ones later from the front, so removal is tried in both
    // directions.
    for (int i = 99; i >= 0; i -= 2)
        root.destroy_child(sources[static_cast<std::size_t>(i)]);
    std::vector<WAttribute*> expected;
    for (int i = 0; i < 100; i += 2)
        expected.push_back(sources[static_cast<std::size_t>(i)]);
    EXPECT_EQ(target->dependents(false), expected);
    for (int i = 0; i < 100; i += 2)
        root.destroy_child(sources[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(target->dependents(false).empty());
    // A stale entry in the dependents list would lead this change to a destroyed attribute.
    target->set_value(3.0);
    EXPECT_EQ(target->as<double>(), 3.0);
}

TEST(WConnectorTest, CopiesAreIndependent)
{
    WConnector<> signal;
    int original = 0;
    int added = 0;
    signal.connect([&original] { ++original; });
    WConnector<> copy = signal;
    // The copy brings along connection 0, so its next ID is 1.
    EXPECT_EQ(copy.connect([&added] { ++added; }), WConnectionID(1));
    signal.execute();
    EXPECT_EQ(original, 1);
    EXPECT_EQ(added, 0);
    copy.execute();
    // The copied callback still refers to the same counter, so running the copy raises original to
    // 2, while the callback added to the copy runs once.
    EXPECT_EQ(original, 2);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(signal.size(), 1u);
    EXPECT_EQ(copy.size(), 2u);
    WConnector<> empty;
    EXPECT_TRUE(empty.connections().empty());
    // Assigning an empty connector also resets the numbering, and the next ID is 0 again.
    copy = empty;
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.connect([] {}), WConnectionID(0));
}

namespace {

// Larger than the blocks the library keeps for its objects.
struct BigLayer : WLayer {
    explicit BigLayer(std::string name) : WLayer(std::move(name)) {}
    // Makes the object more than 2048 bytes in size.
    char padding[2048] = {};
};

} // namespace

TEST(ObjectMemoryTest, LargeSubclassesAndOtherThreadsAreFine)
{
    auto root = std::make_unique<WLayer>();
    auto* big = wMake<BigLayer>(root.get(), "Big");
    attr(big, "A", 1.0);
    EXPECT_EQ(root->find_layer("Big"), big);
    // Destroys the large object through its parent, together with the attribute inside it.
    root->destroy_child(big);

    // A tree made on one thread and torn down on another.
    std::unique_ptr<WLayer> made;
    // The thread is joined at once, so its writes to made are complete before the main thread
    // reads them.
    std::thread([&made] {
        made = std::make_unique<WLayer>();
        for (int i = 0; i < 1000; ++i)
            attr(layer(made.get(), "L" + std::to_string(i)), "A", static_cast<double>(i));
    }).join();
    EXPECT_EQ(made->find_layer("L999")->find_attribute("A")->as<double>(), 999.0);
    // The objects were allocated on a thread that has ended and are released here. The layers made
    // next may reuse that memory, so a value from among them is checked too.
    made.reset();
    for (int i = 0; i < 1000; ++i)
        attr(layer(root.get(), "M" + std::to_string(i)), "A", static_cast<double>(i));
    EXPECT_EQ(root->find_layer("M500")->find_attribute("A")->as<double>(), 500.0);
}
