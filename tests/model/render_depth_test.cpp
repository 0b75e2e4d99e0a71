// A layer tree far deeper than a render tree may be: the render stops at max_render_depth,
// and the differ and both JSON writers walk what it built.
#include <algorithm>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "model/tlimits.h"
#include "render_tree_layers.h"

namespace Tavrin {
namespace {

using testing::HandBuiltApp;
using testing::set;
using Wendra::WLayer;

std::size_t depth_of(const RenderNode& node)
{
    std::size_t below = 0;
    for (const RenderNode& child : node.children)
        below = std::max(below, depth_of(child));
    return below + 1;
}

// App/a/a/.../a, levels layers below App, each with a text.
struct DeepChain : HandBuiltApp {
    explicit DeepChain(std::size_t levels)
    {
        WLayer* at = app_layer;
        for (std::size_t i = 0; i < levels; ++i) {
            above_deepest = at;
            at = add(at, "a");
            set(at, "Text", std::string("level ") + std::to_string(i + 2));
        }
        deepest = at;
        app.layer_engine.root()->resolve_bases();
    }

    // The path of the render node at a level (App is level 1).
    static std::string path_at(std::size_t level)
    {
        std::string path = "App";
        for (std::size_t i = 1; i < level; ++i)
            path += "/a";
        return path;
    }

    WLayer* deepest = nullptr;
    WLayer* above_deepest = nullptr;
};

TEST(RenderDepth, SixThousandLevelsRenderTheFirstLevelsOnly)
{
    DeepChain f(6000);
    const RenderNode tree = f.app.build_render_tree();
    EXPECT_EQ(depth_of(tree), max_render_depth);

    const std::vector<Patch> first = f.app.render_patches();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(depth_of(first[0].node), max_render_depth);

    // A change at the last level rendered is one Update; one below it is nothing.
    f.app.text_overrides[DeepChain::path_at(max_render_depth)] = "changed";
    f.app.text_overrides[DeepChain::path_at(max_render_depth + 1)] = "never shown";
    const std::vector<Patch> second = f.app.render_patches();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].op, PatchOp::Update);
    EXPECT_EQ(second[0].path, DeepChain::path_at(max_render_depth));
    EXPECT_EQ(second[0].node.text, "changed");

    const std::string json = f.app.render_tree_json();
    EXPECT_NE(json.find("\"text\":\"changed\""), std::string::npos);
    EXPECT_EQ(json.find("never shown"), std::string::npos);
    EXPECT_EQ(json.find("\"text\":\"level " + std::to_string(max_render_depth + 1) + "\""), std::string::npos);
    EXPECT_NE(json.find("\"text\":\"level " + std::to_string(max_render_depth - 1) + "\""), std::string::npos);

    // A kind change at level 2 replaces the whole deep subtree in one patch.
    f.app_layer->find_layer("a")->set_base_path("Tavrin/Button");
    f.app.layer_engine.root()->resolve_bases();
    const std::string patches = f.app.render_patches_json();
    EXPECT_EQ(patches.rfind("[{\"op\":\"replace\",\"path\":\"App/a\",\"parentPath\":\"App\"", 0), 0u) << patches.substr(0, 80);
}

TEST(RenderDepth, GeneratedChildrenStopAtTheLastLevelToo)
{
    for (const char* bind : {"List:l", "ThemeList"}) {
        DeepChain f(max_render_depth - 2);
        WLayer* list = f.add(f.deepest, "L");  // at the last level
        set(list, "Bind", std::string(bind));
        WLayer* row = f.add(list, "Row", "Button");
        set(row, "Intent", std::string("list:remove"));
        f.app.lists["l"] = {{"e", {}}};
        f.app.themes["T"] = HandBuiltApp::theme("T", "", "#p", "#f", "#t");
        f.app.layer_engine.root()->resolve_bases();
        const RenderNode tree = f.app.build_render_tree();
        EXPECT_EQ(depth_of(tree), max_render_depth) << bind;
        EXPECT_TRUE(f.app.list_actions.empty()) << bind;
        EXPECT_TRUE(f.app.theme_buttons.empty()) << bind;

        // One level higher, the rows and buttons are the last level.
        f.deepest->destroy_child(list);
        list = f.add(f.above_deepest, "L");
        set(list, "Bind", std::string(bind));
        row = f.add(list, "Row", "Button");
        set(row, "Intent", std::string("list:remove"));
        f.app.layer_engine.root()->resolve_bases();
        const RenderNode shallower = f.app.build_render_tree();
        EXPECT_EQ(depth_of(shallower), max_render_depth) << bind;
        EXPECT_EQ(f.app.list_actions.size() + f.app.theme_buttons.size(), 1u) << bind;
    }
}

} // namespace
} // namespace Tavrin
