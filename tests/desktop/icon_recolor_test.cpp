/*
 * Feeds SVG texts and a colour to recolor_svg and compares the whole result, so a change anywhere
 * else in the text fails too. A path, rect, circle or ellipse takes the colour when it has a
 * non-empty id, a fill attribute other than "none", and no mention in an exclude comment. If its
 * fill points to a gradient, the reference stays and that gradient's stops are recoloured instead.
 * Each case is one table row, run by a single parameterised test.
 */
#include <string>

#include "desktop/icon_widget_p.h"
#include "media_test_support.h"
#include "tests/support/param_name.h"

namespace {

using Tavrin::detail::recolor_svg;

// One input and its exact expected output. The text in what serves both as the test name and as
// the failure description.
struct RecolorCase {
    const char* what;
    std::string svg;
    std::string color;
    std::string expected;
};

// GoogleTest finds this overload by argument lookup and prints the short description on failure;
// otherwise it would dump the bytes of the struct.
void PrintTo(const RecolorCase& c, std::ostream* os)
{
    *os << c.what;
}

class Recolor : public ::testing::TestWithParam<RecolorCase> {};

TEST_P(Recolor, Rewrites)
{
    const RecolorCase& c = GetParam();
    EXPECT_EQ(recolor_svg(QString::fromStdString(c.svg), c.color).toStdString(), c.expected);
}

// Two gradients appended to several cases. The first has one stop coloured by attribute and one by
// style property, with a line break between them, so both forms and multi-line text are covered.
// The second shows whether a change to one gradient leaks into the other.
const std::string kGradients =
    R"~(<defs><linearGradient id="g1"><stop offset="0" stop-color="#111"/>)~"
    "\n"
    R"~(<stop offset="1" style="stop-color: #222; stop-opacity:1"/></linearGradient>)~"
    R"~(<radialGradient id="g2"><stop stop-color="#333"/></radialGradient></defs>)~";

// The raw strings use ~ as delimiter because texts such as fill="url(#g1)" contain a bracket
// followed by a quote, which would end a plain raw string. As an example of the rules, exclude =
// "a  b" with two spaces still names just a and b, so of three rects only c turns red. The exclude
// comment counts wherever it stands, even after the element. Quoting and spacing may change only
// in a fill that is rewritten: fill = "#000" becomes fill="#ff00ff00". The descriptions contain
// spaces, which test names may not, so case_name builds the name from the index and the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Recolor,
    ::testing::Values(
        RecolorCase{"path with id takes the colour", R"~(<path id="a" d="M0 0" fill="#000"/>)~", "red",
                    R"~(<path id="a" d="M0 0" fill="red"/>)~"},
        RecolorCase{"excluded id and element without id keep their fills",
                    R"~(<!-- exclude="eye" --><path id="eye" fill="#fff"/><path fill="#000"/>)~", "red",
                    R"~(<!-- exclude="eye" --><path id="eye" fill="#fff"/><path fill="#000"/>)~"},
        RecolorCase{"exclude list with double space excludes both",
                    R"~(<!--exclude = "a  b"--><rect id="a" fill="#1"/><rect id="b" fill="#2"/><rect id="c" fill="#3"/>)~",
                    "red",
                    R"~(<!--exclude = "a  b"--><rect id="a" fill="#1"/><rect id="b" fill="#2"/><rect id="c" fill="red"/>)~"},
        RecolorCase{"exclude comment after the element still applies",
                    R"~(<circle id="dot" fill="#000"/><!-- exclude="dot" -->)~", "red",
                    R"~(<circle id="dot" fill="#000"/><!-- exclude="dot" -->)~"},
        RecolorCase{"fill none is kept", R"~(<rect id="r" fill="none"/>)~", "red", R"~(<rect id="r" fill="none"/>)~"},
        RecolorCase{"empty fill takes the colour", R"~(<rect id="r" fill=""/>)~", "red", R"~(<rect id="r" fill="red"/>)~"},
        RecolorCase{"spaced fill attribute is written anew", R"~(<ellipse id="e" fill = "#000" rx="2"/>)~", "#ff00ff00",
                    R"~(<ellipse id="e" fill="#ff00ff00" rx="2"/>)~"},
        RecolorCase{"empty id is left alone", R"~(<path id="" fill="#000"/>)~", "red", R"~(<path id="" fill="#000"/>)~"},
        RecolorCase{"no fill attribute is left alone", R"~(<path id="a" d="M0 0"/>)~", "red", R"~(<path id="a" d="M0 0"/>)~"},
        RecolorCase{"style fill property is not replaced", R"~(<path id="a" style="fill:#000"/>)~", "red",
                    R"~(<path id="a" style="fill:#000"/>)~"},
        RecolorCase{"other elements are left alone", R"~(<g id="g" fill="#000"><polygon id="p" fill="#000"/></g>)~",
                    "red", R"~(<g id="g" fill="#000"><polygon id="p" fill="#000"/></g>)~"},
        RecolorCase{"only whole element names match", R"~(<paths id="a" fill="#000"/><rect id="b" fill="#000">)~",
                    "red", R"~(<paths id="a" fill="#000"/><rect id="b" fill="red">)~"},
        RecolorCase{"empty colour changes nothing", R"~(<path id="a" fill="url(#g1)"/>)~" + kGradients, "",
                    R"~(<path id="a" fill="url(#g1)"/>)~" + kGradients},
        RecolorCase{"gradient fill recolours the stops of that gradient only",
                    R"~(<path id="a" fill="url(#g1)"/>)~" + kGradients, "red",
                    R"~(<path id="a" fill="url(#g1)"/>)~"
                    R"~(<defs><linearGradient id="g1"><stop offset="0" stop-color="red"/>)~"
                    "\n"
                    R"~(<stop offset="1" style="stop-color: red; stop-opacity:1"/></linearGradient>)~"
                    R"~(<radialGradient id="g2"><stop stop-color="#333"/></radialGradient></defs>)~"},
        RecolorCase{"gradient named by a style property",
                    R"~(<rect id="r" style="fill: url( #g2)"/>)~" + kGradients, "blue",
                    R"~(<rect id="r" style="fill: url( #g2)"/>)~"
                    R"~(<defs><linearGradient id="g1"><stop offset="0" stop-color="#111"/>)~"
                    "\n"
                    R"~(<stop offset="1" style="stop-color: #222; stop-opacity:1"/></linearGradient>)~"
                    R"~(<radialGradient id="g2"><stop stop-color="blue"/></radialGradient></defs>)~"},
        RecolorCase{"gradient of an excluded element is not recoloured",
                    R"~(<!-- exclude="a" --><path id="a" fill="url(#g2)"/>)~" + kGradients, "red",
                    R"~(<!-- exclude="a" --><path id="a" fill="url(#g2)"/>)~" + kGradients},
        RecolorCase{"non-ASCII text survives", "<text>\xc3\xa9</text><rect id=\"r\" fill=\"#000\"/>", "red",
                    "<text>\xc3\xa9</text><rect id=\"r\" fill=\"red\"/>"}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.what); });

}  // namespace
