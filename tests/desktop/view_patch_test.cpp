// Patch application over hand-written render trees: the widget tree, its
// records, layouts, wrappers, opacity and collapse.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include "desktop/media_widgets_p.h"
#include "view_test_support.h"

using namespace view_test;

namespace {

using Paths = std::vector<std::string>;

// Lists the record keys in the container's own order. The expected lists in these tests are sorted
// by bytes, so "App/a/b c" comes before "App/a/bc" because a space sorts below a letter. Child
// order on screen has to be checked through layout_children instead.
Paths node_paths(const DesktopView& view)
{
    Paths out;
    for (const auto& entry : view.nodes)
        out.push_back(entry.first);
    return out;
}

// The caption is handed to node as the last argument, after the style. Updates in these tests pass
// an empty child list here, since an update leaves the existing children alone.
RenderNode button(std::string name, std::string caption, std::vector<RenderNode> children = {},
                  ResolvedStyle s = {})
{
    return node(NodeKind::Button, std::move(name), std::move(children), std::move(s), std::move(caption));
}

}  // namespace

// ---- Insert ----

TEST_F(ViewTest, InsertBuildsOneRecordPerNodeAndNamesBoxWidgets)
{
    apply({inserted(box("App", {text("Title", "Hello"), button("Go", "Go"), box("Panel", {box("Inner")})}))});

    // Records come back sorted by path, while the layout below keeps the order of the render tree:
    // Title, Go, Panel.
    EXPECT_EQ(node_paths(*view), (Paths{"App", "App/Go", "App/Panel", "App/Panel/Inner", "App/Title"}));
    EXPECT_EQ(view->root_layout->itemAt(0)->widget(), at("App").outer);
    EXPECT_EQ(layout_children("App"), (Paths{"App/Title", "App/Go", "App/Panel"}));
    EXPECT_EQ(at("App").widget->objectName(), "App");
    EXPECT_EQ(at("App/Go").widget->objectName(), "Go");
    EXPECT_EQ(at("App/Panel/Inner").widget->objectName(), "Inner");
    EXPECT_EQ(at("App/Title").widget->objectName(), "");  // only boxes, combo boxes and editors are named
    EXPECT_EQ(at("App/Title").label->text(), "Hello");
    EXPECT_EQ(at("App/Panel").parent_path, "App");
    EXPECT_TRUE(at("App/Panel/Inner").widget->isVisibleTo(view->root));
}

TEST_F(ViewTest, ButtonCaptionSitsAheadOfTheChildren)
{
    apply({inserted(box("App", {button("Go", "Go", {box("Badge")}), button("Plain", "", {box("Dot")})}))});

    EXPECT_EQ(layout_children("App/Go"), (Paths{"caption", "App/Go/Badge"}));
    // Counts the layout items ahead of the first child. With a caption that is 2, so Badge sits at
    // item 2. Without one a single item still precedes the children, so Dot sits at item 1.
    EXPECT_EQ(at("App/Go").leading_count, 2);
    EXPECT_EQ(item_of("App/Go/Badge"), 2);
    EXPECT_EQ(at("App/Plain").label, nullptr);
    EXPECT_EQ(item_of("App/Plain/Dot"), 1);
    // Without this attribute the label would take the mouse press meant for the button beneath it.
    EXPECT_TRUE(at("App/Go").label->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ViewTest, InsertsLandAtTheirIndexBeforeTheTrailingStretch)
{
    apply({inserted(box("App", {box("A"), box("C")}))});
    // Each index counts children, not layout items, and sees the result of the patches before it.
    // A, C becomes A, B, C, then First, A, B, C, and index 4 is then the place after C.
    apply({inserted(box("B"), "App", 1), inserted(box("First"), "App", 0), inserted(box("Last"), "App", 4)});

    EXPECT_EQ(layout_children("App"), (Paths{"App/First", "App/A", "App/B", "App/C", "App/Last"}));
    const QBoxLayout* layout = at("App").child_layout;
    // Last went in at the end of the children, yet the final layout item must still be the spacer,
    // or the justification of the whole box would shift.
    EXPECT_NE(layout->itemAt(layout->count() - 1)->spacerItem(), nullptr);
}

TEST_F(ViewTest, InsertBeyondTheChildrenAppendsInsteadOfFailing)
{
    apply({inserted(box("App", {box("A")}))});
    // Index 40 with a single child present is treated as the end of the children.
    apply({inserted(box("Far"), "App", 40)});
    EXPECT_EQ(layout_children("App"), (Paths{"App/A", "App/Far"}));
}

TEST_F(ViewTest, ChildOfANonBoxNodeIsRecordedButNeverShownNorAWindow)
{
    // A text node has no layout for children, and in the next patch the parent path has no record
    // at all. Both nodes still get a widget and a record, so later patches can find them.
    apply({inserted(box("App", {node(NodeKind::Text, "Title", {box("Stray")}, {}, "t")}))});
    apply({inserted(box("Lost"), "Nowhere", 0)});

    for (const char* path : {"App/Title/Stray", "Nowhere/Lost"}) {
        const DNode& d = at(path);
        ASSERT_NE(d.outer, nullptr) << path;
        // A QWidget without a parent is a top-level window, so an unplaced widget needs a parent
        // and must also stay hidden inside it.
        EXPECT_FALSE(d.outer->isWindow()) << path;
        EXPECT_FALSE(d.outer->isVisibleTo(view->root)) << path;
    }
}

// ---- Remove and replace ----

TEST_F(ViewTest, RemoveTakesTheSubtreeButNotASiblingWithALongerName)
{
    // The three siblings all start with "b". A space sorts before a slash, so the keys run
    // "App/a/b", "App/a/b c", "App/a/b/c", "App/a/bc": the removed subtree is not one unbroken run
    // in key order, and a scan that stopped at the first foreign key would leave "App/a/b/c"
    // behind.
    apply({inserted(box("App", {box("a", {box("b", {box("c")}), box("bc"), box("b c")})}))});
    QPointer<QWidget> gone = at("App/a/b/c").widget;

    apply({removed("App/a/b")});

    EXPECT_EQ(node_paths(*view), (Paths{"App", "App/a", "App/a/b c", "App/a/bc"}));
    EXPECT_EQ(layout_children("App/a"), (Paths{"App/a/bc", "App/a/b c"}));
    EXPECT_FALSE(gone.isNull());  // deleted later, not during the patch list
    // Runs the pending deletions, after which the QPointer clears itself.
    flush_deletes();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ViewTest, NamesHoldingSlashesKeepTheirOwnSubtrees)
{
    // "dir:" and "dir:/home" are siblings, though the path of the second reads like a child of the
    // first. Only the recorded parent_path tells them apart, so removing "dir:" must not touch
    // "dir:/home" or its caption.
    apply({inserted(box("App", {box("List", {box("dir:"), box("dir:/home", {text("Caption", "home")})})}))});

    apply({removed("App/List/dir:")});

    EXPECT_EQ(node_paths(*view), (Paths{"App", "App/List", "App/List/dir:/home", "App/List/dir:/home/Caption"}));
    EXPECT_EQ(layout_children("App/List"), (Paths{"App/List/dir:/home"}));
    EXPECT_EQ(at("App/List/dir:/home/Caption").parent_path, "App/List/dir:/home");
}

TEST_F(ViewTest, ReplaceRebuildsTheNodeInItsOwnSlot)
{
    apply({inserted(box("App", {box("A"), box("B", {box("X", {box("Y")})}), box("C")}))});

    // The patch carries no index, so the new node has to take the slot of the old one. The kind
    // changes from box to text, and the records of X and Y must go with the box that held them.
    apply({replaced(text("B", "now text"), "App")});

    EXPECT_EQ(layout_children("App"), (Paths{"App/A", "App/B", "App/C"}));
    EXPECT_EQ(node_paths(*view), (Paths{"App", "App/A", "App/B", "App/C"}));
    EXPECT_EQ(at("App/B").kind, NodeKind::Text);
    EXPECT_EQ(at("App/B").label->text(), "now text");
}

TEST_F(ViewTest, ReplaceOfTheRootNodeKeepsOneRootWidget)
{
    apply({inserted(box("App", {box("A")}))});
    // An empty parent path addresses the root layout. If the old widget stayed in it, the count
    // below would be 2.
    apply({replaced(box("App", {box("B")}), "")});
    flush_deletes();
    EXPECT_EQ(view->root_layout->count(), 1);
    EXPECT_EQ(node_paths(*view), (Paths{"App", "App/B"}));
}

TEST_F(ViewTest, PatchesForUnknownPathsChangeNothing)
{
    apply({inserted(box("App", {box("A")}))});
    // Covers an update and a removal without a record, an editor value for a node that is no
    // editor, one for a missing node, and an operation number made by a cast. All of them must
    // leave both the records and the layout as they were.
    apply({updated("App/Nope", box("Nope")), removed("App/Nope"), Patch{PatchOp::EditorValue, "App/A", {}, 0, {}},
           Patch{PatchOp::EditorValue, "App/Nope", {}, 0, {}}, Patch{static_cast<PatchOp>(42), "App/A", {}, 0, {}}});
    EXPECT_EQ(node_paths(*view), (Paths{"App", "App/A"}));
    EXPECT_EQ(layout_children("App"), (Paths{"App/A"}));
}

// ---- Layout mapping ----

struct StretchCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only characters GoogleTest accepts there.
    const char* name;
    ResolvedStyle parent;
    // Goes to the one child, not to the parent whose stretches are checked.
    double child_grow;
    // Stretch factors before the first child and after the last one, in that order. {1, 0} pushes
    // the children to the end, {0, 1} holds them at the start.
    std::pair<int, int> ends;
};

class StretchFactors : public view_test::ViewTest, public ::testing::WithParamInterface<StretchCase> {};

// The same style must give the same stretches by two routes: Fresh is built with it, Later is
// built with a default style and updated to it.
TEST_P(StretchFactors, AtCreationAndAfterAnUpdate)
{
    const StretchCase& c = GetParam();
    const ResolvedStyle child = style([&](ResolvedStyle& s) { s.grow = c.child_grow; });
    apply({inserted(box("App", {box("Fresh", {box("Kid", {}, child)}, c.parent), box("Later", {box("Kid", {}, child)})}))});
    EXPECT_EQ(end_stretches("App/Fresh"), c.ends);

    // The empty child list does not remove Kid. Its grow value still counts when the stretches are
    // worked out again.
    apply({updated("App/Later", box("Later", {}, c.parent))});
    EXPECT_EQ(end_stretches("App/Later"), c.ends);
}

// The last two cases fix the precedence. Scrolling overrides "End" and keeps the content at the
// start, and a growing child overrides both, because any stretch at the ends would take a share of
// the space it should fill. No justification at all behaves like "Center".
INSTANTIATE_TEST_SUITE_P(
    Justify, StretchFactors,
    ::testing::Values(StretchCase{"End", style([](auto& s) { s.justify = "End"; }), 0, {1, 0}},
                      StretchCase{"Start", style([](auto& s) { s.justify = "Start"; }), 0, {0, 1}},
                      StretchCase{"Center", style([](auto& s) { s.justify = "Center"; }), 0, {1, 1}},
                      StretchCase{"Empty", {}, 0, {1, 1}},
                      StretchCase{"ScrollBeatsJustify", style([](auto& s) { s.justify = "End"; s.scroll = "Vertical"; }), 0,
                                  {0, 1}},
                      StretchCase{"GrowingChildBeatsAll",
                                  style([](auto& s) { s.justify = "End"; s.scroll = "Vertical"; }), 1, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutDirection, RowColumnAndReverse)
{
    // A leading "Row" is enough for a horizontal layout, so "Rowboat" counts, and everything else
    // here is vertical. Only the full "-Reverse" turns the direction round: "Row-Rev" stays left
    // to right, while "-Reverse" alone is a reversed column.
    const std::pair<std::string, QBoxLayout::Direction> cases[] = {
        {"Row", QBoxLayout::LeftToRight},         {"Row-Reverse", QBoxLayout::RightToLeft},
        {"Column", QBoxLayout::TopToBottom},      {"", QBoxLayout::TopToBottom},
        {"Column-Reverse", QBoxLayout::BottomToTop}, {"-Reverse", QBoxLayout::BottomToTop},
        {"Row-Rev", QBoxLayout::LeftToRight},     {"Rowboat", QBoxLayout::LeftToRight},
    };
    for (const auto& [direction, expected] : cases)
        EXPECT_EQ(layout_direction(direction), expected) << direction;
}

TEST_F(ViewTest, BoxLayoutTakesDirectionMarginsAndSpacing)
{
    apply({inserted(box("App", {}, style([](auto& s) {
                          s.direction = "Row";
                          s.border_thickness = 2.9;
                          s.padding_l = 4.5;
                          s.padding_t = 1;
                          s.padding_r = 3;
                          s.padding_b = 6.7;
                          s.spacing = 7.9;
                      })))});
    const DNode& d = at("App");
    EXPECT_TRUE(d.row);
    EXPECT_EQ(d.child_layout->direction(), QBoxLayout::LeftToRight);
    // Border and padding are cut to whole pixels separately and then added, in the order left,
    // top, right, bottom. Left is 2 + 4 = 6 and bottom is 2 + 6 = 8; adding first would give 2.9 +
    // 6.7 = 9.6 and so 9.
    EXPECT_EQ(d.child_layout->contentsMargins(), QMargins(6, 3, 5, 8));
    EXPECT_EQ(d.child_layout->spacing(), 7);
    EXPECT_EQ(d.border, 2);
    EXPECT_EQ(d.bottom_inset, 8);
}

TEST_F(ViewTest, ChildrenTakeTheCrossAlignmentOfTheirParent)
{
    // The cross axis of a column is horizontal, that of a row vertical. "Stretch" maps to no
    // alignment, which in a Qt layout lets the item fill its cell.
    const std::pair<std::string, Qt::Alignment> column[] = {
        {"Start", Qt::AlignLeft}, {"End", Qt::AlignRight}, {"Stretch", {}}, {"", Qt::AlignHCenter}};
    const std::pair<std::string, Qt::Alignment> row[] = {
        {"Start", Qt::AlignTop}, {"End", Qt::AlignBottom}, {"Stretch", {}}, {"Center", Qt::AlignVCenter}};
    apply({inserted(box("App", {box("Col", {box("Kid")}), box("Row", {box("Kid")})}))});
    // The same parent is updated again and again and Kid is never patched itself, so each pass
    // shows that a parent's update rewrites the alignment already set on its children's items.
    for (const auto& [value, expected] : column) {
        ResolvedStyle s;
        s.cross_align = value;
        apply({updated("App/Col", box("Col", {}, s))});
        EXPECT_EQ(at("App/Col").child_layout->itemAt(item_of("App/Col/Kid"))->alignment(), expected) << value;
    }
    for (const auto& [value, expected] : row) {
        ResolvedStyle s;
        s.direction = "Row";
        s.cross_align = value;
        apply({updated("App/Row", box("Row", {}, s))});
        EXPECT_EQ(at("App/Row").child_layout->itemAt(item_of("App/Row/Kid"))->alignment(), expected) << value;
    }
}

// A maximum width limits the main axis of a row but only the cross axis of a column. In the row
// the container caps its own slot and the grow value is dropped; in the column the child still
// grows in height.
TEST_F(ViewTest, CappedChildInARowTakesNoStretchAndCapsItsSlot)
{
    const ResolvedStyle capped = style([](auto& s) { s.max_width = 300; s.grow = 1; });
    apply({inserted(box("App", {box("Row", {box("Kid", {}, capped)}, style([](auto& s) { s.direction = "Row"; })),
                              box("Col", {box("Kid", {}, capped)})}))});

    auto* in_row = dynamic_cast<MaxWidthContainer*>(at("App/Row/Kid").outer);
    auto* in_col = dynamic_cast<MaxWidthContainer*>(at("App/Col/Kid").outer);
    ASSERT_TRUE(in_row && in_col);
    EXPECT_TRUE(in_row->cap_slot);
    EXPECT_FALSE(in_col->cap_slot);
    EXPECT_EQ(in_row->cap, 300);
    const QBoxLayout* row = at("App/Row").child_layout;
    const QBoxLayout* col = at("App/Col").child_layout;
    EXPECT_EQ(row->stretch(item_of("App/Row/Kid")), 0);
    // With no alignment on the item, the layout hands the container its whole slot, and the
    // container applies the cap itself.
    EXPECT_EQ(row->itemAt(item_of("App/Row/Kid"))->alignment(), Qt::Alignment());
    EXPECT_EQ(col->stretch(item_of("App/Col/Kid")), 1);
    EXPECT_EQ(end_stretches("App/Row"), (std::pair<int, int>{1, 1}));  // a capped child in a row does not grow
    EXPECT_EQ(end_stretches("App/Col"), (std::pair<int, int>{0, 0}));
}

TEST_F(ViewTest, SideSheetUsesItsMaximumWidthAsSheetWidthNotACap)
{
    apply({inserted(box("App", {box("Sheet", {}, style([](auto& s) { s.max_width = 320; s.overlay = "SideSheet"; }))}))});
    // No wrapper of any kind is made: the widget placed in the layout is the node's own.
    EXPECT_EQ(at("App/Sheet").outer, at("App/Sheet").widget);
}

TEST_F(ViewTest, MarginWrapperOnlyWithAPositiveMargin)
{
    apply({inserted(box("App", {box("Flat"), box("Spaced", {}, style([](auto& s) { s.margin_l = 4; s.margin_r = 4; }))}))});
    EXPECT_EQ(at("App/Flat").margin_layout, nullptr);
    ASSERT_NE(at("App/Spaced").margin_layout, nullptr);
    EXPECT_EQ(at("App/Spaced").margin_layout->contentsMargins(), QMargins(4, 0, 4, 0));
    // With a margin the layout holds a wrapper and the node's widget sits inside it. Code that
    // moves or removes a node therefore has to work on outer, not on widget.
    EXPECT_NE(at("App/Spaced").outer, at("App/Spaced").widget);
}

TEST_F(ViewTest, NewMarginKeepsThePlaceAndStretchInsideAWrapper)
{
    const ResolvedStyle growing = style([](auto& s) { s.grow = 1; });
    // B sits in the middle and grows, so a wrapper added at the end or with a default stretch
    // would be noticed.
    apply({inserted(box("App", {box("A"), box("B", {box("Inner")}, growing), box("C")}))});
    QWidget* widget = at("App/B").widget;

    apply({updated("App/B", box("B", {}, style([](auto& s) { s.grow = 1; s.margin_t = 8; s.margin_l = 8; })))});

    EXPECT_EQ(layout_children("App"), (Paths{"App/A", "App/B", "App/C"}));
    // The existing widget is moved into the new wrapper rather than rebuilt, which is what keeps
    // its children.
    EXPECT_EQ(at("App/B").widget, widget);
    ASSERT_NE(at("App/B").margin_layout, nullptr);
    EXPECT_EQ(at("App/B").margin_layout->contentsMargins(), QMargins(8, 8, 0, 0));
    // Stretch belongs to the layout item, not to the widget, so it has to be carried over when the
    // wrapper takes the item's place.
    EXPECT_EQ(at("App").child_layout->stretch(item_of("App/B")), 1);
    EXPECT_EQ(widget->parentWidget(), at("App/B").outer);

    // The wrapper is there already, so only its margins change. All four are written: left drops
    // from 8 back to 0 because the new style no longer sets it.
    apply({updated("App/B", box("B", {}, style([](auto& s) { s.grow = 1; s.margin_t = 2; })))});
    EXPECT_EQ(at("App/B").margin_layout->contentsMargins(), QMargins(0, 2, 0, 0));
}

TEST_F(ViewTest, NewMaximumWidthInARowGetsACappedSlot)
{
    apply({inserted(box("App", {box("Kid")}, style([](auto& s) { s.direction = "Row"; })))});
    apply({updated("App/Kid", box("Kid", {}, style([](auto& s) { s.max_width = 240; })))});
    auto* cap = dynamic_cast<MaxWidthContainer*>(at("App/Kid").outer);
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(cap->cap_slot);
    EXPECT_EQ(cap->maximumWidth(), 240);

    // The same container is kept and given the new cap, which is why the pointer taken above can
    // still be read here.
    apply({updated("App/Kid", box("Kid", {}, style([](auto& s) { s.max_width = 120; })))});
    EXPECT_EQ(cap->cap, 120);
    EXPECT_EQ(cap->maximumWidth(), 120);

    // Dropping the maximum width takes the container away again and puts the bare widget back in
    // the row. The cap pointer must not be used from here on.
    apply({updated("App/Kid", box("Kid"))});
    EXPECT_EQ(at("App/Kid").outer, at("App/Kid").widget);
    EXPECT_EQ(layout_children("App"), (Paths{"App/Kid"}));
}

TEST_F(ViewTest, ScrollHostComesAndGoesKeepingTheChildren)
{
    apply({inserted(box("App", {button("Pane", "Caption", {box("A"), box("B")})}))});
    QWidget* pane = at("App/Pane").widget;

    // The update puts a scroll area inside the pane and moves the content into it. The caption has
    // to move along with the children, as it shares their layout.
    apply({updated("App/Pane", button("Pane", "Caption", {}, style([](auto& s) { s.scroll = "Vertical"; })))});
    auto* area = pane->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(at("App/Pane").has_scroll);
    EXPECT_EQ(at("App/Pane").child_layout->parentWidget(), area->widget());
    EXPECT_EQ(layout_children("App/Pane"), (Paths{"caption", "App/Pane/A", "App/Pane/B"}));
    // Watched bars are keyed by pointer, so an entry has to leave the map when its scroll area
    // goes; the check for an empty map below covers that.
    EXPECT_EQ(view->scroll_values.count(area->verticalScrollBar()), 1u);
    EXPECT_EQ(end_stretches("App/Pane"), (std::pair<int, int>{0, 1}));

    apply({updated("App/Pane", button("Pane", "Caption"))});
    // The deletions must run before the search, since an area waiting for deletion could still be
    // found as a child of the pane.
    flush_deletes();
    EXPECT_EQ(pane->findChild<QScrollArea*>(), nullptr);
    EXPECT_TRUE(view->scroll_values.empty());
    EXPECT_EQ(at("App/Pane").child_layout->parentWidget(), pane);
    EXPECT_EQ(layout_children("App/Pane"), (Paths{"caption", "App/Pane/A", "App/Pane/B"}));
}

TEST_F(ViewTest, HorizontalScrollIsNotWatched)
{
    apply({inserted(box("App", {}, style([](auto& s) { s.scroll = "Horizontal"; })))});
    auto* area = at("App").widget->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Only vertical scrolling is recorded, so this area adds no entry.
    EXPECT_TRUE(view->scroll_values.empty());
}

TEST_F(ViewTest, UpdateChangesTextColourAndFixedSize)
{
    apply({inserted(box("App", {text("Title", "Hello"), box("Panel")}))});
    apply({updated("App/Title", text("Title", "Bye", style([](auto& s) { s.text_color = "#ff0000"; }))),
           updated("App/Panel", box("Panel", {}, style([](auto& s) { s.width = 120.8; s.height = 40; })))});
    EXPECT_EQ(at("App/Title").label->text(), "Bye");
    // The colour is written with its alpha first, so "#ff0000" at full opacity becomes
    // "#ffff0000".
    EXPECT_EQ(at("App/Title").label->styleSheet(), "background: transparent; color: #ffff0000;");
    // A fixed size is an equal minimum and maximum, cut to whole pixels: 120.8 gives 120. The
    // style kept on the box holds the uncut value.
    EXPECT_EQ(at("App/Panel").widget->minimumSize(), QSize(120, 40));
    EXPECT_EQ(at("App/Panel").widget->maximumSize(), QSize(120, 40));
    EXPECT_EQ(at("App/Panel").box->style.width, 120.8);

    // A style without a size must undo both limits, or the panel would stay locked at 120 by 40.
    apply({updated("App/Panel", box("Panel"))});
    EXPECT_EQ(at("App/Panel").widget->minimumSize(), QSize(0, 0));
    EXPECT_EQ(at("App/Panel").widget->maximumSize(), QSize(max_widget_size, max_widget_size));
}

TEST_F(ViewTest, GrowChangeMovesTheStretchToTheChild)
{
    apply({inserted(box("App", {box("A"), box("B")}))});
    EXPECT_EQ(end_stretches("App"), (std::pair<int, int>{1, 1}));
    // Stretch factors are integers, so 2.7 becomes 2. Updating the child also changes its parent:
    // the end stretches fall to 0 so that B gets the free space.
    apply({updated("App/B", box("B", {}, style([](auto& s) { s.grow = 2.7; })))});
    EXPECT_EQ(at("App").child_layout->stretch(item_of("App/B")), 2);
    EXPECT_TRUE(at("App").has_grow_child);
    EXPECT_EQ(end_stretches("App"), (std::pair<int, int>{0, 0}));
    // With the only growing child gone, the parent has to return to its own justification without
    // being patched itself.
    apply({removed("App/B")});
    EXPECT_EQ(end_stretches("App"), (std::pair<int, int>{1, 1}));
}

// ---- Opacity ----

TEST_F(ViewTest, EffectiveOpacityIsTheProductAlongThePath)
{
    const auto faded = [](double o) { return style([o](auto& s) { s.opacity = o; }); };
    // P sets no opacity and takes 0.5 from App, while Q multiplies its own: 0.5 * 0.5 = 0.25.
    // These values are exact in binary, so comparing doubles for equality works.
    apply({inserted(box("App", {box("P", {text("L", "x")}), box("Q", {}, faded(0.5))}, faded(0.5)))});
    EXPECT_EQ(at("App/P").eff_opacity, 0.5);
    EXPECT_EQ(at("App/P/L").eff_opacity, 0.5);
    EXPECT_EQ(at("App/Q").eff_opacity, 0.25);
    EXPECT_EQ(at("App/P").box->opacity, 0.5);
    EXPECT_EQ(at("App/P/L").label->opacity, 0.5);

    // Only App is patched, yet the new factor must reach each widget below it. Q keeps its own
    // 0.5, now multiplied by 1.
    apply({updated("App", box("App"))});
    EXPECT_EQ(at("App").box->opacity, 1);
    EXPECT_EQ(at("App/P").box->opacity, 1);
    EXPECT_EQ(at("App/P/L").label->opacity, 1);
    EXPECT_EQ(at("App/P/L").label->styleSheet(), "background: transparent;");
    EXPECT_EQ(at("App/Q").box->opacity, 0.5);

    // A change travels downwards only: the parent P and its sibling Q keep their values.
    apply({updated("App/P/L", text("L", "x", faded(0.2)))});
    EXPECT_EQ(at("App/P/L").eff_opacity, 0.2);
    EXPECT_EQ(at("App/P").eff_opacity, 1);
    EXPECT_EQ(at("App/Q").eff_opacity, 0.5);

    // A node inserted later starts from the effective opacity of its parent, not from 1.
    apply({inserted(box("New"), "App/Q", 0)});
    EXPECT_EQ(at("App/Q/New").eff_opacity, 0.5);
    EXPECT_EQ(at("App/Q/New").box->opacity, 0.5);
}

TEST_F(ViewTest, OpacityFollowsTheRecordedParentNotThePathText)
{
    apply({inserted(box("App", {box("List", {box("dir:"), box("dir:/home")})}))});

    // Going by path text, "dir:/home" would count as lying below "dir:" and fade with it. The
    // second update fades their real parent: "dir:" becomes 0.5 * 0.5 = 0.25 and its sibling 0.5.
    apply({updated("App/List/dir:", box("dir:", {}, style([](auto& s) { s.opacity = 0.5; })))});
    EXPECT_EQ(at("App/List/dir:").eff_opacity, 0.5);
    EXPECT_EQ(at("App/List/dir:/home").eff_opacity, 1);

    apply({updated("App/List", box("List", {}, style([](auto& s) { s.opacity = 0.5; })))});
    EXPECT_EQ(at("App/List/dir:").eff_opacity, 0.25);
    EXPECT_EQ(at("App/List/dir:/home").eff_opacity, 0.5);
}

TEST_F(ViewTest, WithoutARecordedParentThePathNamesIt)
{
    apply({inserted(box("App", {}, style([](auto& s) { s.opacity = 0.5; })))});
    // Without a record the path is cut at its last slash, which leads to App and 0.5. "Top" has no
    // slash and so no parent, which counts as fully opaque.
    EXPECT_EQ(view->parent_eff_opacity("App/Unknown"), 0.5);
    EXPECT_EQ(view->parent_eff_opacity("Top"), 1);

    const RenderNode kid = under(box("Kid", {box("Inner")}), "App");
    // Building comes first, because attach needs the widget it returns. Parent paths and opacity
    // are checked for a subtree made this way, without a patch.
    QWidget* outer = view->build_subtree(kid);
    view->attach(outer, "App", 0, kid);
    EXPECT_EQ(at("App/Kid").parent_path, "App");
    EXPECT_EQ(at("App/Kid/Inner").parent_path, "App/Kid");
    EXPECT_EQ(at("App/Kid").eff_opacity, 0.5);
    EXPECT_EQ(layout_children("App"), (Paths{"App/Kid"}));
}

// ---- Collapse ----

TEST_F(ViewTest, CollapseAnimatesAndAReversalStartsFromZero)
{
    apply({inserted(box("App", {box("Pane", {text("T", "some text")})}))});
    QWidget* pane = at("App/Pane").widget;
    const int full = pane->sizeHint().height();
    // With a natural height of 0 both animations would run from 0 to 0 and the checks below would
    // prove nothing.
    ASSERT_GT(full, 0);

    apply({updated("App/Pane", box("Pane", {}, style([](auto& s) { s.collapsed = true; })))});
    // Guarded, because the reversal below may delete this animation.
    QPointer<QVariantAnimation> down = at("App/Pane").collapse_anim;
    ASSERT_FALSE(down.isNull());
    EXPECT_EQ(down->duration(), 150);
    EXPECT_EQ(down->startValue().toInt(), full);
    EXPECT_EQ(down->endValue().toInt(), 0);
    EXPECT_EQ(down->easingCurve().type(), QEasingCurve::InOutQuad);

    // No events are processed in between, so the first animation has not finished. The reversal
    // does not turn it round but replaces it with a new one that opens from 0 to the full height.
    apply({updated("App/Pane", box("Pane"))});
    QVariantAnimation* up = at("App/Pane").collapse_anim;
    ASSERT_NE(up, nullptr);
    EXPECT_NE(up, down.data());
    EXPECT_EQ(up->startValue().toInt(), 0);
    EXPECT_EQ(up->endValue().toInt(), full);
    // The old animation must be stopped or gone, or two of them would set the height of one pane.
    EXPECT_TRUE(down.isNull() || down->state() == QAbstractAnimation::Stopped);

    // Jumps to the end instead of waiting. Finishing clears the record's pointer and lifts the
    // height limits, so the pane can follow its content again.
    up->setCurrentTime(up->duration());
    EXPECT_EQ(at("App/Pane").collapse_anim, nullptr);
    EXPECT_EQ(pane->maximumHeight(), max_widget_size);
    EXPECT_EQ(pane->minimumHeight(), 0);
}

TEST_F(ViewTest, CollapsedAtCreationHasNoHeightEvenWithAFixedOne)
{
    // Collapsing wins over the fixed height of 40 and applies at once: there is no earlier state
    // to animate from.
    apply({inserted(box("App", {box("Pane", {}, style([](auto& s) { s.collapsed = true; s.height = 40; }))}))});
    EXPECT_EQ(at("App/Pane").widget->maximumHeight(), 0);
    EXPECT_EQ(at("App/Pane").widget->minimumHeight(), 0);
    EXPECT_TRUE(at("App/Pane").collapsed);
    EXPECT_EQ(at("App/Pane").collapse_anim, nullptr);
}

TEST_F(ViewTest, UpdateKeepsAFixedHeightOfAnExpandedNode)
{
    apply({inserted(box("App", {box("Pane", {}, style([](auto& s) { s.height = 40; }))}))});
    // Only the fill changes. Handling a node that is not collapsed must not release its height
    // limits as the end of an expansion does.
    apply({updated("App/Pane", box("Pane", {}, style([](auto& s) { s.height = 40; s.fill = "#000000"; })))});
    EXPECT_EQ(at("App/Pane").widget->maximumHeight(), 40);
    EXPECT_EQ(at("App/Pane").widget->minimumHeight(), 40);
}

// ---- Scroll-bar watch ----

TEST_F(ViewTest, ScrollDeltasReachTheModelUnlessABottomPanelSlides)
{
    // Set by hand, as no resize takes place here. Scrolling is passed on to the model in the
    // narrow state.
    app.app_states.insert("Narrow");
    apply({inserted(box("App", {box("Bar")}, style([](auto& s) { s.scroll = "Vertical"; })))});
    auto* area = at("App").widget->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    // Nothing has been laid out, so the range is set by hand; setValue would otherwise be clamped.
    bar->setRange(0, 1000);

    bar->setValue(5);
    EXPECT_EQ(app.scroll_accumulator, 5);
    EXPECT_EQ(view->scroll_values[bar], 5);

    // While the panel slides, the step from 5 to 15 is kept from the model, but the last value
    // still moves to 15. The next step then counts 17 - 15 = 2 and the sum becomes 7. Had 5 been
    // kept as the last value, the held-back 10 would arrive late.
    at("App/Bar").floating = true;
    at("App/Bar").sliding = true;
    bar->setValue(15);
    EXPECT_EQ(app.scroll_accumulator, 5);
    EXPECT_EQ(view->scroll_values[bar], 15);

    at("App/Bar").sliding = false;
    bar->setValue(17);
    EXPECT_EQ(app.scroll_accumulator, 7);
}

// ---- Video choice ----

TEST_F(ViewTest, VideoNearestTheViewportCentrePlaysTheEarlierOnATie)
{
    const ResolvedStyle sized = style([](auto& s) { s.width = 100; s.height = 50; });
    // Equal sizes in a row with equal stretches at both ends lie mirrored about the centre, so
    // both videos are equally far from it and their order decides.
    apply({inserted(box("App", {node(NodeKind::Video, "A", {}, sized), node(NodeKind::Video, "B", {}, sized)},
                        style([](auto& s) { s.direction = "Row"; })))});
    EXPECT_TRUE(view->video_update_pending);
    view->root->resize(400, 300);
    view->root->show();
    // Showing the window and running its events gives the videos their geometry and visibility,
    // which the choice depends on.
    QApplication::processEvents();
    ASSERT_EQ(view->videos.size(), 2u);

    view->choose_video();
    EXPECT_TRUE(view->videos[0]->active);
    EXPECT_FALSE(view->videos[1]->active);

    // A hidden video drops out of the choice, and the one playing until now must be made inactive.
    at("App/A").widget->hide();
    view->choose_video();
    EXPECT_FALSE(view->videos[0]->active);
    EXPECT_TRUE(view->videos[1]->active);

    // The list must not keep entries for deleted videos, because choose_video reads it again
    // later.
    apply({removed("App/A"), removed("App/B")});
    flush_deletes();
    EXPECT_TRUE(view->videos.empty());
}

TEST_F(ViewTest, WithoutVideosNoVideoChoiceIsArmed)
{
    apply({inserted(box("App"))});
    EXPECT_FALSE(view->video_update_pending);
}

TEST_F(ViewTest, RemovingANodeClosesModalDialogsBelowIt)
{
    apply({inserted(box("App", {box("A", {box("Dialog")}), box("B")}))});
    // The entries are put in by hand under the path of their node. Both pairs belong to the root,
    // so removing App/A does not delete the dialog through its parent; its entry has to be found
    // by path.
    view->modals["App/A/Dialog"] = {new QWidget(view->root), new QWidget(view->root)};
    view->modals["App/B"] = {new QWidget(view->root), new QWidget(view->root)};

    apply({removed("App/A")});

    EXPECT_EQ(view->modals.count("App/A/Dialog"), 0u);
    EXPECT_EQ(view->modals.count("App/B"), 1u);
}
