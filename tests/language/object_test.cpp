/*
 * Checks the object tree and the signal and logging code around it. The tree tests cover how a
 * parent owns, orders and destroys its children and how its version counter follows changes to the
 * child list. The connector tests cover identifiers and what happens when listeners change the
 * list during a run. The logger tests install and remove a process-wide function, so each one
 * starts by setting the function it needs.
 */
#include "language/wattribute.h"
#include "language/wconnections.h"
#include "language/wlayer.h"
#include "language/wlogger.h"
#include "language/wobject.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Wendra;

namespace {

// Gives the direct children only, in list order, so order and membership are checked in one
// comparison.
std::vector<std::string> names_of(const WObject& parent)
{
    std::vector<std::string> out;
    for (const auto& child : parent.children())
        out.push_back(child->object_name());
    return out;
}

// The parent takes ownership, so the returned pointer is valid only until the child or the parent
// is destroyed.
WObject* add_named(WObject& parent, const std::string& name)
{
    auto child = std::make_unique<WObject>();
    child->set_object_name(name);
    return parent.add_child(std::move(child));
}

} // namespace

// The counter starts at 0 and rises by one per added child, so two additions give 2.
TEST(WObjectTest, AddChildAppendsAndBumpsVersion)
{
    WObject parent;
    EXPECT_EQ(parent.children_version(), 0u);
    EXPECT_EQ(parent.parent(), nullptr);
    add_named(parent, "a");
    WObject* b = add_named(parent, "b");
    EXPECT_EQ(parent.children().back().get(), b);
    EXPECT_EQ(b->parent(), &parent);
    EXPECT_EQ(parent.children_version(), 2u);
}

// The version follows the child list and not what the children contain, so code that caches by
// name cannot rely on it to notice a rename.
TEST(WObjectTest, SetObjectNameLeavesVersionAlone)
{
    WObject parent;
    WObject* child = add_named(parent, "a");
    const auto version = parent.children_version();
    child->set_object_name("b");
    parent.set_object_name("p");
    EXPECT_EQ(child->object_name(), "b");
    EXPECT_EQ(parent.children_version(), version);
}

// A child of another parent and a null pointer are both ignored, and neither changes the version.
// Only a real removal raises it, by one.
TEST(WObjectTest, DestroyChildRemovesOnlyItsOwnChildren)
{
    WObject parent, other;
    WObject* a = add_named(parent, "a");
    add_named(parent, "b");
    WObject* c = add_named(parent, "c");
    WObject* foreign = add_named(other, "x");

    const auto version = parent.children_version();
    parent.destroy_child(foreign);
    parent.destroy_child(nullptr);
    EXPECT_EQ(parent.children_version(), version);
    EXPECT_EQ(names_of(parent), (std::vector<std::string>{"a", "b", "c"}));

    parent.destroy_child(a);
    EXPECT_EQ(names_of(parent), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(parent.children_version(), version + 1);
    // The remaining children close the gap but stay the same objects: c moves from index 2 to
    // index 1 and pointers to it remain valid.
    EXPECT_EQ(parent.children()[1].get(), c);
}

// Destroying a child takes its descendants with it. Both listeners run, the child's before its own
// child's.
TEST(WObjectTest, DestroyChildDestroysSubtree)
{
    WObject parent;
    WObject* child = add_named(parent, "a");
    add_named(*child, "deep");
    std::vector<std::string> seen;
    child->on_destroyed([&] { seen.push_back("a"); });
    child->children()[0]->on_destroyed([&] { seen.push_back("deep"); });
    parent.destroy_child(child);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "deep"}));
}

struct ReorderCase {
    // Names in the order passed to the call; "?" stands for a null pointer.
    std::vector<std::string> listed;
    std::vector<std::string> expected;
};

class WObjectReorderTest : public ::testing::TestWithParam<ReorderCase> {};

// Listed children are dealt out, in the given order, over the slots they already occupy together,
// and the others do not move. For {"D", "B"} the slots are 1 and 3, so D goes to 1 and B to 3,
// giving A, D, C, B.
TEST_P(WObjectReorderTest, ListedChildrenFillTheirOwnSlots)
{
    WObject parent;
    std::map<std::string, WObject*> by_name;
    for (const char* name : {"A", "B", "C", "D"})
        by_name[name] = add_named(parent, name);
    std::vector<WObject*> order;
    for (const auto& name : GetParam().listed)
        order.push_back(name == "?" ? nullptr : by_name.at(name));
    const auto version = parent.children_version();
    parent.reorder_children(order);
    EXPECT_EQ(names_of(parent), GetParam().expected);
    // The version rises by one on every call here, even for an empty list or an order that changes
    // nothing.
    EXPECT_EQ(parent.children_version(), version + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WObjectReorderTest,
                         ::testing::Values(ReorderCase{{"D", "B"}, {"A", "D", "C", "B"}},
                                           ReorderCase{{}, {"A", "B", "C", "D"}},
                                           ReorderCase{{"D", "C", "B", "A"}, {"D", "C", "B", "A"}},
                                           ReorderCase{{"C"}, {"A", "B", "C", "D"}},
                                           // Not-children and repeats are ignored.
                                           ReorderCase{{"D", "?", "D", "A"}, {"D", "B", "C", "A"}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The parent's signal comes before its children are destroyed, which is why its listener still
// counts three and records "p3". The children then follow in list order.
TEST(WObjectTest, DestructionFiresParentFirstThenChildrenInOrder)
{
    std::vector<std::string> seen;
    {
        auto parent = std::make_unique<WObject>();
        parent->set_object_name("p");
        for (const char* name : {"a", "b", "c"}) {
            WObject* child = add_named(*parent, name);
            // The pointer is captured by value because the loop variable is gone by the time the
            // listener runs. Reading the name there also shows that the child is still usable
            // during its own signal.
            child->on_destroyed([&seen, child] { seen.push_back(child->object_name()); });
        }
        // The listener uses a plain pointer so that it does not read the unique_ptr while that is
        // being destroyed.
        WObject* raw = parent.get();
        parent->on_destroyed([&seen, raw] {
            // Name and children still exist while the signal runs.
            seen.push_back(raw->object_name() + std::to_string(raw->children().size()));
        });
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"p3", "a", "b", "c"}));
}

// The first listener is removed and would have added 1; the second adds 10. Disconnecting an
// identifier that was not handed out does nothing, so the total is 10.
TEST(WObjectTest, DisconnectDestroyedStopsTheListener)
{
    int fired = 0;
    {
        WObject object;
        auto id = object.on_destroyed([&] { ++fired; });
        object.on_destroyed([&] { fired += 10; });
        object.disconnect_destroyed(id);
        object.disconnect_destroyed(WConnectionID(99));
    }
    EXPECT_EQ(fired, 10);
}

// Each object comes before its own descendants, and children are taken in list order. State
// attributes such as Hover are attributes too, so the recursive search returns them, with a dot in
// their path where layers use a slash.
TEST(WObjectTest, FindChildrenHelperIsDepthFirst)
{
    WLayer root;
    auto* app = wMake<WLayer>(&root, "App");
    auto* fill = wMake<WAttribute>(app, "Fill");
    wMake<WAttribute>(fill, "Hover");
    auto* inner = wMake<WLayer>(app, "Inner");
    wMake<WAttribute>(inner, "Width");
    wMake<WAttribute>(&root, "Top");

    std::vector<WAttribute*> found;
    WObject::find_children_helper<WAttribute>(&root, found, true);
    std::vector<std::string> paths;
    for (auto* a : found)
        paths.push_back(a->path());
    EXPECT_EQ(paths, (std::vector<std::string>{"App/Fill", "App/Fill.Hover", "App/Inner/Width", "Top"}));

    // The helper appends to the vector it is given, so old results must go first. Without
    // recursion only direct children of the root count: App is a layer, which leaves Top.
    found.clear();
    find_children_helper<WAttribute>(&root, found, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->object_name(), "Top");
}

TEST(WObjectTest, MakeAddsTypedChildLast)
{
    WLayer root;
    auto* a = wMake<WLayer>(&root, "A");
    auto* x = wMake<WAttribute>(&root, "x");
    EXPECT_EQ(a->object_name(), "A");
    // The qualified call reads the full child list, where layers and attributes sit together; a
    // layer's own children() gives only layers.
    EXPECT_EQ(root.WObject::children().back().get(), x);
    EXPECT_EQ(x->WObject::parent(), &root);
}

// Post-increment returns the old identifier, which is how a counter can hand out 0 first and
// already hold 1.
TEST(WConnectionIDTest, CompareAndPostIncrement)
{
    WConnectionID id;
    EXPECT_EQ(id, WConnectionID(0));
    WConnectionID old = id++;
    EXPECT_EQ(old, WConnectionID(0));
    EXPECT_EQ(id, WConnectionID(1));
    EXPECT_TRUE(old < id);
    EXPECT_FALSE(id < old);
}

// Identifiers 0 and 1 are handed out and 0 is removed, yet the next is 2. A caller holding an old
// identifier therefore cannot disconnect someone else's listener by mistake. Removing the unknown
// 7 is ignored.
TEST(WConnectorTest, IdsAreNeverReused)
{
    WConnector<> signal;
    EXPECT_EQ(signal.connect([] {}), WConnectionID(0));
    EXPECT_EQ(signal.connect([] {}), WConnectionID(1));
    signal.disconnect(0);
    signal.disconnect(7);
    EXPECT_EQ(signal.connect([] {}), WConnectionID(2));
    EXPECT_EQ(signal.size(), 2u);
}

// A listener added during a run waits for the next run, and one removed before its turn is
// skipped. In the second run "first" adds another "late" listener, but only the one from the first
// run is called, so "late" appears once.
TEST(WConnectorTest, ExecuteRunsOverASnapshot)
{
    WConnector<> signal;
    std::vector<std::string> seen;
    // Declared before the first listener, which captures it by reference and reads the identifier
    // assigned further down.
    WConnectionID victim;
    signal.connect([&] {
        seen.push_back("first");
        signal.disconnect(victim);
        signal.connect([&] { seen.push_back("late"); });
    });
    victim = signal.connect([&] { seen.push_back("victim"); });
    signal.connect([&] { seen.push_back("third"); });

    signal.execute();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third"}));
    seen.clear();
    signal.execute();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "third", "late"}));
}

// The listener disconnects itself while it is running, so the connector must cope with its list
// changing under the call. The second run then finds nothing to do.
TEST(WConnectorTest, ListenerMayRemoveItself)
{
    WConnector<> signal;
    int calls = 0;
    WConnectionID self;
    self = signal.connect([&] {
        ++calls;
        signal.disconnect(self);
    });
    signal.execute();
    signal.execute();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(signal.empty());
}

TEST(WConnectorTest, DestructionDropsListenersWithoutCalling)
{
    int calls = 0;
    {
        WConnector<> signal;
        signal.connect([&] { ++calls; });
    }
    EXPECT_EQ(calls, 0);
}

namespace {

// Shared by both functions below, which are plain functions and cannot capture a local vector. It
// outlives each test, so a test has to clear it before counting.
std::vector<std::string> g_logged;
void record(const std::string& message) { g_logged.push_back(message); }
// Takes a view where the function above takes a string, to show that the logger accepts both
// forms.
void record_view(std::string_view message) { g_logged.emplace_back(message); }

} // namespace

// With no function set, a message gets "wendra." in front and a newline behind, so "engine: hello"
// prints as "wendra.engine: hello".
TEST(WLoggerTest, DefaultWritesPrefixedLineToStdout)
{
    set_log_function(nullptr);
    testing::internal::CaptureStdout();
    log("engine: hello");
    log("lexer: two");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "wendra.engine: hello\nwendra.lexer: two\n");
}

TEST(WLoggerTest, InstalledFunctionReplacesAndEmptyRestores)
{
    g_logged.clear();
    set_log_function(&record);
    testing::internal::CaptureStdout();
    log("engine: quiet");
    // An installed function replaces the default output instead of adding to it, so nothing may
    // reach stdout.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_logged, (std::vector<std::string>{"engine: quiet"}));

    set_log_function(&record_view);
    log("engine: view");
    EXPECT_EQ(g_logged.back(), "engine: view");

    // The cast passes a null of the logger's own function type, and it must restore the default
    // just as a bare nullptr does. The last message goes to stdout only, which is why the recorded
    // count stays at 2.
    set_log_function(static_cast<WLogFunction>(nullptr));
    testing::internal::CaptureStdout();
    log("engine: loud");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "wendra.engine: loud\n");
    EXPECT_EQ(g_logged.size(), 2u);
}
