/*
 * Checks how resolve_style turns a layer's attributes, together with the names of the active
 * states, into a flat ResolvedStyle. The tests build small trees below a fresh WLayer root,
 * resolve one layer and compare the fields. Two tables of attribute names and member pointers pin
 * which attribute feeds which field. The remaining tests pin the rules around that mapping:
 * defaults, values of the wrong type, states, links, gradients and the border child layer. One
 * test switches the process locale and has to put it back, because that setting is shared by the
 * whole program.
 */
#include <clocale>
#include <locale>

#include <gtest/gtest.h>

#include "model/tstyle.h"
#include "style_layers.h"

namespace Tavrin {
namespace {

using testing::layer;
using testing::set;
using testing::set_state;
using Wendra::WLayer;
using Wendra::WValue;

// Four defaults here are not zero, false or empty: visible and wrap are true, opacity is 1 and
// shrink is -1. A zeroed struct would therefore not pass as an unstyled layer. Fields that are not
// listed, such as the radii and margins, are not covered by this check.
void expect_defaults(const ResolvedStyle& s)
{
    EXPECT_TRUE(s.visible);
    EXPECT_TRUE(s.wrap);
    EXPECT_EQ(s.shrink, -1);
    EXPECT_EQ(s.opacity, 1);
    EXPECT_EQ(s.fill, "");
    EXPECT_FALSE(s.fill_is_gradient);
    EXPECT_EQ(s.border_fill, "");
    EXPECT_FALSE(s.border_is_gradient);
    EXPECT_EQ(s.border_thickness, 0);
    EXPECT_EQ(s.font_size, 0);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height_viewport, 0);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.bind, "");
    EXPECT_FALSE(s.collapsed);
    EXPECT_FALSE(s.secret);
    EXPECT_FALSE(s.multiline);
    EXPECT_FALSE(s.read_only);
    EXPECT_FALSE(s.autoplay);
    EXPECT_FALSE(s.loop);
    EXPECT_FALSE(s.muted);
    EXPECT_FALSE(s.controls);
}

// A null layer has to be accepted and must resolve like a layer that exists but holds nothing.
// Passing "Hover" for the empty layer shows that an active state alone changes no field.
TEST(StyleResolve, NoLayerAndEmptyLayerGiveDefaults)
{
    expect_defaults(resolve_style(nullptr, {}));
    WLayer root;
    expect_defaults(resolve_style(layer(&root, "Plain"), {"Hover"}));
}

// The member pointer lets one loop compare any double field, so covering another attribute takes
// just one more row.
struct NumberCase {
    const char* attribute;
    double ResolvedStyle::*field;
};

// All attributes are set on one layer and resolved together, so a field that reads its neighbour's
// attribute shows up as a wrong number.
TEST(StyleResolve, NumberFieldsReadTheirAttributes)
{
    const NumberCase cases[] = {
        {"Corner Radii.Top Left", &ResolvedStyle::radius_tl},
        {"Corner Radii.Top Right", &ResolvedStyle::radius_tr},
        {"Corner Radii.Bottom Left", &ResolvedStyle::radius_bl},
        {"Corner Radii.Bottom Right", &ResolvedStyle::radius_br},
        {"Margins.Left", &ResolvedStyle::margin_l},
        {"Margins.Top", &ResolvedStyle::margin_t},
        {"Margins.Right", &ResolvedStyle::margin_r},
        {"Margins.Bottom", &ResolvedStyle::margin_b},
        {"Padding.Left", &ResolvedStyle::padding_l},
        {"Padding.Top", &ResolvedStyle::padding_t},
        {"Padding.Right", &ResolvedStyle::padding_r},
        {"Padding.Bottom", &ResolvedStyle::padding_b},
        {"Font.Size", &ResolvedStyle::font_size},
        {"Font.Weight", &ResolvedStyle::font_weight},
        {"Layout.Spacing", &ResolvedStyle::spacing},
        {"Layout.Grow", &ResolvedStyle::grow},
        {"Layout.Shrink", &ResolvedStyle::shrink},
        {"Size.Width", &ResolvedStyle::width},
        {"Size.Height", &ResolvedStyle::height},
        {"Size.Height Viewport", &ResolvedStyle::height_viewport},
        {"Size.Max Width", &ResolvedStyle::max_width},
        {"Aspect Ratio", &ResolvedStyle::aspect_ratio},
        {"Transform.Offset Y", &ResolvedStyle::translate_y},
        {"Transform.Offset X", &ResolvedStyle::translate_x},
        {"Transform.Rotation", &ResolvedStyle::rotation},
        {"Opacity", &ResolvedStyle::opacity},
    };
    WLayer root;
    WLayer* l = layer(&root, "L");
    // Values count up from 2, which gives every row its own number and keeps clear of the defaults
    // 0, 1 and -1. "Corner Radii.Top Left" gets 2, "Corner Radii.Top Right" gets 3, and so on up
    // to "Opacity" with 27, which also shows that opacity is passed on without being limited to 1.
    double value = 2;
    for (const auto& c : cases)
        set(l, c.attribute, value++);
    const ResolvedStyle s = resolve_style(l, {});
    // The counter restarts so that the second walk over the table expects the same numbers in the
    // same order as the first one stored.
    value = 2;
    for (const auto& c : cases)
        EXPECT_EQ(s.*c.field, value++) << c.attribute;
}

struct TextCase {
    const char* attribute;
    std::string ResolvedStyle::*field;
};

// Each attribute stores its own name behind "v ", for example "v Font.Family", so the expected
// text is unique per row and a mix-up names the attribute that was read instead.
TEST(StyleResolve, TextFieldsReadTheirAttributes)
{
    const TextCase cases[] = {
        {"Text Color", &ResolvedStyle::text_color}, {"Font.Family", &ResolvedStyle::font_family},
        {"Layout.Direction", &ResolvedStyle::direction}, {"Layout.Align", &ResolvedStyle::cross_align},
        {"Layout.Justify", &ResolvedStyle::justify}, {"Layout.Scroll", &ResolvedStyle::scroll},
        {"Text", &ResolvedStyle::text}, {"Placeholder", &ResolvedStyle::placeholder},
        {"Fit", &ResolvedStyle::fit}, {"Data", &ResolvedStyle::qr_data},
        {"Intent", &ResolvedStyle::intent}, {"Overlay", &ResolvedStyle::overlay},
        {"Href", &ResolvedStyle::href}, {"Tag", &ResolvedStyle::tag},
        {"Anchor", &ResolvedStyle::anchor}, {"Bind", &ResolvedStyle::bind},
    };
    WLayer root;
    WLayer* l = layer(&root, "L");
    for (const auto& c : cases)
        set(l, c.attribute, std::string("v ") + c.attribute);
    set(l, "Source", std::string("icon.svg"));
    const ResolvedStyle s = resolve_style(l, {});
    for (const auto& c : cases)
        EXPECT_EQ(s.*c.field, std::string("v ") + c.attribute) << c.attribute;
    // A single "Source" attribute feeds both the icon and the media field, which is why it stands
    // outside the one-to-one table. Nothing sets a code background here, so that field must stay
    // empty.
    EXPECT_EQ(s.icon_source, "icon.svg");
    EXPECT_EQ(s.media_source, "icon.svg");
    EXPECT_EQ(s.code_bg, "");
}

// Values are not converted between types. The text "12" does not become the number 12, true does
// not become a width of 1, and the numbers 5 and 3 do not become text. Each mismatch gives the
// field's zero or empty value.
TEST(StyleResolve, WrongValueTypesGiveZeroOrEmpty)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Font.Size", std::string("12"));
    set(l, "Size.Width", true);
    set(l, "Fill", 5.0);
    set(l, "Text", 3.0);
    const ResolvedStyle s = resolve_style(l, {});
    EXPECT_EQ(s.font_size, 0);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.fill, "");
    EXPECT_EQ(s.text, "");
}

// Visible defaults to true and Secret to false, so checking both with the same value tells "read
// as true or false" apart from "ignored, default kept".
struct FlagCase {
    const char* name;
    WValue value;
    bool expected_visible;
    bool expected_secret;
};

// Only a number decides a flag: 0 means false and any other listed number, even -1, means true. A
// boolean, a text or an empty value leaves the default, so "boolean false" still yields a visible
// layer and "boolean true" does not make it secret.
TEST(StyleResolve, FlagsAreNumbers)
{
    const FlagCase cases[] = {
        {"zero", 0.0, false, false},
        {"two", 2.0, true, true},
        {"negative", -1.0, true, true},
        {"boolean false", false, true, false},
        {"boolean true", true, true, false},
        {"text", std::string("1"), true, false},
        {"empty", std::monostate{}, true, false},
    };
    for (const auto& c : cases) {
        // A new tree per case keeps a value from the previous row from influencing this one.
        WLayer root;
        WLayer* l = layer(&root, "L");
        set(l, "Visible", c.value);
        set(l, "Secret", c.value);
        const ResolvedStyle s = resolve_style(l, {});
        EXPECT_EQ(s.visible, c.expected_visible) << c.name;
        EXPECT_EQ(s.secret, c.expected_secret) << c.name;
    }
}

TEST(StyleResolve, EveryFlagFollowsTheNumberRule)
{
    const std::pair<const char*, bool ResolvedStyle::*> flags[] = {
        {"Visible", &ResolvedStyle::visible},     {"Collapsed", &ResolvedStyle::collapsed},
        {"Secret", &ResolvedStyle::secret},       {"Multiline", &ResolvedStyle::multiline},
        {"Read Only", &ResolvedStyle::read_only}, {"Wrap", &ResolvedStyle::wrap},
        {"Autoplay", &ResolvedStyle::autoplay},   {"Loop", &ResolvedStyle::loop},
        {"Muted", &ResolvedStyle::muted},         {"Controls", &ResolvedStyle::controls},
    };
    // Both numbers are needed. With 0 the flags that default to true, Visible and Wrap, must
    // change; with 1 the ones that default to false must change. One pass alone could not tell a
    // flag that was read from one left at its default.
    for (double number : {0.0, 1.0}) {
        WLayer root;
        WLayer* l = layer(&root, "L");
        for (const auto& [name, field] : flags)
            set(l, name, number);
        const ResolvedStyle s = resolve_style(l, {});
        for (const auto& [name, field] : flags)
            EXPECT_EQ(s.*field, number != 0) << name;
    }
}

// These two fields tell a missing attribute from one without a usable number. Missing gives the
// defaults 1 and -1, while a text, a boolean or an empty value gives 0. Flags behave differently,
// as they keep their default in that situation.
TEST(StyleResolve, OpacityAndShrinkWithoutNumberAreZero)
{
    for (const WValue& value : {WValue(std::string("x")), WValue(true), WValue()}) {
        WLayer root;
        WLayer* l = layer(&root, "L");
        set(l, "Opacity", value);
        set(l, "Layout.Shrink", value);
        const ResolvedStyle s = resolve_style(l, {});
        EXPECT_EQ(s.opacity, 0);
        EXPECT_EQ(s.shrink, 0);
    }
}

TEST(StyleResolve, StateValuesApply)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Fill", std::string("#ff000000"));
    set_state(l, "Fill", "Hover", std::string("#ff111111"));
    // This value needs both states at once. With only Hover active the plain Hover value is used;
    // with both active this one is chosen over it. The call below names the states as Selected,
    // Hover, so their order in the list must not matter.
    set_state(l, "Fill", "Hover:Selected", std::string("#ff222222"));
    EXPECT_EQ(resolve_style(l, {}).fill, "#ff000000");
    EXPECT_EQ(resolve_style(l, {"Hover"}).fill, "#ff111111");
    EXPECT_EQ(resolve_style(l, {"Selected", "Hover"}).fill, "#ff222222");
}

// Attributes are gathered in one pass: as with find_attribute, the later of two
// attributes of the same name is the one read, and links and state values hold.
TEST(StyleResolve, LaterAttributeOfTheSameNameWinsAndLinksHold)
{
    WLayer root;
    WLayer* theme = layer(&root, "Theme");
    set(theme, "Primary", std::string("#ff0000ff"));
    set_state(theme, "Primary", "Hover", std::string("#ff00ff00"));
    WLayer* l = layer(&root, "L");
    // wMake is called directly so that the layer really holds two attributes named "Fill". The
    // child layer made between them puts something other than an attribute in the middle of the
    // sequence that gets gathered.
    Wendra::wMake<Wendra::WAttribute>(l, "Fill")->set_value(std::string("first"));
    layer(l, "Border");
    // The later "Fill" has no value of its own but links to the theme's "Primary". The active
    // states must reach through the link: without a state the result is Primary's base colour,
    // with Hover it is Primary's Hover colour.
    Wendra::wMake<Wendra::WAttribute>(l, "Fill")->create_link(theme->find_attribute("Primary"));
    Wendra::wMake<Wendra::WAttribute>(l, "Size.Width")->set_value(3.0);
    Wendra::wMake<Wendra::WAttribute>(l, "Size.Width")->set_value(std::string("not a number"));
    // Confirms first that find_attribute picks the later attribute, so that the width check below
    // compares against the same choice. That width is 0, because the later text hides the earlier
    // 3 instead of falling back to it.
    ASSERT_EQ(l->find_attribute("Size.Width")->as<std::string>(), "not a number");
    EXPECT_EQ(resolve_style(l, {}).fill, "#ff0000ff");
    EXPECT_EQ(resolve_style(l, {"Hover"}).fill, "#ff00ff00");
    EXPECT_EQ(resolve_style(l, {}).width, 0);
}

// The positions are WValue and not double so that rows can also hold a text or a boolean.
struct GradientCase {
    const char* name;
    WValue start;
    WValue end;
    const char* expected;
};

// Two colour texts replace the plain "Fill" by "position:colour,position:colour". Positions are
// not limited to 0 to 1, so -0.5 and 100 pass through. They are rounded and lose trailing zeros:
// 0.1234567 becomes 0.123457 and 1e-9 becomes 0. A tiny negative number must print as 0 and not as
// -0. A position that is not a number counts as 0, so the text "0.5" is not parsed.
TEST(StyleResolve, GradientText)
{
    const GradientCase cases[] = {
        {"unit", 0.0, 1.0, "0:#ff3a3c42,1:#ff42454d"},
        {"fractions", 0.25, 0.5, "0.25:#ff3a3c42,0.5:#ff42454d"},
        {"negative and large", -0.5, 100.0, "-0.5:#ff3a3c42,100:#ff42454d"},
        {"rounded to six digits", 0.1234567, 1e-9, "0.123457:#ff3a3c42,0:#ff42454d"},
        {"tiny negative", -1e-9, 2.5, "0:#ff3a3c42,2.5:#ff42454d"},
        {"not numbers", std::string("0.5"), true, "0:#ff3a3c42,0:#ff42454d"},
    };
    for (const auto& c : cases) {
        WLayer root;
        WLayer* l = layer(&root, "L");
        set(l, "Fill", std::string("#ffffffff"));
        set(l, "Fill.Start Color", std::string("#ff3a3c42"));
        set(l, "Fill.End Color", std::string("#ff42454d"));
        set(l, "Fill.Start", c.start);
        set(l, "Fill.End", c.end);
        const ResolvedStyle s = resolve_style(l, {});
        EXPECT_EQ(s.fill, c.expected) << c.name;
        EXPECT_TRUE(s.fill_is_gradient) << c.name;
    }
}

// Missing positions both read as 0. A gradient needs both colours as texts: with only the start
// colour the plain "Fill" is used, and with a number as the end colour and no "Fill" the result is
// empty.
TEST(StyleResolve, GradientWithoutPositionsAndWithOneColour)
{
    WLayer root;
    WLayer* both = layer(&root, "Both");
    set(both, "Fill.Start Color", std::string("#ff000001"));
    set(both, "Fill.End Color", std::string("#ff000002"));
    EXPECT_EQ(resolve_style(both, {}).fill, "0:#ff000001,0:#ff000002");

    WLayer* one = layer(&root, "One");
    set(one, "Fill", std::string("#ff123456"));
    set(one, "Fill.Start Color", std::string("#ff000001"));
    const ResolvedStyle s = resolve_style(one, {});
    EXPECT_EQ(s.fill, "#ff123456");
    EXPECT_FALSE(s.fill_is_gradient);

    WLayer* end_not_text = layer(&root, "EndNotText");
    set(end_not_text, "Fill.Start Color", std::string("#ff000001"));
    set(end_not_text, "Fill.End Color", 3.0);
    EXPECT_EQ(resolve_style(end_not_text, {}).fill, "");
}

// A comma decimal point would turn "0.5:A,1:B" into "0,5:A,1:B", which splits into three stops.
TEST(StyleResolve, GradientPositionsIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The query returns a pointer into storage that a later setlocale call may overwrite, so the
    // name is copied before the locale changes.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    std::locale saved_global;
    try {
        // The C++ global locale is separate from what setlocale changes, so both are switched. If
        // the C++ library cannot build this locale, the test goes on with just the C locale
        // changed, and saved_global still holds the current global locale.
        saved_global = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::exception&) {
    }
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Fill.Start Color", std::string("#ff000001"));
    set(l, "Fill.End Color", std::string("#ff000002"));
    set(l, "Fill.Start", 0.5);
    set(l, "Fill.End", 1.25);
    const std::string fill = resolve_style(l, {}).fill;
    // The style is already resolved at this point, so the locales go back before the result is
    // checked. Setting a named C++ global locale also sets the C locale, therefore the setlocale
    // call comes last and has the final say.
    std::locale::global(saved_global);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(fill, "0.5:#ff000001,1.25:#ff000002");
}

// Three decoys surround the right layer: an attribute named "Border", a layer named "Borders" and
// a second "Border" layer. Among layers of the same name the first one counts, unlike attributes,
// where the later one does.
TEST(StyleResolve, BorderLayerIsTheFirstChildLayerNamedBorder)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Border", std::string("an attribute, not a layer"));
    layer(l, "Borders");
    WLayer* border = layer(l, "Border");
    set(border, "Fill", std::string("#ff00ff00"));
    WLayer* second = layer(l, "Border");
    set(second, "Fill", std::string("#ffff0000"));
    set(second, "Thickness", 4.0);
    const ResolvedStyle s = resolve_style(l, {});
    EXPECT_EQ(s.border_fill, "#ff00ff00");
    EXPECT_FALSE(s.border_is_gradient);
    // The second layer's thickness of 4 must not leak in. The first "Border" has none, so the
    // result is 0 and the two layers are not merged.
    EXPECT_EQ(s.border_thickness, 0);

    set(border, "Thickness", 2.0);
    set(border, "Fill.Start Color", std::string("#ff000001"));
    set(border, "Fill.End Color", std::string("#ff000002"));
    set(border, "Fill.End", 1.0);
    // The border follows the same gradient rule as the layer's own fill: "Fill.Start" is missing
    // and reads as 0, "Fill.End" is 1. The layer's own fill stays empty, as the border's colours
    // belong to the border fields alone.
    const ResolvedStyle g = resolve_style(l, {});
    EXPECT_EQ(g.border_fill, "0:#ff000001,1:#ff000002");
    EXPECT_TRUE(g.border_is_gradient);
    EXPECT_EQ(g.border_thickness, 2);
    EXPECT_EQ(g.fill, "");
}

// Border thickness comes from the "Border" child layer alone, so the same attribute on the layer
// itself has no effect.
TEST(StyleResolve, ThicknessOfTheLayerItselfIsNotABorder)
{
    WLayer root;
    WLayer* l = layer(&root, "L");
    set(l, "Thickness", 3.0);
    EXPECT_EQ(resolve_style(l, {}).border_thickness, 0);
}

} // namespace
} // namespace Tavrin
