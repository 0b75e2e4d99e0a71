/*
 * Checks how parse_theme_json fills a TTheme from JSON text and what the theme then answers
 * through display_id, value and color. One table lists texts that must parse, with the values
 * expected and the keys that must be missing. A second table lists texts that must be refused
 * without touching the theme passed in. Separate tests cover colours, the canonical defaults and
 * number reading under a different process locale.
 */
#include <clocale>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ttheme.h"

namespace Tavrin {
namespace {

using Wendra::WValue;

// The label is used directly as the test's name, so it must be unique within the table and consist
// of letters, digits and underscores only. Keys of the theme that are named in neither values nor
// absent go unchecked.
struct ParseCase {
    const char* label;
    std::string json;
    std::string id;                          // expected display id
    std::map<std::string, WValue> values;    // expected subset of the values
    std::vector<std::string> absent;         // keys that must not be stored
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short label instead
// of dumping the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class ThemeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ThemeParse, ReadsTheFirstMember) {
    const auto& c = GetParam();
    TTheme theme;
    ASSERT_TRUE(parse_theme_json(c.json, theme)) << c.json;
    EXPECT_EQ(theme.display_id(), c.id);
    for (const auto& [key, expected] : c.values) {
        // The optional separates a key stored with an empty value from a key that is not stored. A
        // JSON null must give the first, "_meta" the second. The assertion also guards the
        // dereference below it.
        const auto stored = theme.value(key);
        ASSERT_TRUE(stored.has_value()) << key;
        EXPECT_EQ(*stored, expected) << key;
    }
    for (const auto& key : c.absent) {
        EXPECT_FALSE(theme.value(key).has_value()) << key;
    }
}

// The display id prefers the publisher, falls back to the uuid when the publisher is missing or
// not a text, and is otherwise the bare name. A "Gradient" array becomes four keys only if it
// holds exactly two texts with a colon; other arrays are stored as an empty value. Each text
// splits at its first colon, so "  .5e1 :rgb(1:2)" gives position 5 and colour "rgb(1:2)", while
// the unreadable position "x" gives 0. Members apply in order, so a "Gradient.Start" after the
// pair replaces the pair's 0 with 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeParse,
    ::testing::Values(
        ParseCase{"publisher", R"({"N": {"_meta": {"publisher": "P", "uuid": "U"}, "Primary": "#111"}})", "N (P)",
                  {{"Primary", std::string("#111")}}, {"_meta"}},
        ParseCase{"uuid_only", R"({"N": {"_meta": {"uuid": "U"}}})", "N (U)", {}, {"_meta"}},
        ParseCase{"bare_name", R"({"N": {}})", "N", {}, {}},
        ParseCase{"meta_not_object_ignored", R"({"N": {"_meta": "P"}})", "N", {}, {"_meta"}},
        ParseCase{"meta_non_text_fields", R"({"N": {"_meta": {"publisher": 5, "uuid": "U"}}})", "N (U)", {}, {}},
        ParseCase{"gradient_pair",
                  R"({"N": {"Gradient": ["0.25:#3a3c42", "1:#42454d"]}})",
                  "N",
                  {{"Gradient.Start", 0.25},
                   {"Gradient.Start Color", std::string("#3a3c42")},
                   {"Gradient.End", 1.0},
                   {"Gradient.End Color", std::string("#42454d")}},
                  {"Gradient"}},
        ParseCase{"gradient_three_texts", R"({"N": {"Gradient": ["0:#000", "0.5:#111", "1:#222"]}})", "N",
                  {{"Gradient", WValue{}}}, {"Gradient.Start", "Gradient.End Color"}},
        ParseCase{"gradient_without_colon", R"({"N": {"Gradient": ["0:#000", "#111"]}})", "N",
                  {{"Gradient", WValue{}}}, {"Gradient.Start", "Gradient.End"}},
        ParseCase{"gradient_text", R"({"N": {"Gradient": "0:#000"}})", "N", {{"Gradient", std::string("0:#000")}},
                  {"Gradient.Start"}},
        ParseCase{"gradient_bad_position_and_colon_colour",
                  R"j({"N": {"Gradient": ["x:#000", "  .5e1 :rgb(1:2)"]}})j",
                  "N",
                  {{"Gradient.Start", 0.0},
                   {"Gradient.Start Color", std::string("#000")},
                   {"Gradient.End", 5.0},
                   {"Gradient.End Color", std::string("rgb(1:2)")}},
                  {}},
        ParseCase{"member_types",
                  R"({"N": {"Primary": 5, "Big": 18446744073709551615, "Neg": -2, "Flag": true,
                             "Nothing": null, "List": [1], "Obj": {"a": 1}}})",
                  "N",
                  {{"Primary", 5.0},
                   {"Big", 18446744073709551615.0},
                   {"Neg", -2.0},
                   {"Flag", true},
                   {"Nothing", WValue{}},
                   {"List", WValue{}},
                   {"Obj", WValue{}}},
                  {}},
        ParseCase{"later_duplicate_wins", R"({"N": {"Primary": "#111", "Primary": "#222"}})", "N",
                  {{"Primary", std::string("#222")}}, {}},
        ParseCase{"gradient_keys_after_pair_win",
                  R"({"N": {"Gradient": ["0:#000", "1:#111"], "Gradient.Start": 0.5}})", "N",
                  {{"Gradient.Start", 0.5}, {"Gradient.End", 1.0}}, {}},
        ParseCase{"only_first_top_level_member", R"({"First": {"Primary": "#1"}, "Second": {"Primary": "#2"}})",
                  "First", {{"Primary", std::string("#1")}}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

struct RejectCase {
    const char* label;
    std::string json;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.label; }

class ThemeReject : public ::testing::TestWithParam<RejectCase> {};

// The theme is filled beforehand because a refused text must leave it as it was: a caller can go
// on using its previous theme when parsing returns false.
TEST_P(ThemeReject, IsNotATheme) {
    TTheme theme;
    theme.name = "Kept";
    theme.values["Primary"] = std::string("#abc");
    EXPECT_FALSE(parse_theme_json(GetParam().json, theme));
    EXPECT_EQ(theme.name, "Kept");
    EXPECT_EQ(theme.color("Primary"), "#abc");
}

// A theme is an object whose first member has a non-empty name and an object as its body. Parsing
// is strict as well: comments, text after the closing brace and bytes that are not valid UTF-8
// make the whole text fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeReject,
    ::testing::Values(RejectCase{"empty_text", ""}, RejectCase{"invalid", "{"}, RejectCase{"null", "null"},
                      RejectCase{"empty_object", "{}"}, RejectCase{"empty_array", "[]"},
                      RejectCase{"array", R"([{"Primary": "#fff"}])"}, RejectCase{"text", R"("Dark")"},
                      RejectCase{"number", "5"}, RejectCase{"boolean", "true"},
                      RejectCase{"body_not_object", R"({"N": "#fff"})"},
                      RejectCase{"body_array", R"({"N": ["#fff"]})"},
                      RejectCase{"empty_name", R"({"": {"Primary": "#fff"}})"},
                      RejectCase{"comment", "// theme\n{\"N\": {}}"},
                      RejectCase{"trailing_garbage", R"({"N": {}} x)"},
                      RejectCase{"invalid_utf8", "{\"N\": {\"Primary\": \"\xff\"}}"}),
    [](const auto& info) { return std::string(info.param.label); });

// A stored value that is not a text, here the number 5, looks the same through color as a missing
// key. Code that has to tell them apart needs value instead.
TEST(Theme, ColorIsEmptyForMissingOrNonText) {
    TTheme theme;
    ASSERT_TRUE(parse_theme_json(R"({"N": {"Primary": 5, "Foreground": "#fff"}})", theme));
    EXPECT_EQ(theme.color("Primary"), "");
    EXPECT_EQ(theme.color("Missing"), "");
    EXPECT_EQ(theme.color("Foreground"), "#fff");
}

TEST(Theme, CanonicalDefaultsInOrder) {
    const auto& defaults = TTheme::canonical_defaults();
    // The list is compared as a sequence, so the order counts as well as the contents.
    const std::vector<std::pair<std::string, WValue>> expected{
        {"Foreground", std::string("#e3e3e3")},     {"Gradient.Start", 0.0},
        {"Gradient.Start Color", std::string("#3a3c42")}, {"Gradient.End", 1.0},
        {"Gradient.End Color", std::string("#42454d")},   {"Primary", std::string("#36393f")},
        {"Secondary", std::string("#2f3136")},        {"Tertiary", std::string("#25272b")},
    };
    EXPECT_EQ(defaults, expected);
    // Comparing addresses shows that each call returns the same object and does not build a new
    // list, so a reference to it stays usable.
    EXPECT_EQ(&defaults, &TTheme::canonical_defaults());
}

// The toolkit sets LC_NUMERIC from the environment; gradient positions must not follow it.
TEST(Theme, GradientPositionsIgnoreTheProcessLocale) {
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    TTheme theme;
    const bool ok = parse_theme_json(R"({"N": {"Gradient": ["0.25:#000", "0,75:#fff"]}})", theme);
    // The locale is restored before the first assertion, because a failing ASSERT_TRUE leaves the
    // test at once and would carry the German locale into later tests.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(theme.value("Gradient.Start"), WValue(0.25));
    // A reader that followed the locale would take "0,75" as 0.75 and stop at the point in "0.25".
    // Both checks together show that only the point counts as decimal separator.
    EXPECT_EQ(theme.value("Gradient.End"), WValue(0.0));
}

}  // namespace
}  // namespace Tavrin
