/*
 * Builds a layer tree by hand, without the loader, and compares a full dump of it with one
 * expected text. The calls run in a fixed order: build creates layers, attributes and link paths,
 * resolve_and_finalize binds the bases and merges them, and resolve_links looks up the link
 * targets. The dump then reads each attribute plain and under three state lists, so a change in
 * inheritance, state order or link lookup shows up as a changed line.
 */
#include "language/wattribute.h"
#include "language/wlayer.h"
#include "tests/language/object_tree.h"

#include <gtest/gtest.h>

#include <string>

using namespace Wendra;
using namespace object_tree;

namespace {

// The tree a small set of definitions would load into: theme values, a stock
// button, two app buttons inheriting it and each other, and broken links.
void build(WLayer& root)
{
    auto* theme = layer(&root, "Theme");
    attr(theme, "Accent", "#ff3366ff");
    attr(theme, "Size", 14.0);

    auto* tavrin = layer(&root, "Tavrin");
    attr(tavrin, "Corner", 4.0);
    auto* button = layer(tavrin, "Button");
    auto* fill = linked(button, "Fill", "Theme/Accent");
    attr(fill, "Hover", "#ff000000");
    attr(button, "Width", 100.0);
    // Seen from Tavrin/Button, Corner is found in the namespace as Tavrin/Corner. The copies that
    // App/Ok and App/Cancel inherit are looked up from App, which has no Corner, so they end up
    // unresolved.
    linked(button, "Radius", "Corner");
    auto* label = layer(button, "Label");
    attr(label, "Text", "OK");
    auto* color = linked(label, "Color", "Theme/Accent");
    attr(color, "Pressed", "#ffffffff");

    auto* app = layer(&root, "App");
    auto* ok = layer(app, "Ok", "Tavrin/Button");
    attr(ok, "Width", 50.0);
    // Fill is given no value, so the merge supplies the link from Tavrin/Button. The Pressed state
    // below is its own, and Hover is still reached through the base.
    auto* ok_fill = attr(ok, "Fill");
    attr(ok_fill, "Pressed", "#ff111111");
    auto* ok_label = layer(ok, "Label");
    attr(ok_label, "Text", "Save");

    // Ok is looked up in the namespace first and so means App/Ok.
    auto* cancel = layer(app, "Cancel", "Ok");
    attr(cancel, "Visible", true);
    auto* cancel_label = layer(cancel, "Label");
    linked(cancel_label, "Text", "Ok/Label/Text");

    auto* broken = layer(app, "Broken");
    linked(broken, "Loop", "Loop");
    linked(broken, "Lost", "Nowhere/Thing");
}

// A line shows the plain value, then the values under Hover, Pressed and both; `@` precedes a
// link's resolved target, and `-` means no value. With both states given, the later one in the
// list wins: App/Ok/Fill has its own Pressed #ff111111 but reads the inherited Hover #ff000000. An
// attribute without a Hover state falls back to Pressed, as Label/Color does.
const char* const kExpected = R"([root]
  [Theme]
    Accent = "#ff3366ff" | Hover: "#ff3366ff" | Pressed: "#ff3366ff" | Pressed+Hover: "#ff3366ff"
    Size = 14 | Hover: 14 | Pressed: 14 | Pressed+Hover: 14
  [Tavrin]
    Corner = 4 | Hover: 4 | Pressed: 4 | Pressed+Hover: 4
    [Button]
      Fill -> Theme/Accent @Theme/Accent = "#ff3366ff" | Hover: "#ff000000" | Pressed: "#ff3366ff" | Pressed+Hover: "#ff000000"
        .Hover = "#ff000000"
      Width = 100 | Hover: 100 | Pressed: 100 | Pressed+Hover: 100
      Radius -> Corner @Tavrin/Corner = 4 | Hover: 4 | Pressed: 4 | Pressed+Hover: 4
      [Label]
        Text = "OK" | Hover: "OK" | Pressed: "OK" | Pressed+Hover: "OK"
        Color -> Theme/Accent @Theme/Accent = "#ff3366ff" | Hover: "#ff3366ff" | Pressed: "#ffffffff" | Pressed+Hover: "#ffffffff"
          .Pressed = "#ffffffff"
  [App]
    [Ok] << Tavrin/Button
      Width = 50 | Hover: 50 | Pressed: 50 | Pressed+Hover: 50
      Fill -> Theme/Accent @Theme/Accent = "#ff3366ff" | Hover: "#ff000000" | Pressed: "#ff111111" | Pressed+Hover: "#ff000000"
        .Pressed = "#ff111111"
      [Label] << Tavrin/Button/Label
        Text = "Save" | Hover: "Save" | Pressed: "Save" | Pressed+Hover: "Save"
        Color -> Theme/Accent @Theme/Accent = "#ff3366ff" | Hover: "#ff3366ff" | Pressed: "#ffffffff" | Pressed+Hover: "#ffffffff"
          .Pressed = "#ffffffff"
      Radius -> Corner (unresolved) = - | Hover: - | Pressed: - | Pressed+Hover: -
    [Cancel] << App/Ok
      Visible = true | Hover: true | Pressed: true | Pressed+Hover: true
      [Label] << App/Ok/Label
        Text -> Ok/Label/Text @App/Ok/Label/Text = "Save" | Hover: "Save" | Pressed: "Save" | Pressed+Hover: "Save"
        Color -> Theme/Accent @Theme/Accent = "#ff3366ff" | Hover: "#ff3366ff" | Pressed: "#ffffffff" | Pressed+Hover: "#ffffffff"
          .Pressed = "#ffffffff"
      Width = 50 | Hover: 50 | Pressed: 50 | Pressed+Hover: 50
      Fill -> Theme/Accent @Theme/Accent = "#ff3366ff" | Hover: "#ff000000" | Pressed: "#ff111111" | Pressed+Hover: "#ff000000"
        .Pressed = "#ff111111"
      Radius -> Corner (unresolved) = - | Hover: - | Pressed: - | Pressed+Hover: -
    [Broken]
      Loop -> Loop (cyclic) = - | Hover: - | Pressed: - | Pressed+Hover: -
      Lost -> Nowhere/Thing (unresolved) = - | Hover: - | Pressed: - | Pressed+Hover: -
)";

} // namespace

TEST(WLayerGoldenTest, InheritanceStatesAndLinks)
{
    LogCapture capture;
    WLayer root;
    build(root);
    // Bases must be merged before links are resolved. App/Ok/Radius exists only as a result of the
    // merge, so an earlier link walk would have missed it.
    resolve_and_finalize(root);
    root.resolve_links();

    const Dumper dumper({{"Hover"}, {"Pressed"}, {"Pressed", "Hover"}});
    EXPECT_EQ(dumper.dump(root), kExpected);
    // The log follows tree order. The Radius in Tavrin/Button resolves, so just its two inherited
    // copies are listed.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "engine: unresolved link `Corner` on attribute `App/Ok/Radius`.",
                                   "engine: unresolved link `Corner` on attribute `App/Cancel/Radius`.",
                                   "engine: cyclic link `Loop` on attribute `App/Broken/Loop`.",
                                   "engine: unresolved link `Nowhere/Thing` on attribute `App/Broken/Lost`.",
                               }));

    // A second walk changes nothing.
    root.resolve_links();
    EXPECT_EQ(dumper.dump(root), kExpected);
}
