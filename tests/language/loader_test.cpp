/*
 * Tests how declarations turn into layers and attributes, from small helpers up to whole trees.
 * The first tests check name expansion, path joining and literal conversion on their own. The
 * later ones parse short sources, lower them into a root layer and compare its dump with the
 * expected text. Most cases sit in tables whose label is printed on failure, and the order of
 * sources in a case matters because each source counts as a separate file.
 */
#include "loader_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Wendra;
using loader_test::dump;
using loader_test::lower_all;
using loader_test::parse;

WName name_of(std::vector<std::vector<std::string>> parts) { return WName{std::move(parts), 1}; }

// Each inner list of parts holds the alternatives for one segment, and texts lists the expected
// names in order.
struct ExpandCase {
    const char* label;
    std::vector<std::vector<std::string>> parts;
    std::vector<std::string> texts;
};

TEST(LoaderExpand, NamesStandForEveryCombination) {
    // The last segment varies fastest, and an empty alternative adds neither a word nor a space.
    // With {"", "A"} and {"", "B"} the four combinations are nothing, "B", "A" and "A B"; the
    // first is dropped, which leaves three names. A segment with no alternatives at all leaves no
    // combination, so the whole name expands to nothing.
    const std::vector<ExpandCase> cases = {
        {"no segments", {}, {}},
        {"words join with one space", {{"Corner"}, {"Radii"}}, {"Corner Radii"}},
        {"alternatives in order", {{"Top", "Bottom"}, {"Left"}}, {"Top Left", "Bottom Left"}},
        {"optional segment", {{"Fill"}, {"", "Hover"}}, {"Fill", "Fill Hover"}},
        {"only empty alternatives", {{""}}, {}},
        {"segment without alternatives", {{"A"}, {}}, {}},
        {"two optional segments", {{"", "A"}, {"", "B"}}, {"B", "A", "A B"}},
        {"multi-word alternative", {{"Top Left", "Bottom Right"}}, {"Top Left", "Bottom Right"}},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(name_of(c.parts)), c.texts) << c.label;
}

// Three segments of two alternatives give eight targets. The last segment becomes the attribute
// name and the ones before it the layer path, so the first two targets differ only in name: A/C|E,
// then A/C|F.
TEST(LoaderExpand, DeclarationPathsVarySlowest) {
    const auto tree = parse("(A, B)/(C, D)/(E, F): 1\n");
    // An assertion is used here because the loop below indexes the first attribute.
    ASSERT_EQ(tree.attributes.size(), 1u);
    std::vector<std::string> flat;
    for (const auto& target : expand_declaration(tree.attributes[0].declaration))
        flat.push_back(join(target.path, "/") + "|" + target.name);
    EXPECT_EQ(flat, (std::vector<std::string>{"A/C|E", "A/C|F", "A/D|E", "A/D|F", "B/C|E", "B/C|F", "B/D|E",
                                              "B/D|F"}));
}

// The dot does not add a path step. The group is joined to the name, so the path stays X while the
// two groups and two names give four attributes, with the group varying slowest.
TEST(LoaderExpand, GroupsFlattenIntoTheName) {
    const auto tree = parse("X/(Margins, Padding).(Left, Right): 1\n");
    std::vector<std::string> flat;
    for (const auto& target : expand_declaration(tree.attributes[0].declaration))
        flat.push_back(join(target.path, "/") + "|" + target.name);
    EXPECT_EQ(flat, (std::vector<std::string>{"X|Margins.Left", "X|Margins.Right", "X|Padding.Left",
                                              "X|Padding.Right"}));
}

// The empty cases matter: an empty group adds no leading dot, and an empty traversal adds no
// leading slash.
TEST(LoaderTexts, JoinFlattenAndReferencePaths) {
    EXPECT_EQ(join({}, ":"), "");
    EXPECT_EQ(join({"A", "B", "C"}, ":"), "A:B:C");
    EXPECT_EQ(flatten("", "Left"), "Left");
    EXPECT_EQ(flatten("Margins", "Left"), "Margins.Left");
    EXPECT_EQ(reference_path(WReference{{"Theme", "Dark"}, "Colors", "Accent"}), "Theme/Dark/Colors.Accent");
    EXPECT_EQ(reference_path(WReference{{}, "", "Accent"}), "Accent");
}

TEST(LoaderValues, LiteralsBecomeValues) {
    EXPECT_EQ(to_variant(WLiteral()), WValue());
    EXPECT_EQ(to_variant(WLiteral(true)), WValue(true));
    EXPECT_EQ(to_variant(WLiteral(2.5)), WValue(2.5));
    EXPECT_EQ(to_variant(WLiteral(std::string("OK"))), WValue(std::string("OK")));
    // Colours become strings of lower-case hex, two digits per field in field order: 255, 170,
    // 187, 204 gives ff, aa, bb, cc. A field of 0 still takes two digits, as the next check shows.
    EXPECT_EQ(to_variant(WLiteral(WColor{255, 170, 187, 204})), WValue(std::string("#ffaabbcc")));
    EXPECT_EQ(to_string(WColor{128, 0, 0, 0}), "#80000000");
}

// Source and the dump of the tree it lowers to.
struct LowerCase {
    // Each entry of sources is lowered as its own file, in order, into the same root.
    const char* label;
    std::vector<std::string> sources;
    std::string tree;
};

TEST(LoaderLower, StatementsTakeEffectInSourceOrder) {
    // Whichever statement comes last decides the value, whether it names the attribute by path or
    // inside a layer body. A link and a literal replace each other, so the dump never shows both.
    // An attribute that is given only a state prints "empty" with the state below it. State names
    // are sorted and joined with a colon, and repeats are kept: "@C & A & C" becomes A:C:C. A
    // six-digit colour gains ff in front, so #abcdef reads #ffabcdef.
    const std::vector<LowerCase> cases = {
        {"later file's reference links an attribute",
         {"A:\n    Fill: 1\n", "A:\n    Fill: Theme/Accent\n"},
         "layer A\n  Fill: -> Theme/Accent\n"},
        {"later file's literal breaks the link",
         {"A:\n    Fill: Theme/Accent\n", "A:\n    Fill: 1\n"},
         "layer A\n  Fill: 1\n"},
        {"group-set before a grouped attribute",
         {"Margins.\n    Left: 1\nMargins.Left: 2\n"},
         "Margins.Left: 2\n"},
        {"layer body before a path attribute",
         {"Button:\n    Fill: 1\nButton/Fill: 2\n"},
         "layer Button\n  Fill: 2\n"},
        {"path attribute before a layer body",
         {"Button/Fill: 2\nButton:\n    Fill: 1\n"},
         "layer Button\n  Fill: 1\n"},
        {"children in creation order",
         {"B:\n    X: 1\nA: 2\nC/D: 3\n"},
         "layer B\n  X: 1\nA: 2\nlayer C\n  D: 3\n"},
        {"colours and booleans",
         {"A: #abcdef\nB: #80000000\nC: true\nD: \"t\\\"x\"\n"},
         "A: \"#ffabcdef\"\nB: \"#80000000\"\nC: true\nD: \"t\"x\"\n"},
        {"names that expand to nothing create nothing",
         {"(): 1\nX/()/Y: 2\n"},
         ""},
        {"later base path wins",
         {"Button << Box\nButton << Frame:\n    Fill: 1\n"},
         "layer Button << Frame\n  Fill: 1\n"},
        {"base path keeps traversal and group",
         {"Button << Tavrin/Widgets/Box\n"},
         "layer Button << Tavrin/Widgets/Box\n"},
        {"group-set with traversal and alternatives",
         {"X/(Margins, Padding).\n    (Left, Right): 1\n"},
         "layer X\n  Margins.Left: 1\n  Margins.Right: 1\n  Padding.Left: 1\n  Padding.Right: 1\n"},
        {"group-set inside a state-set",
         {"@Hover:\n    Margins.\n        Left: 5\n"},
         "Margins.Left: empty\n  Hover: 5\n"},
        {"state keys sort their names",
         {"A: 1 @B & A: 2\nC: 1\n    @A & B: 3\n    @C & A & C: 4\n"},
         "A: 1\n  A:B: 2\nC: 1\n  A:B: 3\n  A:C:C: 4\n"},
    };
    for (const auto& c : cases) {
        // A new root for each case keeps one case's objects out of the next dump.
        WLayer root;
        lower_all(root, c.sources);
        EXPECT_EQ(dump(&root), c.tree) << c.label;
    }
}

TEST(LoaderLower, InlineStateBeatsStateSetOfTheSameFile) {
    // Within one file, a state written on the attribute itself wins over a state-set, whichever
    // comes first, so Hover stays 2 although the state-set says 3. Between two state-sets of one
    // file the later wins. The precedence ends with the file: a state-set in the second source
    // replaces the inline 2 with 3.
    const std::vector<LowerCase> cases = {
        {"state-set after the inline state", {"Fill: 1 @Hover: 2\n@Hover:\n    Fill: 3\n"}, "Fill: 1\n  Hover: 2\n"},
        {"state-set before the inline state", {"@Hover:\n    Fill: 3\nFill: 1 @Hover: 2\n"}, "Fill: 1\n  Hover: 2\n"},
        {"indented state beats the state-set", {"@Hover:\n    Fill: 3\nFill: 1\n    @Hover: 2\n"},
         "Fill: 1\n  Hover: 2\n"},
        {"later state-set of the same file wins", {"@Hover:\n    Fill: 3\n@Hover:\n    Fill: 4\n"},
         "Fill: empty\n  Hover: 4\n"},
        {"state-set of a later file wins", {"Fill: 1 @Hover: 2\n", "@Hover:\n    Fill: 3\n"},
         "Fill: 1\n  Hover: 3\n"},
        {"state-set with two names", {"@Pressed & Hover:\n    Fill: Theme/Accent\n"},
         "Fill: empty\n  Hover:Pressed: -> Theme/Accent\n"},
    };
    for (const auto& c : cases) {
        WLayer root;
        lower_all(root, c.sources);
        EXPECT_EQ(dump(&root), c.tree) << c.label;
    }
}

// The first source reaches the existing Accent through a layer body and the second through a path.
// Both must end at the same object, so Theme holds two attributes, Accent and Other, and the
// pointer taken before loading reads 4.
TEST(LoaderLower, ExistingLayersAndAttributesAreFoundNotDuplicated) {
    WLayer root;
    // A layer created outside the loader must be found by name too.
    auto* theme = wMake<WLayer>(&root, "Theme");
    auto* accent = wMake<WAttribute>(theme, "Accent");
    lower_all(root, {"Theme:\n    Accent: 2\n    Other: 3\n", "Theme/Accent: 4\n"});
    // A second Theme would make the count two, and the checks below would then look at the wrong
    // layer.
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(theme->attributes().size(), 2u);
    EXPECT_EQ(accent->value(), WValue(4.0));
}

// The same loader is used before and after the tree is changed by hand. Anything it remembers
// about the tree from the first source must not be used once X is gone and B has appeared.
TEST(LoaderLower, TreeChangedBetweenFilesIsStillFound) {
    WLayer root;
    WLoader loader(&root);
    loader.lower(parse("A:\n    X: 1\n"));
    auto* a = root.find_layer("A");
    ASSERT_NE(a, nullptr);
    // This frees the attribute the loader created, so the next source has to make a new X rather
    // than write to the old one.
    a->destroy_child(a->find_attribute("X"));
    wMake<WLayer>(&root, "B");
    loader.lower(parse("A/X: 2\nB/Y: 3\n"));
    EXPECT_EQ(dump(&root), "layer A\n  X: 2\nlayer B\n  Y: 3\n");
}

} // namespace
