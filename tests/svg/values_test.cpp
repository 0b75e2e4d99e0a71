/*
 * Checks how SVG attribute text becomes numbers, durations, pieces and matrices, and how numbers
 * become text again. The C library serves as the reference for single numbers, with strtod for
 * reading and printf for writing. Lists, durations and transforms are compared with tables of
 * expected results. Matrices are compared as text through the same number formatter that the last
 * two tests check, so a formatter failure can show up in the transform test too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "svg/svg_values.h"

using namespace Tavrin::svganim;

namespace {

std::string format(double v) {
    std::string out;
    append_number(out, v);
    return out;
}

// Six significant digits hide differences in the last bits but keep residues such as 6.12323e-17,
// the cosine of 90 degrees in floating point. The order a to f is that of the arguments of
// matrix().
std::string mat_text(const Mat& m) {
    std::string out;
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        if (!out.empty()) out += ',';
        append_number(out, v);
    }
    return out;
}

} // namespace

TEST(SvgValues, ReadNumberAgreesWithCStrtod) {
    const char* texts[] = {"10", "-5e1x", "+3", " \t\n\v\f\r7", ".5", "5.", ".", "-", "+.e3", "1e", "1e+",
                           "1e+5", "1.5.5", "0x1p4", "0x", "0x.8", "0xg", "0x1.8P1z", "-0X10", "0x.p1", "inf",
                           "-Infinity", "infinit", "nan", "NAN(abc)x", "nan(", "1e400", "-1e400", "1e-400",
                           "4.9e-324", "2.2250738585072014e-308", "00012", "abc", "", "0x1p99999", "0x1p-99999",
                           "--5", "+-5", "-+5", "- 5", "-0x-1"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        char* end = nullptr;
        const double expected = std::strtod(text, &end);
        double value = -12345;
        // The return value is the count of characters consumed, with leading blanks included, and
        // 0 means no number. An unfinished exponent is given back: "1e+" consumes only the "1".
        const std::size_t used = read_number(text, value);
        EXPECT_EQ(used, static_cast<std::size_t>(end - text));
        // Without a number only the zero length is compared, so the test demands nothing of value.
        if (used == 0) continue;
        // NaN is unequal even to itself, so its kind and its sign are compared instead.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value));
            EXPECT_EQ(std::signbit(value), std::signbit(expected));
        } else {
            EXPECT_EQ(value, expected);
        }
    }
}

// Text that starts no number is skipped, and a number ends where it can grow no further. In
// "10--5" the first minus is passed over and -5 is read; "1.5.5" splits before its second point.
TEST(SvgValues, ParseDoublesReadsEveryNumber) {
    EXPECT_EQ(parse_doubles("10,20 -5e1x"), (std::vector<double>{10, 20, -50}));
    EXPECT_EQ(parse_doubles("0 12 12;360"), (std::vector<double>{0, 12, 12, 360}));
    EXPECT_EQ(parse_doubles("1.5.5"), (std::vector<double>{1.5, 0.5}));
    EXPECT_EQ(parse_doubles("10--5 +-2"), (std::vector<double>{10, -5, -2}));
    EXPECT_EQ(parse_doubles("rotate(45deg)"), (std::vector<double>{45}));
    // The explicit length keeps the NUL and the 5 inside the view, so the result shows that
    // reading stops at the NUL.
    EXPECT_EQ(parse_doubles(std::string_view("4 \0 5", 5)), (std::vector<double>{4}));
    EXPECT_TRUE(parse_doubles("none").empty());
    const auto special = parse_doubles("inf x nan");
    ASSERT_EQ(special.size(), 2u);
    EXPECT_TRUE(std::isinf(special[0]));
    EXPECT_TRUE(std::isnan(special[1]));
}

// A bare number counts as milliseconds and a suffix of s multiplies by 1000. Another unit is
// ignored, so "2min" gives 2, and text that doesn't begin with a number gives 0.
TEST(SvgValues, DurationsInMilliseconds) {
    const struct {
        const char* text;
        double ms;
    } cases[] = {{" 0.5s ", 500}, {"1.5", 1.5}, {"1.5s", 1500}, {"250ms", 250}, {"250", 250}, {"", 0},
                 {"ms", 0},       {"s", 0},     {"2min", 2},    {"x1s", 0},     {"3 s", 3000}};
    for (const auto& c : cases) EXPECT_EQ(parse_duration_ms(c.text), c.ms) << c.text;
}

TEST(SvgValues, TrimAndSplit) {
    EXPECT_EQ(trim(" \t\r\nab c\n"), "ab c");
    // Vertical tab and form feed stay, although read_number skips them as leading blanks.
    EXPECT_EQ(trim("\vab\f"), "\vab\f");
    EXPECT_EQ(trim(" \n "), "");
    // Pieces are trimmed and then dropped if empty, so the blank between the semicolons yields
    // nothing.
    EXPECT_EQ(split("a; ;b;", ';'), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_TRUE(split("", ';').empty());
    EXPECT_EQ(split(" a b  c ", ' '), (std::vector<std::string_view>{"a", "b", "c"}));
}

// Functions apply from left to right, each in the space set up by those before it: scale(2)
// followed by translate(1,1) moves by 2, not 1. Calls with too few arguments, no closing bracket
// or an unsupported name leave the identity. Rotating by 180 about (12, 12) gives the offset 12 +
// 12 = 24.
TEST(SvgValues, TransformLists) {
    const struct {
        const char* text;
        const char* matrix;
    } cases[] = {
        {"translate(10) rotate(90)", "6.12323e-17,1,-1,6.12323e-17,10,0"},
        {"matrix(1 2 3)", "1,0,0,1,0,0"},
        {"skewX(30)", "1,0,0,1,0,0"},
        {"scale(2)translate(1,1)", "2,0,0,2,2,2"},
        {"scale(2, 3)", "2,0,0,3,0,0"},
        {"matrix(1,2,3,4,5,6,7)", "1,2,3,4,5,6"},
        {"rotate(90 1 1", "1,0,0,1,0,0"},
        {"rotate (180, 12, 12)", "-1,1.22465e-16,-1.22465e-16,-1,24,24"},
        {"scalerotate(90)", "6.12323e-17,1,-1,6.12323e-17,0,0"},
        {"translate()", "1,0,0,1,0,0"},
        {"translate(5 5) scale(2)", "2,0,0,2,5,5"},
        {"rotate(rotate(rotate(", "1,0,0,1,0,0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mat_text(parse_transform_list(c.text)), c.matrix) << c.text;
        // Composing while reading gives what composing the read functions gives.
        EXPECT_EQ(mat_text(compose_transform(parse_transform_fns(c.text))), c.matrix) << c.text;
    }
}

// Scientific form starts when the exponent is below -4 or reaches 6, so 0.0001 and 123456 stay
// plain while 1e-5 and 1e6 don't. Trailing zeros go, which turns 24.0000001 into 24.
TEST(SvgValues, NumbersFormattedAsSixSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.5, "0.5"},           {1e-5, "1e-05"}, {1e6, "1e+06"},  {123456, "123456"},
                 {1234567, "1.23457e+06"}, {-0.0, "-0"},  {0.0001, "0.0001"}, {1.0 / 3, "0.333333"},
                 {INFINITY, "inf"},        {-INFINITY, "-inf"}, {NAN, "nan"}, {24.0000001, "24"}};
    for (const auto& c : cases) EXPECT_EQ(format(c.value), c.text);
}

TEST(SvgValues, FormattingAgreesWithCPrintf) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        // Scaling by a random power of ten spreads the values over both sides of the switch to
        // scientific form.
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6g", v);
        // An assertion stops at the first mismatch instead of reporting up to 20000 of them.
        ASSERT_EQ(format(v), expected) << v;
    }
}
