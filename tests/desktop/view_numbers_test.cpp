// Style numbers come from themes and definitions, outside input: any double,
// however large, small or undefined, becomes a usable toolkit integer.
#include <cmath>
#include <limits>

#include <QApplication>
#include <QLayout>

#include "desktop/media_widgets_p.h"
#include "desktop/toolkit_int_p.h"
#include "view_test_support.h"

using namespace view_test;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

// Every number of the style set to one value, on every layout-bearing field at once.
ResolvedStyle every_number(double v)
{
    return style([v](ResolvedStyle& s) {
        s.border_thickness = v;
        s.radius_tl = s.radius_tr = s.radius_bl = s.radius_br = v;
        s.margin_l = s.margin_t = s.margin_r = s.margin_b = v;
        s.padding_l = s.padding_t = s.padding_r = s.padding_b = v;
        s.font_size = v;
        s.font_weight = v;
        s.spacing = v;
        s.grow = v;
        s.width = v;
        s.height = v;
        s.max_width = v;
        s.aspect_ratio = v;
        s.rotation = v;
        s.fill = "#ff0000";
        s.border_fill = "#00ff00";
    });
}

// Nodes are named N0, N1 and so on by their place in the list. The Image is at index 7 and the
// test below looks it up as "App/N7", so a change of order here must be followed there.
std::vector<RenderNode> one_of_each_kind(const ResolvedStyle& s)
{
    std::vector<RenderNode> out;
    const NodeKind kinds[] = {NodeKind::Box,    NodeKind::Text,  NodeKind::Button,   NodeKind::CheckBox,
                              NodeKind::Icon,   NodeKind::Editor, NodeKind::ComboBox, NodeKind::Image,
                              NodeKind::Video,  NodeKind::Markdown, NodeKind::Qr};
    int i = 0;
    for (NodeKind kind : kinds)
        out.push_back(node(kind, "N" + std::to_string(i++), {box("Inner")}, s, "text"));
    return out;
}

}  // namespace

// Converting a double that is NaN or out of range to int is undefined in C++, so those inputs need
// a defined result: NaN gives 0 and the rest stop at plus or minus max_widget_size. 2147483648 is
// the first value past a 32-bit int.
TEST(ToolkitInt, TruncatesAndSaturates)
{
    struct Case {
        double in;
        int out;
    };
    const Case cases[] = {
        {0, 0},           {1.9, 1},
        {-1.9, -1},       {16777214.5, 16777214},
        {1e30, max_widget_size}, {-1e30, -max_widget_size},
        {inf, max_widget_size},  {-inf, -max_widget_size},
        {nan_value, 0},   {2147483648.0, max_widget_size},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolkit_int(c.in), c.out) << c.in;
}

class ViewNumbers : public ViewTest, public ::testing::WithParamInterface<double> {};

// Inserted, painted, updated to ordinary values and back: no overflow anywhere
// (the sanitizer build aborts on one) and the saturated values reach the toolkit.
TEST_P(ViewNumbers, ExtremeStyleNumbersGiveSaturatedWidgetValues)
{
    const double v = GetParam();
    const ResolvedStyle hostile = every_number(v);
    apply({inserted(box("App", one_of_each_kind(hostile), hostile))});
    view->root->resize(320, 240);
    view->root->show();
    QApplication::processEvents();
    EXPECT_FALSE(view->root->grab().isNull());

    const ResolvedStyle plain = every_number(2);
    std::vector<Patch> to_plain{updated("App", box("App", {}, plain))};
    std::vector<Patch> back;
    // The list is rebuilt for its kinds and names; each node gets one update to plain numbers and
    // one back to the extreme ones, the latter with a new text as well.
    for (const RenderNode& n : one_of_each_kind(hostile)) {
        to_plain.push_back(updated("App/" + n.name, node(n.kind, n.name, {}, plain, "text")));
        back.push_back(updated("App/" + n.name, node(n.kind, n.name, {}, hostile, "other")));
    }
    back.push_back(updated("App", box("App", {}, hostile)));
    apply(to_plain);
    // The extreme values go in last, so the checks below read what an update leaves behind, not
    // just what the first insertion set.
    apply(back);
    QApplication::processEvents();
    EXPECT_FALSE(view->root->grab().isNull());

    const DNode& app_node = at("App");
    const int expected = toolkit_int(v);
    EXPECT_EQ(app_node.border, expected);
    // Holds for 1e30, infinity and 3e9, which all saturate. The negative values, NaN and 1e-9,
    // which truncates to 0, have no positive margin or width cap to compare.
    if (expected > 0) {
        ASSERT_NE(app_node.margin_layout, nullptr);
        EXPECT_EQ(app_node.margin_layout->contentsMargins().left(), expected);
        auto* cap = dynamic_cast<MaxWidthContainer*>(app_node.outer);
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->cap, expected);
        EXPECT_EQ(app_node.child_layout->spacing(), expected);
    }
    // This tests v itself, so 1e-9 counts as a ratio although it truncates to 0: 100 / 1e-9 is
    // 1e11, which saturates. For 1e30 the quotient vanishes and 0.5 truncates to a height of 0.
    // NaN fails the comparison and is left out.
    if (v > 0) {
        MediaWidget* image = at("App/N7").media;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->heightForWidth(100), toolkit_int(100 / v + 0.5));
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, ViewNumbers, ::testing::Values(1e30, -1e30, inf, -inf, nan_value, 1e-9, 3e9),
                         [](const ::testing::TestParamInfo<double>& info) { return "Case" + std::to_string(info.index); });
