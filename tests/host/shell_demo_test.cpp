/*
 * Loads the stock and demonstration definitions into a bare model, runs build_app on it, then
 * checks the wiring this leaves behind and the tree rendered from it. No host callbacks are
 * installed, so build_app has to cope with the model alone.
 */
#include "demo/demo_app.h"

#include "model/tapp.h"
#include "tests/support/render_lookup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using TavrinTest::source_path;

}  // namespace

// The demonstration renders from "App" and starts on its application pane.
TEST(DemoApp, BuildsTheShellOnTheDemoWindow)
{
    Tavrin::TApp app;
    ASSERT_TRUE(app.init(source_path("themes"), source_path("styles"), "Dark (vevarurizivurizov)",
                         {source_path("examples/demo/styles")}));
    Tavrin::build_app(app);
    EXPECT_EQ(app.root_layer, "App");
    EXPECT_EQ(app.path_states["App/Demo Window/Titlebar/Right Tabs/App Tab"], std::set<std::string>{"Selected"});
    EXPECT_EQ(app.click_handlers.count("App/Demo Window/Titlebar/Right Tabs/Settings Tab"), 1u);
    // No app_version is set before build_app, and the label then falls back to this text.
    EXPECT_EQ(app.text_overrides["App/Demo Window/Settings Menu/App Settings/Version Section/Current Version"],
              "Development Build");

    const Tavrin::RenderNode tree = app.build_render_tree();
    EXPECT_EQ(tree.name, "App");
    EXPECT_EQ(tree.path, "App");
    ASSERT_EQ(tree.children.size(), 1u);  // both dialogs start hidden
    EXPECT_EQ(tree.children[0].path, "App/Demo Window");
}
