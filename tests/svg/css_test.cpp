/*
 * Checks CSS animation in SvgAnimator, from the small text scanners up to the finished picture.
 * The table tests wrap a style sheet and a body into an SVG, bake it at one time in milliseconds
 * and compare the whole output text, in which the style element is gone and the computed
 * attributes are written into the elements. Three tables share one fixture and cover transforms
 * and other properties, timing, and selectors. The tests after them call the scanners in svganim
 * directly, or build the animator's Impl to look at its tracks and at what those share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "svg/svg_css.h"
#include "svg/svg_impl.h"
#include "svg/tsvganim.h"
#include "tests/support/param_name.h"

using Tavrin::SvgAnimator;

namespace {

// The name is free text with spaces, and case_name turns it into a valid test name. The time t is
// in milliseconds and may be NaN or lie beyond the end of the animation.
struct CssCase {
    const char* name;
    std::string svg;
    double t;
    std::string expected;
};

void PrintTo(const CssCase& c, std::ostream* os) { *os << c.name << " @ " << c.t; }

class CssBake : public ::testing::TestWithParam<CssCase> {};

// The comparison is exact, so the place of a new attribute, the number format and untouched markup
// are all part of what is checked.
TEST_P(CssBake, BakesExactText) {
    const CssCase& c = GetParam();
    EXPECT_EQ(SvgAnimator(c.svg).bake(c.t), c.expected);
}

// Builds the input, while frame builds the expected output around the same kind of body. The only
// difference is the style element, which baking cuts out.
std::string styled(const std::string& css, const std::string& body) {
    return "<svg><style>" + css + "</style>" + body + "</svg>";
}
std::string frame(const std::string& body) { return "<svg>" + body + "</svg>"; }

const std::string kSpin = "@keyframes spin{from{transform:rotate(0deg)}to{transform:rotate(360deg)}}";
// With the 2 s duration used in many cases, 500 ms is at 25 percent, half way between the keys at
// 0 and 50 percent, so the opacity is 0.6, the middle of 1 and 0.2. The same value returns at 1500
// ms on the way back up.
const std::string kFade = "@keyframes fade { 0% { opacity: 1 } 50% { opacity: 0.2 } 100% { opacity: 1 } }";
const std::string kMove = "@keyframes move { 0% { offset-distance: 0% } 100% { offset-distance: 100% } }";
// Strings at namespace scope are initialised from top to bottom within a source file, so this one
// has to stay below kSpin, from which it is built.
const std::string kSpinner = styled(kSpin + ".spin{animation:spin 1s linear infinite}", R"~(<g class="spin"><path d="M0 0"/></g>)~");

// The baked transform is written in front of the attributes the element already has, hence its
// place before class.
std::string spun(const std::string& matrix) {
    return frame(R"~(<g transform="matrix()~" + matrix + R"~()" class="spin"><path d="M0 0"/></g>)~");
}

// At 250 of 1000 ms the rotation is 90 degrees; its cosine prints as 6.12323e-17 and not 0 because
// a double cannot hold a quarter turn in radians exactly. When both keys list the same functions,
// their arguments are interpolated, so rotate(0) to rotate(180deg) passes through 90 degrees.
// Averaging those two matrices would give 0 and collapse the shape. Different lists do fall back
// to the matrices: identity and scale(2) translate(10,0), which is 2,0,0,2,20,0, meet half way at
// 1.5,0,0,1.5,10,0.
INSTANTIATE_TEST_SUITE_P(
    Spinner, CssBake,
    ::testing::Values(
        CssCase{"start", kSpinner, 0, spun("1,0,0,1,0,0")},
        CssCase{"quarter turn", kSpinner, 250, spun("6.12323e-17,1,-1,6.12323e-17,0,0")},
        CssCase{"half turn", kSpinner, 500, spun("-1,1.22465e-16,-1.22465e-16,-1,0,0")},
        CssCase{"three quarters", kSpinner, 750, spun("-1.83697e-16,-1,1,-1.83697e-16,0,0")},
        CssCase{"next cycle", kSpinner, 1250, spun("6.12323e-17,1,-1,6.12323e-17,0,0")},
        CssCase{"rotate(0) to rotate(180deg) does not collapse half way",
                styled("@keyframes h{from{transform:rotate(0)}to{transform:rotate(180deg)}} g{animation:h 2s}", "<g/>"),
                1000, frame(R"~(<g transform="matrix(6.12323e-17,1,-1,6.12323e-17,0,0)"/>)~")},
        CssCase{"finite keyframed transform ends on its last key",
                styled("@keyframes h{from{transform:rotate(0)}to{transform:translate(2,3) rotate(180deg)}} g{animation:h 2s}", "<g/>"),
                5000, frame(R"~(<g transform="matrix(-1,1.22465e-16,-1.22465e-16,-1,2,3)"/>)~")},
        CssCase{"same function lists interpolate every argument",
                styled("@keyframes k{from{transform:translate(0px,0px) rotate(0deg)}to{transform:translate(10px,20px) rotate(90deg)}} rect{animation:k 1s}",
                       "<rect/>"),
                500, frame(R"~(<rect transform="matrix(0.707107,0.707107,-0.707107,0.707107,5,10)"/>)~")},
        CssCase{"different function lists interpolate the matrix",
                styled("@keyframes k{from{transform:translate(0,0)}to{transform:scale(2) translate(10,0)}} rect{animation:k 1s}",
                       "<rect/>"),
                500, frame(R"~(<rect transform="matrix(1.5,0,0,1.5,10,0)"/>)~")},
        CssCase{"transform-origin does not apply to keyframes",
                styled(kSpin + ".spin{animation:spin 1s infinite;transform-origin:12px 12px}", R"~(<g class="spin"/>)~"), 500,
                frame(R"~(<g transform="matrix(-1,1.22465e-16,-1.22465e-16,-1,0,0)" class="spin"/>)~")}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

// Distance along a path is a share of its length: 'm10 10 l 30 40' is 50 long, so half way is
// 25,30. A static rotate(45deg) around 12,12 moves the origin to 12 and 12 - 16.97056 = -4.97056.
// Only numeric origins count, and keyframed transforms ignore them. The cubic-bezier row places
// its x handles at one and two thirds, which makes x run evenly, so with both y handles at 0 the
// result at one half is 0.5 cubed, 0.125. Keys at nan or inf are dropped, leaving 1 and 0.5 with
// 0.75 between them.
INSTANTIATE_TEST_SUITE_P(
    Properties, CssBake,
    ::testing::Values(
        CssCase{"opacity keyframes", styled(kFade + " circle { animation: fade 2s infinite }", "<circle/>"), 500,
                frame(R"~(<circle opacity="0.6"/>)~")},
        CssCase{"opacity at the middle key", styled(kFade + " circle { animation: fade 2s infinite }", "<circle/>"), 1000,
                frame(R"~(<circle opacity="0.2"/>)~")},
        CssCase{"opacity replaces the attribute", styled(kFade + " circle { animation: fade 2s infinite }", R"~(<circle opacity="1"/>)~"),
                1500, frame(R"~(<circle opacity="0.6"/>)~")},
        CssCase{"opacity percent reads its number", styled("@keyframes p{from{opacity:50%}to{opacity:0}} rect{animation:p 1s}", "<rect/>"),
                0, frame(R"~(<rect opacity="50"/>)~")},
        CssCase{"motion along a path",
                styled(kMove + R"~( #dot { offset-path: path('M0 0 H100'); animation: move 1s } )~", R"~(<circle id="dot"/>)~"), 500,
                frame(R"~(<circle transform="matrix(1,0,0,1,50,0)" id="dot"/>)~")},
        CssCase{"motion ends at the path's end",
                styled(kMove + R"~( #dot { offset-path: path("M0 0 H100 V50"); animation: move 1s } )~", R"~(<circle id="dot"/>)~"), 5000,
                frame(R"~(<circle transform="matrix(1,0,0,1,100,50)" id="dot"/>)~")},
        CssCase{"motion along a relative path",
                styled(kMove + R"~( #dot { offset-path: path('m10 10 l 30 40'); animation: move 1s } )~", R"~(<circle id="dot"/>)~"), 500,
                frame(R"~(<circle transform="matrix(1,0,0,1,25,30)" id="dot"/>)~")},
        CssCase{"motion on a zero-length path stays at its first point",
                styled(kMove + R"~( #dot { offset-path: path('M5 6 L5 6'); animation: move 1s } )~", R"~(<circle id="dot"/>)~"), 500,
                frame(R"~(<circle transform="matrix(1,0,0,1,5,6)" id="dot"/>)~")},
        CssCase{"motion without a path gives nothing",
                styled(kMove + R"~( #dot { offset-path: none; animation: move 1s } )~", R"~(<circle id="dot"/>)~"), 500,
                frame(R"~(<circle id="dot"/>)~")},
        CssCase{"static transform with origin",
                styled(".r{transform:rotate(45deg);transform-origin:12px 12px}", R"~(<rect class="r"/>)~"), 0,
                frame(R"~(<rect transform="matrix(0.707107,0.707107,-0.707107,0.707107,12,-4.97056)" class="r"/>)~")},
        CssCase{"keyword origin is read as no origin",
                styled(".r{transform:translate(3) scale(2);transform-origin:center}", R"~(<rect class="r"/>)~"), 0,
                frame(R"~(<rect transform="matrix(2,0,0,2,3,0)" class="r"/>)~")},
        CssCase{"keyframed transform hides the static one",
                styled(kSpin + ".s{transform:scale(2);animation:spin 1s infinite}", R"~(<g class="s"/>)~"), 500,
                frame(R"~(<g transform="matrix(-1,1.22465e-16,-1.22465e-16,-1,0,0)" class="s"/>)~")},
        CssCase{"css wins over smil on the same attribute",
                styled(kFade + " circle { animation: fade 2s infinite }",
                       R"~(<circle><animate attributeName="opacity" from="0" to="0" dur="1s"/></circle>)~"),
                500, frame(R"~(<circle opacity="0.6"></circle>)~")},
        CssCase{"keyframe selector lists make one stop each",
                styled("@keyframes b{0%,100%{opacity:1}50%{opacity:0}} rect{animation:b 1s}", "<rect/>"), 750,
                frame(R"~(<rect opacity="0.5"/>)~")},
        CssCase{"non-finite keyframe offsets are dropped",
                styled("@keyframes q{nan%{opacity:0.3}0%{opacity:1}inf%{opacity:0.9}100%{opacity:0.5}-inf%{opacity:0}} rect{animation:q 1s}",
                       "<rect/>"),
                500, frame(R"~(<rect opacity="0.75"/>)~")},
        CssCase{"cubic-bezier keyframe timing",
                styled("@keyframes e{0%{opacity:0;animation-timing-function:cubic-bezier(0.333333333333,0,0.666666666667,0)}100%{opacity:1}} rect{animation:e 1s}",
                       "<rect/>"),
                500, frame(R"~(<rect opacity="0.125"/>)~")},
        CssCase{"named timing functions are linear",
                styled("@keyframes e{0%{opacity:0;animation-timing-function:ease-in}100%{opacity:1}} rect{animation:e 1s ease-out}", "<rect/>"),
                250, frame(R"~(<rect opacity="0.25"/>)~")},
        CssCase{"keyframes written out of order are sorted",
                styled("@keyframes o{to{opacity:1}from{opacity:0}} rect{animation:o 1s}", "<rect/>"), 250,
                frame(R"~(<rect opacity="0.25"/>)~")},
        CssCase{"CDATA and several style elements",
                "<svg><style><![CDATA[" + kFade + "]]></style><circle/><style>circle{animation:fade 2s}</style></svg>", 500,
                R"~(<svg><circle opacity="0.6"/></svg>)~"},
        CssCase{"webkit forms",
                styled("@-webkit-keyframes w{from{opacity:0}to{opacity:1}} rect{-webkit-animation:w 2s}", "<rect/>"), 500,
                frame(R"~(<rect opacity="0.25"/>)~")},
        CssCase{"style with only static rules is cut",
                styled("rect { fill: red; stroke: blue }", R"~(<rect fill="green"/>)~"), 0, frame(R"~(<rect fill="green"/>)~")},
        CssCase{"empty style is cut", "<svg><style> \n </style><rect/></svg>", 0, "<svg><rect/></svg>"}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

// A separate animation-duration beats the shorthand's time, but the shorthand's name beats
// animation-name. The shorthand's second time is the delay and has no effect. Only "infinite"
// repeats: with a count of 3, a 1 s animation at 1500 ms already rests on its last key. With
// infinite, 1250 ms wraps to 250 ms. Among keyframes of one name the later wins, unless it is
// empty. Results that are not finite are not written, so the element keeps its own opacity or
// transform.
INSTANTIATE_TEST_SUITE_P(
    Timing, CssBake,
    ::testing::Values(
        CssCase{"animation-duration wins over the shorthand",
                styled(kSpin + ".spin{animation:spin 1s linear infinite;animation-duration:2s}", R"~(<g class="spin"/>)~"), 500,
                frame(R"~(<g transform="matrix(6.12323e-17,1,-1,6.12323e-17,0,0)" class="spin"/>)~")},
        CssCase{"second time in the shorthand is the delay, ignored",
                styled(kSpin + ".spin{animation:spin 1s 2s infinite}", R"~(<g class="spin"/>)~"), 250,
                frame(R"~(<g transform="matrix(6.12323e-17,1,-1,6.12323e-17,0,0)" class="spin"/>)~")},
        CssCase{"default duration is one second",
                styled(kSpin + ".spin{animation-name:spin;animation-iteration-count:infinite}", R"~(<g class="spin"/>)~"), 1250,
                frame(R"~(<g transform="matrix(6.12323e-17,1,-1,6.12323e-17,0,0)" class="spin"/>)~")},
        CssCase{"milliseconds in the shorthand",
                styled(kFade + " circle { animation: 500ms fade }", "<circle/>"), 125, frame(R"~(<circle opacity="0.6"/>)~")},
        CssCase{"finite animation holds its last key",
                styled("@keyframes o{from{opacity:0}to{opacity:0.5}} rect{animation:o 1s}", "<rect/>"), 9000,
                frame(R"~(<rect opacity="0.5"/>)~")},
        CssCase{"numeric iteration count plays once",
                styled("@keyframes o{from{opacity:0}to{opacity:0.5}} rect{animation:o 1s 3}", "<rect/>"), 1500,
                frame(R"~(<rect opacity="0.5"/>)~")},
        CssCase{"shorthand name wins over animation-name",
                styled(kFade + "@keyframes o{from{opacity:0}to{opacity:0.5}} rect{animation-name:o;animation:fade 2s}", "<rect/>"), 500,
                frame(R"~(<rect opacity="0.6"/>)~")},
        CssCase{"unknown animation name gives nothing",
                styled("circle { animation: fade 1s }", "<circle/>"), 500, frame("<circle/>")},
        CssCase{"later keyframes of the same name replace earlier ones",
                styled("@keyframes o{from{opacity:0}to{opacity:1}} @keyframes o{from{opacity:0}to{opacity:0.5}} rect{animation:o 1s}", "<rect/>"),
                500, frame(R"~(<rect opacity="0.25"/>)~")},
        CssCase{"a later empty keyframes rule keeps the earlier one",
                styled("@keyframes o{from{opacity:0}to{opacity:1}} @keyframes o{ } rect{animation:o 1s}", "<rect/>"), 500,
                frame(R"~(<rect opacity="0.5"/>)~")},
        CssCase{"unclosed keyframes rule is not read",
                styled("@keyframes a{from{opacity:0}to{opacity:1} rect{animation:a 1s}", "<rect/>"), 500, frame("<rect/>")},
        CssCase{"NaN time shows the first key", kSpinner, NAN, spun("1,0,0,1,0,0")},
        CssCase{"an infinite opacity keeps the element's own",
                styled("@keyframes f{from{opacity:1e999}to{opacity:1}} rect{animation:f 1s}", R"~(<rect opacity="0.4"/><rect/>)~"),
                0, frame(R"~(<rect opacity="0.4"/><rect/>)~")},
        CssCase{"an overflowing static transform is not written",
                styled("rect{transform:scale(1e300) scale(1e300)}", R"~(<rect transform="scale(2)"/>)~"), 0,
                frame(R"~(<rect transform="scale(2)"/>)~")}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

// Only a single class, id or element name picks elements. Lists, combinators, pseudo classes and
// compounds such as rect.a match nothing, and neither does a selector with a comment before it, as
// the comment stays part of its text. A lone # compares with an empty id, which elements without
// an id also have. That includes the root, so the svg element itself receives the opacity.
INSTANTIATE_TEST_SUITE_P(
    Selectors, CssBake,
    ::testing::Values(
        CssCase{"class among several", styled(kFade + " .a { animation: fade 2s }", R"~(<rect class="b a c"/><rect class="ab"/>)~"), 500,
                frame(R"~(<rect opacity="0.6" class="b a c"/><rect class="ab"/>)~")},
        CssCase{"id", styled(kFade + " #x { animation: fade 2s }", R"~(<rect id="x"/><rect id="y"/>)~"), 500,
                frame(R"~(<rect opacity="0.6" id="x"/><rect id="y"/>)~")},
        CssCase{"element name", styled(kFade + " circle { animation: fade 2s }", "<g><circle/></g><circle/><rect/>"), 500,
                frame(R"~(<g><circle opacity="0.6"/></g><circle opacity="0.6"/><rect/>)~")},
        CssCase{"descendant, child, list and pseudo selectors pick nothing",
                styled(kFade + " g .a { animation: fade 2s } g > .a { animation: fade 2s } .a, .b { animation: fade 2s } .a:hover { animation: fade 2s }",
                       R"~(<g><rect class="a b"/></g>)~"),
                500, frame(R"~(<g><rect class="a b"/></g>)~")},
        CssCase{"compound selector picks nothing",
                styled(kFade + " rect.a { animation: fade 2s }", R"~(<rect class="a"/>)~"), 500, frame(R"~(<rect class="a"/>)~")},
        CssCase{"lone # picks elements without an id",
                styled(kFade + " # { animation: fade 2s }", R"~(<rect id="x"/><rect id=""/><rect/>)~"), 500,
                R"~(<svg opacity="0.6"><rect id="x"/><rect opacity="0.6" id=""/><rect opacity="0.6"/></svg>)~"},
        CssCase{"lone . picks nothing", styled(kFade + " . { animation: fade 2s }", R"~(<rect class=""/>)~"), 500,
                frame(R"~(<rect class=""/>)~")},
        CssCase{"selectors are case-sensitive", styled(kFade + " .A { animation: fade 2s }", R"~(<rect class="a"/>)~"), 500,
                frame(R"~(<rect class="a"/>)~")},
        CssCase{"a comment before a rule makes its selector compound",
                styled(kFade + " /* c */ .a { animation: fade 2s }", R"~(<rect class="a"/>)~"), 500,
                frame(R"~(<rect class="a"/>)~")}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.name); });

} // namespace

// Static transforms are still written by bake, but they must not make the animator report motion
// or a duration. An animation that names missing keyframes counts as not animated too, so a caller
// can rely on animated to decide whether the picture changes over time.
TEST(CssAnimator, StaticTransformsDoNotAnimate) {
    const SvgAnimator animator(styled(".r{transform:rotate(45deg)}", R"~(<rect class="r"/>)~"));
    EXPECT_FALSE(animator.animated());
    EXPECT_EQ(animator.duration_ms(), 0);
    const SvgAnimator spinner(styled(kSpin + ".spin{animation:spin 1.5s infinite}", R"~(<g class="spin"/>)~"));
    EXPECT_TRUE(spinner.animated());
    EXPECT_EQ(spinner.duration_ms(), 1500);
    EXPECT_FALSE(SvgAnimator(styled("circle { animation: fade 1s }", "<circle/>")).animated());
}

// A cubic curve adds 16 points at even steps of its parameter, the last being its end, and the M
// command adds the first, which makes 17. Line commands add a single point each.
TEST(CssScanners, FlattensCurvesIntoSixteenSamples) {
    std::vector<Tavrin::svganim::Point> points;
    Tavrin::svganim::flatten_path("M0 0 C 0 10 10 10 10 0", points);
    ASSERT_EQ(points.size(), 17u);
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[16].x, 10);
    EXPECT_EQ(points[16].y, 0);
    // The expected values are the Bernstein form of the curve, with the terms left out whose
    // control point coordinate is 0. For k = 8, t is 0.5, which gives x = 3.75 + 1.25 = 5 and y =
    // 3.75 + 3.75 = 7.5.
    for (std::size_t k = 1; k <= 16; ++k) {
        const double t = k / 16.0;
        EXPECT_NEAR(points[k].x, 3 * (1 - t) * t * t * 10 + t * t * t * 10, 1e-12);
        EXPECT_NEAR(points[k].y, 3 * (1 - t) * (1 - t) * t * 10 + 3 * (1 - t) * t * t * 10, 1e-12);
    }
}

// Malformed data ends the path and keeps the points read so far. Numbers need no separator when a
// sign or a second point starts the next one: "L10-5" is 10,-5 and "M1.5.5" is 1.5,0.5. The arc is
// not understood as a command: its seven numbers are paired up as lines to 5,5, then 0,0, then
// 1,10, and the odd last number is left over. With the M point that makes 4.
TEST(CssScanners, PathDataEdgeCases) {
    const struct {
        const char* d;
        std::size_t points;
        double last_x, last_y;
    } cases[] = {
        {"M1 2 3 4", 2, 3, 4},             // extra pairs after M are lines
        {"m1 1 2 2", 2, 3, 3},             // ... relative after m
        {"M0 0 h5 v5 H0 Z", 5, 0, 0},      // close returns to the subpath start
        {"M0 0 L1 1 Z 5 5", 3, 0, 0},      // a number after Z ends the path
        {"5 5 L1 1", 0, 0, 0},             // numbers before any command end the path
        {"M0 0 L1", 1, 0, 0},              // a missing number ends the path
        {"M0 0 A 5 5 0 0 1 10 10", 4, 1, 10},  // unknown commands' numbers run on as M's lines
        {"M0,0L10-5", 2, 10, -5},
        {"M0 0 Q 5 10 10 0", 17, 10, 0},
        {"M1.5.5", 1, 1.5, 0.5},
        {"M1e1 2E-1", 1, 10, 0.2},
    };
    for (const auto& c : cases) {
        std::vector<Tavrin::svganim::Point> points;
        Tavrin::svganim::flatten_path(c.d, points);
        ASSERT_EQ(points.size(), c.points) << c.d;
        // Some rows expect no points, and back() on an empty vector is undefined.
        if (c.points == 0) continue;
        EXPECT_DOUBLE_EQ(points.back().x, c.last_x) << c.d;
        EXPECT_DOUBLE_EQ(points.back().y, c.last_y) << c.d;
    }
}

TEST(CssScanners, DeclarationsAndTimings) {
    // Mixes usable declarations with broken ones: an empty one, a name without a colon and a value
    // without a name must not upset the rest. Names and values are trimmed, and the second "a"
    // replaces the first. The timing function is also available in a field of its own.
    const auto decl = Tavrin::svganim::parse_decls(" a : 1 ; ;b:2;a: 3 ;c; :4; animation-timing-function: cubic-bezier(1,2,3,4) ");
    EXPECT_EQ(decl.props.size(), 3u);
    EXPECT_EQ(decl.props.at("a"), "3");
    EXPECT_EQ(decl.props.at("b"), "2");
    EXPECT_EQ(decl.timing, "cubic-bezier(1,2,3,4)");

    const auto bezier = Tavrin::svganim::parse_timing("cubic-bezier(0.4, 0, 0.2, 1)");
    EXPECT_TRUE(bezier.bezier);
    EXPECT_EQ(bezier.x1, 0.4);
    EXPECT_EQ(bezier.y2, 1);
    // All four numbers are required. With three, or with a named function, the bezier flag stays
    // off, and the baking cases above show that such timing runs linearly.
    EXPECT_FALSE(Tavrin::svganim::parse_timing("cubic-bezier(0.4, 0, 0.2)").bezier);
    EXPECT_FALSE(Tavrin::svganim::parse_timing("ease-in-out").bezier);
    EXPECT_FALSE(Tavrin::svganim::parse_timing("cubic-bezier").bezier);

    // A time is plain digits with an optional fraction, directly followed by lower-case s or ms. A
    // fraction may lack the digits before its point but not those after it. Signs, exponents and
    // spaces are refused, which lets the shorthand tell times from names and keywords such as
    // infinite.
    for (const char* yes : {"1s", "250ms", ".5s", "0.25ms", "10s"}) EXPECT_TRUE(Tavrin::svganim::is_time_token(yes)) << yes;
    for (const char* no : {"s", "ms", "5.s", "1.2.3s", "-1s", "1sec", "1S", "infinite", "1 s", "1e3ms"})
        EXPECT_FALSE(Tavrin::svganim::is_time_token(no)) << no;
}

TEST(CssScanners, BlocksAndKeyframesRules) {
    // Only innermost brace pairs count as blocks: from b{c{d}} comes c with the body d, while b is
    // skipped. The selector is the text since the previous brace, untrimmed. The unclosed j{k
    // gives no block.
    const std::string css = "a{x} b{c{d}} {e} f{g{h}i}j{k";
    const auto blocks = Tavrin::svganim::find_blocks(css);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].selector, "a");
    EXPECT_EQ(blocks[1].selector, "c");
    EXPECT_EQ(blocks[1].body, "d");
    EXPECT_EQ(blocks[2].selector, " ");  // "} {e}": the space before the brace
    EXPECT_EQ(blocks[3].selector, "g");

    // A name may not begin with a digit, and the keyword must end before the name, so 1x and
    // @keyframesx are no rules. The @keyframes without a name does not swallow the next one, whose
    // brace may follow after a line break.
    const std::string kf = "@keyframes a {} @-webkit-keyframes b_c-1{} @keyframes 1x{} @keyframesx{} @keyframes @keyframes d\n{";
    const auto rules = Tavrin::svganim::find_keyframes(kf);
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].name, "a");
    EXPECT_EQ(rules[1].name, "b_c-1");
    EXPECT_EQ(rules[2].name, "d");
    // The rule stores the position of its opening brace as an index into the scanned text, so it
    // is valid only together with that same string.
    EXPECT_EQ(kf[rules[2].open], '{');
}

TEST(CssScanners, StrippingFindsRulesThatFormAcrossARemovedOne) {
    // The rules and the brace partners are both positions within css, so they have to be computed
    // from the very text that is passed along with them.
    const auto strip = [](const std::string& css) {
        return Tavrin::svganim::strip_keyframes(css, Tavrin::svganim::find_keyframes(css),
                                                Tavrin::svganim::brace_partners(css));
    };
    EXPECT_EQ(strip("x @keyframes a { from { opacity: 0 } } .y{}"), "x  .y{}");
    // Removing the rule y leaves "@keyframes x {circle{...}} .a{}". Its first part is now a
    // complete rule and has to go as well, so only " .a{}" remains. In the next line the keyword
    // itself forms only after the removal. Rules that are never closed stay in the text.
    EXPECT_EQ(strip("@keyframes x @keyframes y{}{circle{transform:scale(2)}} .a{}"), " .a{}");
    EXPECT_EQ(strip("@keyf@keyframes y{}rames z {q{}}!"), "!");
    EXPECT_EQ(strip("a @keyframes u { {} b"), "a @keyframes u { {} b");
    EXPECT_EQ(strip("@keyframes k{}@keyframes u{ c"), "@keyframes u{ c");
}

TEST(CssAnimator, RemovedRuleTextIsNotReadAsRules) {
    // After "y" goes, "@keyframes x {...}" forms and is removed too, so its inner block is no rule.
    const std::string svg =
        styled("@keyframes x @keyframes y{}{circle{transform:scale(2)}} rect{transform:scale(3)}", "<circle/><rect/>");
    EXPECT_EQ(SvgAnimator(svg).bake(0), frame(R"~(<circle/><rect transform="matrix(3,0,0,3,0,0)"/>)~"));
}

// One rule picking many elements shares its keys and its motion path between their tracks.
TEST(CssAnimator, TargetsOfOneRuleShareKeysAndPath) {
    std::string body;
    // Rectangles and circles alternate, so the first track belongs to the motion rule and the last
    // to the spin rule. The checks below rely on this when they use front and back as samples of
    // the two kinds.
    for (int i = 0; i < 50; ++i) body += R"~(<rect class="m"/><circle class="s"/>)~";
    const std::string css = kMove + kSpin + ".m{offset-path:path('M0 0 H100 V100');animation:move 1s infinite}"
                            ".s{animation:spin 2s infinite}";
    // Impl is built directly because the tracks and the data they share cannot be seen in the
    // baked text.
    const Tavrin::SvgAnimator::Impl impl(styled(css, body));
    ASSERT_EQ(impl.tracks.size(), 100u);
    const auto& first_motion = impl.tracks.front();
    const auto& first_spin = impl.tracks.back();
    ASSERT_EQ(first_motion.kind, Tavrin::svganim::TrackKind::MotionPath);
    ASSERT_EQ(first_spin.kind, Tavrin::svganim::TrackKind::Matrix);
    // Without this check the comparisons in the loop could pass simply because all the pointers
    // are null.
    ASSERT_TRUE(first_motion.path && first_motion.keys && first_spin.keys);
    for (const auto& track : impl.tracks) {
        const auto& first = track.kind == first_motion.kind ? first_motion : first_spin;
        // Compares the pointers and not what they point at. Equal copies would fail here, since
        // the point is that 50 targets hold one set of keys.
        EXPECT_EQ(track.keys, first.keys);
        EXPECT_EQ(track.path, first.path);
    }
    // Each target still moves on its own.
    const std::string baked = Tavrin::SvgAnimator(styled(css, body)).bake(250);
    // At 250 of 1000 ms the motion is a quarter along a path 200 long, which is 50,0. The text
    // searched for is that translation, and it must occur once per rectangle, 50 times in all.
    std::size_t moved = 0;
    for (std::size_t at = baked.find("matrix(1,0,0,1,50,0)"); at != std::string::npos;
         at = baked.find("matrix(1,0,0,1,50,0)", at + 1))
        ++moved;
    EXPECT_EQ(moved, 50u);
}

// The selectors of one keyframe block share one parse of its transform.
TEST(CssAnimator, KeyframeSelectorListsShareTheirTransform) {
    // The two blocks use interleaved offsets, so after sorting, the entries from one block are no
    // longer neighbours. Sharing must survive the sort and cannot depend on adjacent positions.
    const Tavrin::SvgAnimator::Impl impl(
        styled("@keyframes k{0%,50%{transform:translate(4px) rotate(10deg)}25%,100%{transform:translate(8px) rotate(20deg)}}"
               "rect{animation:k 1s}",
               "<rect/>"));
    ASSERT_EQ(impl.tracks.size(), 1u);
    const auto& keys = *impl.tracks[0].keys;
    ASSERT_EQ(keys.fns.size(), 4u);
    // Sorted by offset: 0% and 50% from the first block, 25% and 100% from the second.
    EXPECT_EQ(keys.fns[0], keys.fns[2]);
    EXPECT_EQ(keys.fns[1], keys.fns[3]);
    // Shows that sharing stops at the block. If all entries pointed at the same object, or were
    // all null, the two checks before this one would pass without meaning anything.
    EXPECT_NE(keys.fns[0], keys.fns[1]);
}
