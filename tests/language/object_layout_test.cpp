// Names that many objects share, and teardowns with and without listeners:
// the two ways the object model saves memory and time must not show.

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wobject_p.h"
#include "tests/language/object_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Wendra;
using namespace object_tree;

TEST(ObjectNamesTest, NamesStayTheirOwnThroughRenamesCopiesAndThreads)
{
    const std::string long_name = "Corner Radii.Bottom Right";
    std::unique_ptr<WLayer> root;
    // Made on a thread that is gone before the names are read or released.
    std::thread([&root, &long_name] {
        root = std::make_unique<WLayer>();
        for (int i = 0; i < 300; ++i) {
            WLayer* made = layer(root.get(), "W" + std::to_string(i), i % 2 ? "Box" : "Box/Label");
            attr(made, "Fill", 1.0);
            attr(made, long_name, 2.0);
            attr(made, "", 3.0);
        }
    }).join();
    const auto& children = root->WObject::children();
    ASSERT_EQ(children.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        auto* made = dynamic_cast<WLayer*>(children[static_cast<std::size_t>(i)].get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->object_name(), "W" + std::to_string(i));
        EXPECT_EQ(made->base_path(), i % 2 ? "Box" : "Box/Label");
        ASSERT_EQ(made->WObject::children().size(), 3u);
        EXPECT_EQ(made->WObject::children()[0]->object_name(), "Fill");
        EXPECT_EQ(made->WObject::children()[1]->object_name(), long_name);
        EXPECT_EQ(made->WObject::children()[2]->object_name(), "");
    }

    // Renaming one holder of a shared name leaves the others alone.
    WObject* first_fill = children[0]->children()[0].get();
    first_fill->set_object_name("Stroke");
    EXPECT_EQ(first_fill->object_name(), "Stroke");
    EXPECT_EQ(children[1]->children()[0]->object_name(), "Fill");
    children[2]->children()[1]->set_object_name("");
    EXPECT_EQ(children[2]->children()[1]->object_name(), "");
    EXPECT_EQ(children[3]->children()[1]->object_name(), long_name);

    // Copies carry the same texts, and outlive the originals.
    auto* w1 = dynamic_cast<WLayer*>(children[1].get());
    auto copies = std::make_unique<WLayer>();
    WLayer* copy = w1->clone_to(copies.get());
    root.reset();
    EXPECT_EQ(copy->object_name(), "W1");
    EXPECT_EQ(copy->base_path(), "Box");
    EXPECT_EQ(copy->find_attribute(long_name)->as<double>(), 2.0);
    EXPECT_EQ(copy->find_attribute("Fill")->as<double>(), 1.0);
}

TEST(ObjectNamesTest, NamesBeyondTheSharedOnesStayCorrect)
{
    // More distinct names, each met twice, than the process shares.
    WLayer root;
    constexpr int count = 20000;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < count; ++i)
            wMake<WAttribute>(&root, "name " + std::to_string(i) + " of many");
    }
    const auto& children = root.WObject::children();
    ASSERT_EQ(children.size(), 2u * count);
    for (std::size_t i = 0; i < children.size(); ++i)
        ASSERT_EQ(children[i]->object_name(), "name " + std::to_string(i % count) + " of many") << i;
}

namespace {

// A tree whose links and bases cross the border of the layer "Dying", which
// is then destroyed; returns what the survivors show. With a listener on an
// unrelated attribute the teardown takes the path that lets listeners see
// the tree; without any, the lighter one.
std::vector<std::string> survivors_after_teardown(bool listener_elsewhere)
{
    WLayer unrelated;
    WAttribute* watched = attr(&unrelated, "Watched", 1.0);
    if (listener_elsewhere)
        watched->on_change([] {});
    EXPECT_EQ(detail::ListenerCount::none(), !listener_elsewhere);

    WLayer root;
    WLayer* theme = layer(&root, "Theme");
    WAttribute* text = attr(theme, "Text", std::string("#202020"));
    WLayer* dying = layer(&root, "Dying");
    WLayer* outside = layer(&root, "Outside", "Dying/Base");
    WAttribute* keep = attr(outside, "Keep", 7.0);
    WLayer* base = layer(dying, "Base");
    attr(base, "Width", 4.0);
    WAttribute* inner_target = attr(base, "Size", 12.5);
    for (int i = 0; i < 40; ++i) {
        WLayer* widget = layer(dying, "W" + std::to_string(i), "Base");
        linked(widget, "Color", "Theme/Text");
        linked(widget, "Size", "Dying/Base/Size");
        linked(widget, "Keep", "Outside/Keep");
    }
    std::vector<WAttribute*> outer;  // linked into the dying layer
    for (int i = 0; i < 30; ++i) {
        outer.push_back(attr(outside, "From" + std::to_string(i)));
        outer.back()->create_link(inner_target);
    }
    std::vector<WAttribute*> theme_users;  // linked to a survivor, outside
    for (int i = 0; i < 10; ++i)
        theme_users.push_back(linked(outside, "Color" + std::to_string(i), "Theme/Text"));
    resolve_and_finalize(root);
    root.resolve_links();
    EXPECT_EQ(outside->base(), base);
    EXPECT_EQ(text->dependents(false).size(), 50u);

    root.destroy_child(dying);

    std::vector<std::string> shown;
    shown.push_back("outside base " + std::string(outside->base() ? "set" : "null"));
    shown.push_back("text dependents " + std::to_string(text->dependents(false).size()));
    shown.push_back("keep dependents " + std::to_string(keep->dependents(false).size()));
    for (WAttribute* from : outer)
        shown.push_back(from->object_name() + (from->link() ? " linked " : " plain ") + value_text(from->value()));
    // The survivors' lists, holes and all, still notify each dependent once.
    int notified = 0;
    for (WAttribute* user : theme_users)
        user->on_change([&notified] { ++notified; });
    text->set_value(std::string("#303030"));
    shown.push_back("notified " + std::to_string(notified));
    for (WAttribute* user : theme_users)
        shown.push_back(user->object_name() + " " + value_text(user->value()));
    // Links made and broken after the teardown keep the lists in order.
    for (int round = 0; round < 3; ++round) {
        for (WAttribute* user : theme_users)
            user->break_link(false);
        for (WAttribute* user : theme_users)
            user->create_link(text);
    }
    EXPECT_EQ(text->dependents(false), theme_users);
    return shown;
}

} // namespace

TEST(TeardownTest, SurvivorsSeeTheSameWithAndWithoutListeners)
{
    const std::vector<std::string> quiet = survivors_after_teardown(false);
    const std::vector<std::string> watched = survivors_after_teardown(true);
    EXPECT_EQ(quiet, watched);
    ASSERT_GE(quiet.size(), 4u);
    EXPECT_EQ(quiet[0], "outside base null");
    EXPECT_EQ(quiet[1], "text dependents 10");
    EXPECT_EQ(quiet[2], "keep dependents 0");
    EXPECT_EQ(quiet[3], "From0 plain 12.5");
    EXPECT_EQ(quiet[3 + 30], "notified 10");
    EXPECT_EQ(quiet.back(), "Color9 \"#303030\"");
}

TEST(TeardownTest, ListenersSeeLaterChildrenAttachedAndInOrder)
{
    // While a parent's children go one by one, a listener of an earlier
    // child still finds the later ones whole, and detached from the parent.
    std::vector<std::string> seen;
    {
        std::vector<WAttribute*> kids;  // outlives the tree, for the listeners
        WLayer root;
        WLayer* parent = layer(&root, "Parent");
        for (int i = 0; i < 5; ++i)
            kids.push_back(attr(parent, "K" + std::to_string(i), static_cast<double>(i)));
        kids[0]->on_destroyed([&seen, &kids] {
            for (std::size_t i = 1; i < kids.size(); ++i)
                seen.push_back(kids[i]->object_name() + (kids[i]->parent() ? " attached " : " detached ") +
                               value_text(kids[i]->value()));
        });
        for (std::size_t i = 1; i < kids.size(); ++i)
            kids[i]->on_destroyed([&seen, name = kids[i]->object_name()] { seen.push_back(name + " gone"); });
    }
    const std::vector<std::string> expected = {"K1 detached 1", "K2 detached 2", "K3 detached 3", "K4 detached 4",
                                               "K1 gone",       "K2 gone",       "K3 gone",       "K4 gone"};
    EXPECT_EQ(seen, expected);
}

namespace {

std::unique_ptr<WLayer> numbered_tree(int count, double offset)
{
    auto root = std::make_unique<WLayer>();
    for (int i = 0; i < count; ++i)
        linked(attr(layer(root.get(), "L" + std::to_string(i)), "A", i + offset), "On", "A");
    return root;
}

void expect_numbered(const WLayer& root, int count, double offset)
{
    ASSERT_EQ(root.children().size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const WLayer* made = root.children()[static_cast<std::size_t>(i)];
        ASSERT_EQ(made->object_name(), "L" + std::to_string(i));
        const WAttribute* value = made->find_attribute("A");
        ASSERT_NE(value, nullptr) << i;
        ASSERT_EQ(value->as<double>(), i + offset) << i;
        const auto* state = dynamic_cast<const WAttribute*>(value->WObject::children().at(0).get());
        ASSERT_NE(state, nullptr) << i;
        ASSERT_EQ(state->object_name(), "On") << i;
        ASSERT_NE(state->link(), nullptr) << i;
        ASSERT_EQ(state->link()->path, "A") << i;
    }
}

} // namespace

TEST(ObjectMemoryTest, MemoryIsReusedOnlyOnceEveryObjectIsGone)
{
    // Trees that come and go while one stays, then with none left.
    auto kept = numbered_tree(1000, 0.5);
    for (int round = 0; round < 3; ++round) {
        auto passing = numbered_tree(3000, 100.0 * round);
        expect_numbered(*passing, 3000, 100.0 * round);
    }
    expect_numbered(*kept, 1000, 0.5);
    kept.reset();
    auto fresh = numbered_tree(2000, 7.0);
    expect_numbered(*fresh, 2000, 7.0);

    // A larger tree made on another thread and torn down here: this thread
    // then takes back more blocks than it handed out while its own tree
    // lives, which must not let it reuse that tree's memory.
    std::unique_ptr<WLayer> foreign;
    std::thread([&foreign] { foreign = numbered_tree(4000, 3.0); }).join();
    foreign.reset();
    for (int round = 0; round < 2; ++round) {
        auto passing = numbered_tree(3000, 50.0);
        expect_numbered(*passing, 3000, 50.0);
    }
    expect_numbered(*fresh, 2000, 7.0);
    // And a tree torn down by a thread that makes nothing.
    std::thread([&fresh] { fresh.reset(); }).join();
    auto after = numbered_tree(2000, 9.0);
    auto passing = numbered_tree(2000, 11.0);
    passing.reset();
    expect_numbered(*after, 2000, 9.0);
}

TEST(ObjectNamesTest, LongNamesAreNeverKeptForTheProcess)
{
    // Shared texts live as long as the process, so a long name met again and
    // again is not shared: each holder owns its copy and frees it.
    const std::string long_name(300, 'n');
    detail::NameRef first(long_name), second(long_name), third(long_name);
    EXPECT_EQ(third.str(), long_name);
    EXPECT_NE(&second.str(), &third.str());
}
