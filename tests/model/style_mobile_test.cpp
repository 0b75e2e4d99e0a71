/*
 * Checks apply_mobile_scale, which enlarges an already resolved style when "Mobile" is among the
 * states. The style has to come from resolve_style first, and the scaling step gets the same layer
 * and states again so that it can tell values written for Mobile from ordinary ones. Ordinary
 * values grow by an icon, font or size factor; those written for Mobile stay as they are.
 */
#include <gtest/gtest.h>

#include "model/tstyle.h"
#include "style_layers.h"

namespace Tavrin {
namespace {

using testing::layer;
using testing::set;
using testing::set_state;
using Wendra::WLayer;

// Runs both steps in the required order with one set of states. The defaults are the factors most
// cases here expect: 1.5 for icon sizes, 1.25 for fonts and for everything else.
ResolvedStyle scaled(WLayer* l, const std::vector<std::string>& states, bool icon = false, double icon_factor = 1.5,
                     double font_factor = 1.25, double size_factor = 1.25)
{
    ResolvedStyle s = resolve_style(l, states);
    apply_mobile_scale(s, l, states, icon, icon_factor, font_factor, size_factor);
    return s;
}

struct MobileCase {
    const char* name;
    std::vector<std::string> states;
    bool icon;
    double font_size;
    double width;
};

TEST(StyleMobile, ScalesPlainValuesUnderMobile)
{
    // The box gives 10 * 1.25 = 12.5 and 16 * 1.25 = 20, the icon 16 * 1.5 = 24. The place of
    // "Mobile" in the list does not matter, naming it twice scales once and not to 15.625, and the
    // match is case-sensitive.
    const MobileCase cases[] = {
        {"no mobile", {"Desktop"}, false, 10, 16},
        {"box", {"Mobile", "Desktop"}, false, 12.5, 20},
        {"icon", {"Desktop", "Mobile"}, true, 12.5, 24},
        {"mobile twice", {"Mobile", "Mobile"}, false, 12.5, 20},
        {"lowercase is not mobile", {"mobile"}, false, 10, 16},
    };
    for (const auto& c : cases) {
        // A new root per case, so no attribute carries over.
        WLayer root;
        WLayer* l = layer(&root, "L");
        set(l, "Font.Size", 10.0);
        set(l, "Size.Width", 16.0);
        const ResolvedStyle s = scaled(l, c.states, c.icon);
        EXPECT_EQ(s.font_size, c.font_size) << c.name;
        EXPECT_EQ(s.width, c.width) << c.name;
    }
}

TEST(StyleMobile, MobileSpecificValueStaysAsWritten)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Font.Size", 10.0);
    set_state(l, "Font.Size", "Mobile", 20.0);
    set(l, "Size.Height", 8.0);
    set_state(l, "Size.Height", "Desktop", 30.0);
    const ResolvedStyle s = scaled(l, {"Mobile", "Desktop"});
    // Stays 20 and does not become 25, because the value was written for Mobile.
    EXPECT_EQ(s.font_size, 20);
    // A value picked by another state is the same with and without Mobile, so it grows.
    EXPECT_EQ(s.height, 37.5);
}

TEST(StyleMobile, EveryScaledValueAndItsFactor)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    // These all use the size factor, even on an icon.
    const char* sized[] = {"Layout.Spacing",          "Margins.Left",           "Margins.Top",
                           "Margins.Right",           "Margins.Bottom",         "Padding.Left",
                           "Padding.Top",             "Padding.Right",          "Padding.Bottom",
                           "Corner Radii.Top Left",   "Corner Radii.Top Right", "Corner Radii.Bottom Left",
                           "Corner Radii.Bottom Right"};
    for (const char* name : sized)
        set(l, name, 4.0);
    set(l, "Font.Size", 4.0);
    set(l, "Size.Width", 4.0);
    set(l, "Size.Height", 4.0);
    set(l, "Font.Weight", 400.0);
    set(l, "Size.Max Width", 100.0);
    set(l, "Transform.Offset X", 5.0);
    set(l, "Layout.Grow", 1.0);
    // The thickness is read from a child layer named "Border", not from the layer itself.
    WLayer* border = layer(l, "Border");
    set(border, "Thickness", 4.0);

    // Three different factors on a common value of 4 make each result show its factor: 4 * 2 = 8
    // for icon, 4 * 3 = 12 for font, 4 * 5 = 20 for size.
    const ResolvedStyle s = scaled(l, {"Mobile"}, true, 2, 3, 5);
    EXPECT_EQ(s.font_size, 12);
    EXPECT_EQ(s.width, 8);
    EXPECT_EQ(s.height, 8);
    for (double value : {s.spacing, s.margin_l, s.margin_t, s.margin_r, s.margin_b, s.padding_l, s.padding_t,
                         s.padding_r, s.padding_b, s.radius_tl, s.radius_tr, s.radius_bl, s.radius_br,
                         s.border_thickness})
        EXPECT_EQ(value, 20);
    // Weight, maximum width, offset and grow are never scaled, so they keep the values set above.
    EXPECT_EQ(s.font_weight, 400);
    EXPECT_EQ(s.max_width, 100);
    EXPECT_EQ(s.translate_x, 5);
    EXPECT_EQ(s.grow, 1);
}

TEST(StyleMobile, ZeroNegativeAndUnitFactorStay)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Size.Width", 0.0);
    set(l, "Margins.Left", -4.0);
    set(l, "Font.Size", 10.0);
    // The font factor is 1 here, so the font size of 10 must come out unchanged.
    const ResolvedStyle s = scaled(l, {"Mobile"}, false, 1.5, 1, 1.25);
    EXPECT_EQ(s.width, 0);
    // Only positive values grow; scaling would have made this -5.
    EXPECT_EQ(s.margin_l, -4);
    EXPECT_EQ(s.font_size, 10);
}

TEST(StyleMobile, AbsentLayerChangesNothing)
{
    ResolvedStyle s;
    s.font_size = 10;
    // Without a layer there is nothing to compare against, so the style is left untouched even
    // under "Mobile".
    apply_mobile_scale(s, nullptr, {"Mobile"}, false, 1.5, 1.25, 1.25);
    EXPECT_EQ(s.font_size, 10);
}

// Without a border layer the thickness check looks at the layer's own "Thickness".
TEST(StyleMobile, BorderThicknessCheckedOnTheLayerWithoutBorder)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Thickness", 1.0);
    set_state(l, "Thickness", "Mobile", 2.0);
    ResolvedStyle s = resolve_style(l, {"Mobile"});
    s.border_thickness = 3;  // as a theme button would set it
    apply_mobile_scale(s, l, {"Mobile"}, false, 1.5, 1.25, 1.25);
    // "Thickness" is 1 without Mobile and 2 with it, so it counts as written for Mobile and the 3
    // set by hand does not grow to 3.75.
    EXPECT_EQ(s.border_thickness, 3);

    WLayer* plain = layer(&root, "Plain");
    ResolvedStyle p = resolve_style(plain, {"Mobile"});
    p.border_thickness = 2;
    apply_mobile_scale(p, plain, {"Mobile"}, false, 1.5, 1.25, 1.25);
    // This layer has no "Thickness" at all, so nothing differs under Mobile and the value grows: 2
    // * 1.25 = 2.5.
    EXPECT_EQ(p.border_thickness, 2.5);
}

} // namespace
} // namespace Tavrin
