/*
 * Checks the exact text SvgAnimator produces when it freezes an animated SVG at a given time. Most
 * checks are table rows: a BakeCase goes to the SmilBake test, which builds an animator from the
 * document, bakes it at one time and compares the whole string. The four suites cover the kinds of
 * track, timing, non-finite numbers, and the edits made to the text. The plain tests at the end
 * cover the animated and duration queries, repeated bakes and moves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "svg/tsvganim.h"
#include "tests/support/param_name.h"

using Tavrin::SvgAnimator;

namespace {

// NaN compares false with everything, itself included, so as a time it falls outside every range
// check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of a suite: a document, a time and the full document expected back. The comparison is
// byte for byte, so quotes, spaces and number format all count.
struct BakeCase {
    // Free text. PrintTo shows it, and it goes with the case index to case_name to form the test's
    // name.
    const char* name;
    std::string svg;
    // Milliseconds, whatever unit dur uses in the document. It is a double so that rows can pass
    // 500.5, NaN or infinity.
    double t;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BakeCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const BakeCase& c, std::ostream* os) { *os << c.name << " @ " << c.t; }

class SmilBake : public ::testing::TestWithParam<BakeCase> {};

// Every row gets its own animator, so no row can depend on an earlier bake. Numbers are expected
// with six significant digits: 123456.789 appears as 123457, and the sine of 180 degrees, which is
// not quite zero in a double, as 1.22465e-16.
TEST_P(SmilBake, BakesExactText) {
    const BakeCase& c = GetParam();
    SvgAnimator animator(c.svg);
    EXPECT_EQ(animator.bake(c.t), c.expected);
}

// One full turn about (12, 12) per second, without end. At 500 ms the angle is 180 degrees, which
// maps the origin to (24, 24); those are the last two matrix numbers.
const std::string kSpinner =
    R"~(<svg viewBox="0 0 24 24"><g><animateTransform attributeName="transform" type="rotate" )~"
    R"~(values="0 12 12;360 12 12" dur="1s" repeatCount="indefinite"/><path d="M12 2v4"/></g></svg>)~";

// The spinner after a bake: the animateTransform is gone, the g has gained a transform, and the
// path is untouched. At angle 0 the matrix contains "-0", the negated sine of zero, so callers
// must spell it that way.
std::string spinner_frame(const std::string& matrix) {
    return "<svg viewBox=\"0 0 24 24\"><g transform=\"matrix(" + matrix + ")\"><path d=\"M12 2v4\"/></g></svg>";
}

// An element with one animation child, baked: the child is cut and `attr` written on the element.
std::string one(const std::string& animation) { return "<svg><rect>" + animation + "</rect></svg>"; }
// The attributes follow the tag name directly, so a non-empty argument must begin with a space. An
// empty one means that nothing was written although the animation was still cut.
std::string rect_with(const std::string& attrs) { return "<svg><rect" + attrs + "></rect></svg>"; }

// Three values without keyTimes lie at 0, 1000 and 2000 ms, so 500 ms is half way down, at 0.5.
const std::string kOpacity010 = R"~(<animate attributeName="opacity" values="1;0;1" dur="2s"/>)~";
// Inside its one second x is the time divided by 100; afterwards it stays at 10.
const std::string kRamp = R"~(<animate attributeName="x" from="0" to="10" dur="1s"/>)~";
// The same ramp, but time wraps: 2500 ms is 500 ms into the third cycle and gives 5.
const std::string kLoop = R"~(<animate attributeName="x" from="0" to="10" dur="1s" repeatCount="indefinite"/>)~";

// Shows how each kind of track fills the matrix (a,b,c,d,e,f) or a plain attribute. A missing
// number gets a default: one translate number leaves y at 0, one scale number serves both axes,
// and a rotate needs three numbers to have a centre, so "180 5" turns about the origin. The
// additive row pins the order of the product: the element's own translate(5,5) comes first, then
// scale 2, giving 2,0,0,2,5,5; the other order would give an offset of 10,10. The circle wraps
// 1200 ms to 200, so r is 5 + 0.2 * 5 = 6.
INSTANTIATE_TEST_SUITE_P(
    TrackKinds, SmilBake,
    ::testing::Values(
        BakeCase{"rotate about centre, half way", kSpinner, 500,
                 spinner_frame("-1,1.22465e-16,-1.22465e-16,-1,24,24")},
        BakeCase{"rotate at start", kSpinner, 0, spinner_frame("1,0,-0,1,0,0")},
        BakeCase{"rotate wraps each cycle", kSpinner, 3500, spinner_frame("-1,1.22465e-16,-1.22465e-16,-1,24,24")},
        BakeCase{"rotate two numbers turns about the origin",
                 one(R"~(<animateTransform type="rotate" from="0 5" to="180 5" dur="1s"/>)~"), 1000,
                 rect_with(R"~( transform="matrix(-1,1.22465e-16,-1.22465e-16,-1,0,0)")~")},
        BakeCase{"translate", one(R"~(<animateTransform type="translate" from="0 0" to="10 20" dur="1s"/>)~"), 250,
                 rect_with(R"~( transform="matrix(1,0,0,1,2.5,5)")~")},
        BakeCase{"translate one number", one(R"~(<animateTransform type="translate" values="0;10" dur="1000ms"/>)~"),
                 500, rect_with(R"~( transform="matrix(1,0,0,1,5,0)")~")},
        BakeCase{"scale one number", one(R"~(<animateTransform type="scale" from="1" to="3" dur="2s"/>)~"), 1000,
                 rect_with(R"~( transform="matrix(2,0,0,2,0,0)")~")},
        BakeCase{"scale two numbers", one(R"~(<animateTransform type="scale" from="1 1" to="2 4" dur="1s"/>)~"), 500,
                 rect_with(R"~( transform="matrix(1.5,0,0,2.5,0,0)")~")},
        BakeCase{"skewX animates as a rotation",
                 one(R"~(<animateTransform type="skewX" from="0" to="180" dur="1s"/>)~"), 1000,
                 rect_with(R"~( transform="matrix(-1,1.22465e-16,-1.22465e-16,-1,0,0)")~")},
        BakeCase{"animate on transform by type",
                 one(R"~(<animate attributeName="transform" type="scale" from="1" to="2" dur="1s"/>)~"), 500,
                 rect_with(R"~( transform="matrix(1.5,0,0,1.5,0,0)")~")},
        BakeCase{"additive composes with the own transform",
                 R"~(<svg><g transform="translate(5,5)"><animateTransform type="scale" from="1" to="3" dur="1s" additive="sum"/></g></svg>)~",
                 500, R"~(<svg><g transform="matrix(2,0,0,2,5,5)"></g></svg>)~"},
        BakeCase{"opacity", one(kOpacity010), 500, rect_with(R"~( opacity="0.5")~")},
        BakeCase{"scalar attribute", R"~(<svg><circle r="5"><animate attributeName="r" from="5" to="10" dur="1s" repeatCount="indefinite"/></circle></svg>)~",
                 1200, R"~(<svg><circle r="6"></circle></svg>)~"},
        BakeCase{"stroke-dashoffset", one(R"~(<animate attributeName="stroke-dashoffset" values="0;-40" dur="1s"/>)~"),
                 250, rect_with(R"~( stroke-dashoffset="-10")~")}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

// Time picks a segment, then a fraction within it. With keyTimes 0;0.8;1, 400 ms is half of the
// first segment (5) and 900 ms half of the second (15). At 500.5 ms the second segment of 0;10;0
// is 0.001 done, hence 9.99. The spline has its x controls at one and two thirds, so progress p
// becomes p cubed: 250 ms is half of the first segment, and 0.125 * 100 = 12.5. Lists of unequal
// length blend only the numbers they share, but a time before the first key returns the first
// value whole. With from 1 and by 10 the end is 11, so half way is 6.
INSTANTIATE_TEST_SUITE_P(
    Timing, SmilBake,
    ::testing::Values(
        BakeCase{"no dur shows the last value", one(R"~(<animate attributeName="x" from="0" to="7"/>)~"), 0,
                 rect_with(R"~( x="7")~")},
        BakeCase{"finite track holds its last value", one(kRamp), 5000, rect_with(R"~( x="10")~")},
        BakeCase{"finite track at its end", one(kRamp), 1000, rect_with(R"~( x="10")~")},
        BakeCase{"negative time shows the first value", one(kRamp), -100, rect_with(R"~( x="0")~")},
        BakeCase{"opacity 1;0;1 over 2s, after the end", one(kOpacity010), 2000, rect_with(R"~( opacity="1")~")},
        BakeCase{"numeric repeatCount plays once",
                 one(R"~(<animate attributeName="x" from="0" to="10" dur="1s" repeatCount="3"/>)~"), 1500,
                 rect_with(R"~( x="10")~")},
        BakeCase{"infinite track repeats", one(kLoop), 2500, rect_with(R"~( x="5")~")},
        BakeCase{"infinite track before zero clamps to the first key", one(kLoop), -250, rect_with(R"~( x="0")~")},
        BakeCase{"keyTimes", one(R"~(<animate attributeName="x" values="0;10;20" keyTimes="0;0.8;1" dur="1s"/>)~"), 400,
                 rect_with(R"~( x="5")~")},
        BakeCase{"keyTimes second segment",
                 one(R"~(<animate attributeName="x" values="0;10;20" keyTimes="0;0.8;1" dur="1s"/>)~"), 900,
                 rect_with(R"~( x="15")~")},
        BakeCase{"keyTimes of the wrong count are spread evenly",
                 one(R"~(<animate attributeName="x" values="0;10;20" keyTimes="0;1" dur="1s"/>)~"), 250,
                 rect_with(R"~( x="5")~")},
        BakeCase{"middle key reached by the first segment",
                 one(R"~(<animate attributeName="x" values="0;10;0" dur="1s"/>)~"), 500, rect_with(R"~( x="10")~")},
        BakeCase{"just past the middle key",
                 one(R"~(<animate attributeName="x" values="0;10;0" dur="1s"/>)~"), 500.5, rect_with(R"~( x="9.99")~")},
        BakeCase{"repeated key time jumps",
                 one(R"~(<animate attributeName="x" values="0;10;20;30" keyTimes="0;0.5;0.5;1" dur="1s"/>)~"), 750,
                 rect_with(R"~( x="25")~")},
        BakeCase{"spline easing",
                 one(R"~(<animate attributeName="x" values="0;100;200" calcMode="spline" keySplines="0.333333333333 0 0.666666666667 0; 0 0 1" dur="1s"/>)~"),
                 250, rect_with(R"~( x="12.5")~")},
        BakeCase{"spline list shorter than the segments is linear after",
                 one(R"~(<animate attributeName="x" values="0;100;200" calcMode="spline" keySplines="0.333333333333 0 0.666666666667 0" dur="1s"/>)~"),
                 750, rect_with(R"~( x="150")~")},
        BakeCase{"keySplines without calcMode spline are linear",
                 one(R"~(<animate attributeName="x" values="0;100" keySplines="0.333333333333 0 0.666666666667 0" dur="1s"/>)~"),
                 500, rect_with(R"~( x="50")~")},
        BakeCase{"value lists of different lengths interpolate the common numbers",
                 one(R"~(<animateTransform type="translate" values="0 4;10" dur="1s"/>)~"), 500,
                 rect_with(R"~( transform="matrix(1,0,0,1,5,0)")~")},
        BakeCase{"whole first value outside the key range",
                 one(R"~(<animateTransform type="translate" values="0 4;10" dur="1s"/>)~"), -1,
                 rect_with(R"~( transform="matrix(1,0,0,1,0,4)")~")},
        BakeCase{"from and by", one(R"~(<animate attributeName="x" from="1" by="10" dur="1s"/>)~"), 500,
                 rect_with(R"~( x="6")~")},
        BakeCase{"by adds over the shorter list",
                 one(R"~(<animateTransform type="scale" from="1 2" by="5" dur="1s"/>)~"), 1000,
                 rect_with(R"~( transform="matrix(6,0,0,2,0,0)")~")}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

// A NaN time shows the first key, as does an infinite one on a repeating track, where it has no
// place in a cycle. On output a non-finite result writes nothing: the animation is still cut and
// the element's own attribute stays. This is decided for the moment baked, so a track from nan to
// 1 writes 1 at its end. The last track is chosen before that test, so x stays 7 and does not fall
// back to the earlier track's 2. For transforms the composed matrix counts: 1e200 under
// translate(1) is finite and written, while 1e200 * 1e200 overflows a double and keeps the own
// text.
INSTANTIATE_TEST_SUITE_P(
    NonFinite, SmilBake,
    ::testing::Values(
        BakeCase{"NaN time shows the first key", one(kLoop), kNaN, rect_with(R"~( x="0")~")},
        BakeCase{"NaN time on a finite track", one(kRamp), kNaN, rect_with(R"~( x="0")~")},
        BakeCase{"infinite time on a repeating track", one(kLoop), kInf, rect_with(R"~( x="0")~")},
        BakeCase{"infinite time on a finite track ends it", one(kRamp), kInf, rect_with(R"~( x="10")~")},
        BakeCase{"minus infinity", one(kRamp), -kInf, rect_with(R"~( x="0")~")},
        BakeCase{"NaN duration", one(R"~(<animate attributeName="x" from="3" to="10" dur="nan" repeatCount="indefinite"/>)~"),
                 500, rect_with(R"~( x="3")~")},
        BakeCase{"NaN last key time never reads past the keys",
                 one(R"~(<animate attributeName="x" values="0;10;20" keyTimes="0;0.2;nan" dur="1s"/>)~"), 500,
                 rect_with(R"~( x="0")~")},
        BakeCase{"a NaN value leaves the attribute out",
                 one(R"~(<animate attributeName="x" from="nan" to="1" dur="1s"/>)~"), 0, rect_with("")},
        BakeCase{"an infinite value leaves the attribute out",
                 one(R"~(<animate attributeName="x" from="1e400" to="1e400" dur="1s"/>)~"), 0, rect_with("")},
        BakeCase{"a finite value of the same track is written",
                 one(R"~(<animate attributeName="x" from="nan" to="1" dur="1s"/>)~"), 1000, rect_with(R"~( x="1")~")},
        BakeCase{"a non-finite value keeps the document's own",
                 R"~(<svg><rect x="7" opacity="0.3"><animate attributeName="x" from="-1e400" to="0" dur="1s"/><animate attributeName="opacity" values="nan;1" dur="1s"/></rect></svg>)~",
                 0, R"~(<svg><rect x="7" opacity="0.3"></rect></svg>)~"},
        BakeCase{"a non-finite last track hides an earlier finite one",
                 R"~(<svg><rect x="7"><animate attributeName="x" from="2" to="3" dur="1s"/><animate attributeName="x" from="nan" to="0" dur="1s"/></rect></svg>)~",
                 0, R"~(<svg><rect x="7"></rect></svg>)~"},
        BakeCase{"one non-finite matrix number keeps the own transform",
                 R"~(<svg><g transform="translate(1)"><animateTransform type="scale" from="1e200" to="1" dur="1s" additive="sum"/><rect/></g></svg>)~",
                 0, R"~(<svg><g transform="matrix(1e+200,0,0,1e+200,1,0)"><rect/></g></svg>)~"},
        BakeCase{"an overflowing product keeps the own transform",
                 R"~(<svg><g transform="scale(1e200)"><animateTransform type="scale" from="1e200" to="1" dur="1s" additive="sum"/><rect/></g></svg>)~",
                 0, R"~(<svg><g transform="scale(1e200)"><rect/></g></svg>)~"},
        BakeCase{"a NaN rotation inserts no transform",
                 one(R"~(<animateTransform type="rotate" from="nan 1 1" to="0" dur="1s"/>)~"), 0, rect_with("")}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

// A quoted attribute is replaced between its own quotes, here y='2'. Others are inserted right
// after the tag name. A bare or unquoted attribute has no value range to edit, so it also gets an
// inserted one and its old text remains. An animation is cut only if it gave a track or was
// recognised without one, like "to" alone; the unsupported fill stays. An element that is not
// closed has no end to cut at, so it stays in the text yet still drives its parent. In the
// additive row the scale ignores the earlier translate track, which would have added 50 to the
// offset.
INSTANTIATE_TEST_SUITE_P(
    Output, SmilBake,
    ::testing::Values(
        BakeCase{"existing attribute replaced in place",
                 R"~(<svg><rect x="1" y='2'><animate attributeName="y" from="0" to="4" dur="1s"/></rect></svg>)~", 500,
                 R"~(<svg><rect x="1" y='2'></rect></svg>)~"},
        BakeCase{"inserted attributes: transform, opacity, then scalars by name",
                 R"~(<svg><rect y="1"><animate attributeName="x" from="0" to="10" dur="1s"/><animate attributeName="width" from="0" to="4" dur="1s"/><animate attributeName="opacity" from="0" to="1" dur="1s"/><animateTransform type="translate" from="0" to="2" dur="1s"/></rect></svg>)~",
                 500,
                 R"~(<svg><rect transform="matrix(1,0,0,1,1,0)" opacity="0.5" width="2" x="5" y="1"></rect></svg>)~"},
        BakeCase{"bare attribute gets a new one instead of an edit at offset 0",
                 R"~(<svg><rect opacity x="1"><animate attributeName="opacity" from="0" to="1" dur="1s"/></rect></svg>)~",
                 500, R"~(<svg><rect opacity="0.5" opacity x="1"></rect></svg>)~"},
        BakeCase{"unquoted attribute gets a new one",
                 R"~(<svg><rect opacity=1><animate attributeName="opacity" from="0" to="1" dur="1s"/></rect></svg>)~", 500,
                 R"~(<svg><rect opacity="0.5" opacity=1></rect></svg>)~"},
        BakeCase{"later transform animation wins",
                 one(R"~(<animateTransform type="translate" from="0" to="10" dur="1s"/><animateTransform type="scale" from="1" to="3" dur="1s"/>)~"),
                 500, rect_with(R"~( transform="matrix(2,0,0,2,0,0)")~")},
        BakeCase{"additive composes with the own transform, not the other track",
                 R"~(<svg><g transform="translate(5,5)"><animateTransform type="translate" from="0" to="100" dur="1s"/><animateTransform type="scale" from="1" to="3" dur="1s" additive="sum"/></g></svg>)~",
                 500, R"~(<svg><g transform="matrix(2,0,0,2,5,5)"></g></svg>)~"},
        BakeCase{"small and large numbers",
                 R"~(<svg><rect><animate attributeName="x" from="0" to="0.00001" dur="1s"/><animate attributeName="y" from="0" to="123456789" dur="1s"/><animate attributeName="r" from="0" to="1" dur="3ms"/></rect></svg>)~",
                 1, R"~(<svg><rect r="0.333333" x="1e-08" y="123457"></rect></svg>)~"},
        BakeCase{"to alone is consumed without a track",
                 R"~(<svg><rect><animate attributeName="opacity" to="0" dur="1s"/></rect></svg>)~", 0,
                 R"~(<svg><rect></rect></svg>)~"},
        BakeCase{"unsupported attribute stays",
                 R"~(<svg><rect><animate attributeName="fill" from="red" to="blue" dur="1s"/></rect></svg>)~", 500,
                 R"~(<svg><rect><animate attributeName="fill" from="red" to="blue" dur="1s"/></rect></svg>)~"},
        BakeCase{"animation without a parent stays",
                 R"~(<animate attributeName="x" from="0" to="1" dur="1s"/><svg/>)~", 500,
                 R"~(<animate attributeName="x" from="0" to="1" dur="1s"/><svg/>)~"},
        BakeCase{"prefixed animation element stays",
                 R"~(<svg><rect><svg:animate attributeName="x" from="0" to="1" dur="1s"/></rect></svg>)~", 500,
                 R"~(<svg><rect><svg:animate attributeName="x" from="0" to="1" dur="1s"/></rect></svg>)~"},
        BakeCase{"animation inside a comment stays",
                 R"~(<svg><rect><!--<animate attributeName="x" from="0" to="1" dur="1s"/>--></rect></svg>)~", 500,
                 R"~(<svg><rect><!--<animate attributeName="x" from="0" to="1" dur="1s"/>--></rect></svg>)~"},
        BakeCase{"unclosed animation element is not cut",
                 R"~(<svg><g><animate attributeName="opacity" from="0" to="1" dur="1s">)~", 500,
                 R"~(<svg><g opacity="0.5"><animate attributeName="opacity" from="0" to="1" dur="1s">)~"},
        BakeCase{"animation with an end tag is cut whole",
                 R"~(<svg><g><animate attributeName="opacity" from="0" to="1" dur="1s"> x </animate></g></svg>)~", 500,
                 R"~(<svg><g opacity="0.5"></g></svg>)~"},
        BakeCase{"nested cut element goes with the outer one",
                 R"~(<svg><g><animate attributeName="opacity" from="0" to="1" dur="1s"><animate attributeName="opacity" from="0" to="1" dur="1s"/></animate></g></svg>)~",
                 500, R"~(<svg><g opacity="0.5"></g></svg>)~"},
        BakeCase{"text around the document stays",
                 "<?xml version=\"1.0\"?>\n<!-- c -->\n<svg>\n  <rect>" + kRamp + "</rect>\n</svg>\ntrailing", 500,
                 "<?xml version=\"1.0\"?>\n<!-- c -->\n<svg>\n  <rect x=\"5\"></rect>\n</svg>\ntrailing"},
        BakeCase{"UTF-8 and entities pass through",
                 "<svg><text>\xc3\xa9&amp;</text><rect>" + kRamp + "</rect></svg>", 500,
                 "<svg><text>\xc3\xa9&amp;</text><rect x=\"5\"></rect></svg>"},
        BakeCase{"empty text", "", 500, ""}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

} // namespace

// An animation counts only if it yields a track: "to" alone and fill report false. A track without
// dur counts as animated with duration 0, so a zero duration doesn't mean a still image. Two
// tracks of 1000 and 2500 ms report 2500.
TEST(SmilAnimator, ReportsAnimationAndDuration) {
    const struct {
        std::string svg;
        bool animated;
        double duration;
    } cases[] = {
        {"", false, 0},
        {"<svg><rect/></svg>", false, 0},
        {kSpinner, true, 1000},
        {one(kRamp) + one(R"~(<animate attributeName="x" from="0" to="1" dur="2.5s"/>)~"), true, 2500},
        {one(R"~(<animate attributeName="x" from="0" to="1"/>)~"), true, 0},
        {one(R"~(<animate attributeName="opacity" to="1" dur="1s"/>)~"), false, 0},
        {one(R"~(<animate attributeName="fill" from="red" to="blue" dur="1s"/>)~"), false, 0},
    };
    for (const auto& c : cases) {
        SvgAnimator animator(c.svg);
        // The rows have no names, so a failure prints the document instead.
        EXPECT_EQ(animator.animated(), c.animated) << c.svg;
        EXPECT_EQ(animator.duration_ms(), c.duration) << c.svg;
    }
}

TEST(SmilAnimator, BakeIsAPureFunctionOfTime) {
    // Const, so the test also requires that bake can be called on a const animator.
    const SvgAnimator animator(kSpinner);
    const std::string first = animator.bake(250);
    // The result is dropped on purpose. This bake at 270 degrees lies between two at 90, so any
    // position kept from one call to the next would change the second result.
    animator.bake(750);
    EXPECT_EQ(animator.bake(250), first);
}

// Follows one animator through move construction and move assignment. Each new owner must still
// give the full baked text, which needs both the source and its tracks. The moved-from objects are
// not used again.
TEST(SmilAnimator, MovesItsImplementation) {
    SvgAnimator a(kSpinner);
    SvgAnimator b(std::move(a));
    EXPECT_TRUE(b.animated());
    EXPECT_EQ(b.bake(500), spinner_frame("-1,1.22465e-16,-1.22465e-16,-1,24,24"));
    // The target already holds a document without animation, so the checks after the assignment
    // show that its old state was replaced.
    SvgAnimator c("<svg/>");
    c = std::move(b);
    EXPECT_TRUE(c.animated());
    EXPECT_EQ(c.bake(0), spinner_frame("1,0,-0,1,0,0"));
    static_assert(!std::is_copy_constructible_v<SvgAnimator>);
    static_assert(!std::is_copy_assignable_v<SvgAnimator>);
    // An animator can't be copied, so std::vector has no copy to fall back on when it grows; a
    // move that can't throw keeps its strong exception guarantee.
    static_assert(std::is_nothrow_move_constructible_v<SvgAnimator>);
}
