/*
 * Feeds small source texts to the lexer and parser and compares the resulting tree and error list
 * with expected strings. The tables run through ParserTable, which uses parse() and the dump
 * functions, so a case is just source, tree and errors. The single tests below them look at what a
 * dump hides, such as line numbers and exact values, or hand the parser token lists that were
 * built or altered by hand. Many cases put a good line after a bad one to pin down where parsing
 * picks up again.
 */
#include "language/wparser.h"
#include "tests/language/parse_dump.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "tests/support/param_name.h"

namespace Wendra {
namespace {

// The tree is written as dump_items prints it and the errors as dump_errors does, so an empty
// errors string means that the source must parse without complaint.
struct ParseCase {
    std::string source;
    std::string tree;
    std::string errors;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the failing case, with
// line feeds shown as \n.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << test::escaped(c.source) << '"'; }

// Holds the tree and the error text by value, so both outlive the parser that produced them.
struct Parsed {
    WLayerNode root;
    std::string errors;
};

Parsed parse(const std::string& source) {
    WLexer lexer(source);
    WParser parser(lexer.build_tokens());
    // Checked after build_tokens() has run, as the lexer has nothing to report before that. EXPECT
    // is used because the ASSERT macros return without a value and do not compile in a function
    // that returns one.
    EXPECT_EQ(test::dump_errors(lexer.errors()), "") << "lexer errors in the test source";
    // Braced initialisers are evaluated left to right, so parse_file() finishes before the errors
    // are read. Swapping the two members of Parsed would collect the errors before there are any.
    Parsed parsed{parser.parse_file(), test::dump_errors(parser.errors())};
    return parsed;
}

class ParserTable : public testing::TestWithParam<ParseCase> {};

// Tree and errors are compared separately, so a failing case shows both differences at once.
TEST_P(ParserTable, TreeAndErrors) {
    const Parsed parsed = parse(GetParam().source);
    EXPECT_EQ(test::dump_items(parsed.root), GetParam().tree);
    EXPECT_EQ(parsed.errors, GetParam().errors);
}

// Covers expansions and the order of traversal, group and name. A repeated alternative is reported
// and dropped: "(a, a)" keeps one entry and so prints as a bare "a", while in "(a, , )" the second
// empty alternative is the duplicate and "(a|)" remains. A single empty alternative is allowed. A
// missing ")" keeps the alternatives read so far, and the next line parses normally. In "A.B/C/D:
// 2" the part from the misplaced slash is dropped but the value survives.
INSTANTIATE_TEST_SUITE_P(Names, ParserTable, testing::Values(
    ParseCase{"Corner Radii: 1\n(Top, Bottom) Left: 2\n(Top Left, Bottom Right): 3",
              "Corner Radii=1 (Top|Bottom) Left=2 (Top Left|Bottom Right)=3", ""},
    ParseCase{"Fill (, Hover): 1\n(): 2", "Fill (|Hover)=1 ()=2", ""},
    ParseCase{"(a, a): 1\n(a, , ): 2", "a=1 (a|)=2",
              "1: Found duplicate expansion alternative `a`.\n"
              "2: Found duplicate expansion alternative ``."},
    ParseCase{"X (a, b\nY", "X (a|b) Y",
              "1: Found unexpected line end; expected `)` to close the expansion."},
    ParseCase{"A/B.C: 1\nA.B/C/D: 2\nA/ /B: 3\n.B: 4", "A/B.C=1 A.B=2 A/B=3 B=4",
              "2: Found `/` after `.`; traversal must precede grouping.\n"
              "3: Expected a name in traversal.\n"
              "4: Expected a name in group."},
    // Written without the space, the two slashes open a comment: only the layer A remains.
    ParseCase{"A//B: 1\nC: 2", "A C=2", ""}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// Covers what may follow a colon. Short colours double their digits: #abc gives aa, bb, cc, which
// is 170, 187, 204 with alpha 255, and in #8abc the leading 88 is alpha 136. Four hundred nines
// overflow a double, giving an error and 0, while the tiny negative number underflows to -0
// silently. An expansion in a reference is reported and its first alternative used, so "a (, b) c"
// becomes "a", an empty string and "c", with two spaces. An unknown escape keeps its backslash,
// which the dump doubles.
INSTANTIATE_TEST_SUITE_P(Values, ParserTable, testing::Values(
    ParseCase{"A: Accent\nB: \"Accent\"\nC: true\nD: false\nE: Accent Color\nF: T/G.N",
              "A=->Accent B=\"Accent\" C=true D=false E=->Accent Color F=->T/G.N", ""},
    ParseCase{"A: Theme/(Dark, Light)\nB: a (, b) c\nC: A/", "A=->Theme/Dark B=->a  c C=->A/",
              "1: Found expansion in reference; expansions are only allowed in declaration names.\n"
              "2: Found expansion in reference; expansions are only allowed in declaration names.\n"
              "3: Expected a name in reference."},
    ParseCase{"A: #abc\nB: #8abc\nC: #abcdef\nD: #80000000\nE: #FfA0c1e2",
              "A=#255,170,187,204 B=#136,170,187,204 C=#255,171,205,239 D=#128,0,0,0 "
              "E=#255,160,193,226",
              ""},
    ParseCase{"A: -2.5\nB: 007\nC: 0.125\nD: " + std::string(400, '9') + "\nE: -0." +
                  std::string(400, '0') + "1",
              "A=-2.5 B=7 C=0.125 D=0 E=-0",
              "4: Found `" + std::string(400, '9') + "`; this number is too large to represent."},
    ParseCase{R"(A: "a\nb\t\"\\"
B: "a\qb"
C: "")",
              R"(A="a\nb\t"\\" B="a\\qb" C="")",
              R"(2: Found unknown escape `\q`; expected \", \\, \n, or \t.)"},
    ParseCase{"Button: << Box\nFill: 1 @Hover:\nNext: 2", "Button=~ Fill=1[@Hover=~] Next=2",
              "1: Found `<<` where expression was expected.\n"
              "2: Found line end where expression was expected."}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// Covers layers, bases and blocks. What follows the colon decides the kind: a value makes "Fill:
// 1" an attribute, while an indented block makes "Fill:" a layer. A faulty base is reported and
// left out, yet the block below it is still read. "Label << 2" gives two errors, one for the
// missing reference and one for the token left on the line. "Margins.:" still yields an empty
// group-set, whereas ": 1" leaves nothing in the tree.
INSTANTIATE_TEST_SUITE_P(Statements, ParserTable, testing::Values(
    ParseCase{"", "", ""},
    ParseCase{"Button << Box:\n"
              "    Fill: #fff\n"
              "        @Hover: #eee\n"
              "    Text: \"OK\" @Disabled: \"-\"\n"
              "    Margins.\n"
              "        Left: 8\n"
              "        Right: 8\n"
              "    @Pressed:\n"
              "        Fill: Theme/Accent\n"
              "    Label\n",
              "Button<<Box{Label Fill=#255,255,255,255[@Hover=#255,238,238,238] "
              "Text=\"OK\"[@Disabled=\"-\"] Margins.{Left=8 Right=8} @Pressed{Fill=->Theme/Accent}}",
              ""},
    ParseCase{"Button\nButton:\nFill: 1\nFill:\n  A: 2\nFill 1\nLabel << Theme/Base.Box",
              "Button Button Fill{A=2} Fill Label<<Theme/Base.Box Fill=1",
              "2: Found unexpected line end; expected indented attributes.\n"
              "6: Found unexpected `1`; expected line end after layer declaration."},
    ParseCase{"Button << :\n  Fill: 1\nLabel << 2\nNext: 3", "Button{Fill=1} Label Next=3",
              "1: Found unexpected `:`; expected reference after `<<`.\n"
              "3: Found unexpected `2`; expected reference after `<<`.\n"
              "3: Found unexpected `2`; expected line end after layer declaration."},
    ParseCase{": 1\n/\nNext: 2", "Next=2",
              "1: Expected a name.\n2: Expected a name in traversal.\n2: Expected a name."},
    ParseCase{"Margins.\n  Left: 4\nMargins.:\nMargins.Left: 4",
              "Margins.Left=4 Margins.{Left=4} Margins.{}",
              "3: Found unexpected `:`; expected indented attributes."}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// Covers states written inline and in an indented block. Two states on one indented line are
// reported but both are kept. A non-state line inside the block, "Text: 3", is skipped along with
// its deeper block, so "Next: 5" still lands at the top level. With the colon missing in "@A 2"
// the value is used all the same, and "@A & :" keeps only the state A.
INSTANTIATE_TEST_SUITE_P(Attributes, ParserTable, testing::Values(
    ParseCase{"Fill: 1\n  @A: 2 @B: 3\n  @C & D: 4\nNext: 5", "Fill=1[@A=2 @B=3 @C&D=4] Next=5",
              "2: Found unexpected `@`; expected a line end after indented state."},
    ParseCase{"Fill: 1\n  @A: 2\n  Text: 3\n    Deep: 4\nNext: 5", "Fill=1[@A=2] Next=5",
              "3: Found unexpected `Text`; expected dedent to close block of states."},
    ParseCase{"Fill: 1 @A: 2 3\nNext: 4", "Fill=1[@A=2] Next=4",
              "1: Found unexpected `3`; expected a line end after inline states."},
    ParseCase{"Fill: 1 2\nNext: 3", "Fill=1 Next=3",
              "1: Found unexpected `2`; expected a line end after attribute."},
    ParseCase{"Fill: 1 @A 2\nText: 1 @A & : 2", "Fill=1[@A=2] Text=1[@A=2]",
              "1: Found unexpected `2`; expected `:` after state's state names.\n"
              "2: Found unexpected `:`; expected a state name."}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// Covers the narrower rules inside sets. In a group-set an attribute with a traversal or a group
// is dropped, but one with an empty name stays and prints as "=3". In a state-set, traversal and
// group are accepted, while an attribute that has states of its own is dropped whether they are
// inline, as for Fill, or indented, as for Icon. The same holds for B in the nested group-set M.
// "N." and "@Q: 1" have no block and remain as empty sets.
INSTANTIATE_TEST_SUITE_P(Sets, ParserTable, testing::Values(
    ParseCase{"M.\n  Button/Left: 1\n  Margins.Left: 1\n  Right: 2 @H: 3\n  : 3\n  Top 4\n  Bottom: 5",
              "M.{Right=2[@H=3] =3 Top=~ Bottom=5}",
              "2: Found invalid traversal in group-set attribute declaration.\n"
              "3: Found invalid group in group-set attribute declaration.\n"
              "5: Expected an attribute name.\n"
              "6: Found unexpected `4`; expected a colon `:` after attribute declaration."},
    ParseCase{"@Hover & Pressed:\n  Fill: 1\n@:\n  Fill: 2\n@Hover\n  Fill: 3",
              "@Hover&Pressed{Fill=1} @{Fill=2} @Hover{Fill=3}",
              "3: Found unexpected `:`; expected a state name.\n"
              "5: Found unexpected line end; expected `:` after state-set states."},
    ParseCase{"@P:\n"
              "  Fill: #fff @Hover: #eee\n"
              "  Button/Fill: #fff\n"
              "  Margins.Top: 1\n"
              "  Label:\n"
              "  M.\n"
              "    A: 1\n"
              "    B: 2 @H: 3\n"
              "    C/D: 4\n"
              "  Icon: 2\n"
              "    @H: 1\n"
              "  : 5\n"
              "  N.\n"
              "@Q: 1",
              "@P{Button/Fill=#255,255,255,255 Margins.Top=1 Label=~ M.{A=1} N.{}} @Q{}",
              "2: Found invalid inline state in state-set attribute.\n"
              "5: Found line end where expression was expected.\n"
              "8: Found invalid inline state in group-set attribute within a state-set.\n"
              "9: Found invalid traversal in group-set attribute declaration.\n"
              "10: Found invalid inline state in state-set attribute.\n"
              "12: Expected a name.\n"
              "13: Found unexpected line end; expected indented attributes.\n"
              "14: Found unexpected `1`; expected indented attributes."}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// One bad line costs more than itself when the skip leaves a block's DEDENT behind.
INSTANTIATE_TEST_SUITE_P(Cascades, ParserTable, testing::Values(
    ParseCase{"  A: 1\n", "", "1: Expected a name.\n2: Expected a name."},
    ParseCase{"  A: 1\n  B: 2\n", "B=2", "1: Expected a name.\n3: Expected a name."},
    ParseCase{"A:\n  B: 1 @H: 2\n    @X: 1\n  C: 2\nD: 3", "A{B=1[@H=2]} C=2",
              "3: Expected a name.\n5: Expected a name."},
    ParseCase{"A:\n  B\n    C: 1\n  D: 2\nE: 3", "A{B} D=2",
              "3: Expected a name.\n5: Expected a name."}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

TEST(Parser, NameLinesFollowTheSource) {
    const Parsed parsed = parse("A:\n  B: 1\n\n  M.\n    L: 2\n  @S:\n    F: 3\n");
    ASSERT_EQ(parsed.errors, "");
    const WLayerNode& a = parsed.root.layer_nodes.at(0);
    EXPECT_EQ(a.declaration.name.line, 1u);
    EXPECT_EQ(a.attributes.at(0).declaration.name.line, 2u);
    const WGroupSet& group = a.group_sets.at(0);
    EXPECT_EQ(group.declaration.group.line, 4u);
    EXPECT_EQ(group.declaration.name.line, 4u); // the line end that closed the empty name
    EXPECT_EQ(group.attributes.at(0).declaration.name.line, 5u);
    EXPECT_EQ(a.state_sets.at(0).attributes.at(0).declaration.name.line, 7u);
}

// Checks the nesting that a dump flattens: the outer vector of a name holds its segments, the
// inner ones the alternatives of a segment.
TEST(Parser, RecordsAreFilledExactly) {
    const Parsed parsed = parse("T/(A, B) C.G << X/Y.Z\n");
    ASSERT_EQ(parsed.errors, "");
    const WLayerNode& layer = parsed.root.layer_nodes.at(0);
    ASSERT_EQ(layer.declaration.traversal.size(), 1u);
    EXPECT_EQ(layer.declaration.traversal[0].parts,
              (std::vector<std::vector<std::string>>{{"T"}}));
    // "(A, B) C" is one group of two segments, the first with two alternatives and the second with
    // one.
    EXPECT_EQ(layer.declaration.group.parts,
              (std::vector<std::vector<std::string>>{{"A", "B"}, {"C"}}));
    EXPECT_EQ(layer.declaration.name.parts, (std::vector<std::vector<std::string>>{{"G"}}));
    // The fields are traversal, group and name, so "X/Y.Z" fills them with X, Y and Z.
    EXPECT_EQ(layer.base, (WReference{{"X"}, "Y", "Z"}));
    // The root stands for the file itself and has neither a name nor a base.
    EXPECT_TRUE(parsed.root.declaration == WDeclaration{});
    EXPECT_FALSE(parsed.root.base.has_value());
}

// Compares the variants themselves, so the number 1 and the string "1" cannot be mistaken for one
// another.
TEST(Parser, ValuesKeepTheirAlternative) {
    const Parsed parsed = parse("A: 1\nB: true\nC: \"1\"\nD: #fff\nE: x\n");
    const auto& attributes = parsed.root.attributes;
    ASSERT_EQ(attributes.size(), 5u);
    EXPECT_EQ(attributes[0].value, WExpression{WLiteral{1.0}});
    EXPECT_EQ(attributes[1].value, WExpression{WLiteral{true}});
    // The explicit std::string selects the string alternative without relying on how a variant
    // converts a char pointer.
    EXPECT_EQ(attributes[2].value, WExpression{WLiteral{std::string("1")}});
    EXPECT_EQ(attributes[3].value, (WExpression{WLiteral{WColor{255, 255, 255, 255}}}));
    EXPECT_EQ(attributes[4].value, (WExpression{WReference{{}, "", "x"}}));
    // A default expression equals an empty literal, the value that dumps as "~".
    EXPECT_EQ(WExpression{}, WExpression{WLiteral{}});
}

// The toolkit sets the locale from the environment before definitions are loaded.
TEST(Parser, NumbersIgnoreACommaDecimalLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::locale global;
    try {
        // The constructor throws for an unknown name before the global locale is touched, so the
        // handler has nothing to restore.
        global = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    // The C library keeps its own locale, and this call confirms that it accepted the name. If it
    // did not, the C++ locale has already been switched and must be put back before skipping.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::locale::global(global);
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    const Parsed parsed = parse("A: 1.5\nB: -0.25\nC: 12345.678\n");
    // Both locales are restored before the comparisons, because the dump prints numbers through
    // snprintf and would write "1,5" under the German one.
    std::locale::global(global);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(test::dump_items(parsed.root), "A=1.5 B=-0.25 C=12345.7");
    // The dump rounds to six digits, so the stored double is compared as well.
    EXPECT_EQ(std::get<double>(std::get<WLiteral>(parsed.root.attributes.at(2).value)), 12345.678);
    EXPECT_EQ(parsed.errors, "");
}

// The lexer is a temporary, so any errors it collected are dropped with it.
std::vector<WToken> tokens(const std::string& source) { return WLexer(source).build_tokens(); }

TEST(Parser, EndOfFileInsideABlockEndsIt) {
    // The lexer always closes its blocks; a hand-made list may not.
    for (const auto& [source, tree, context] :
         {std::tuple{"A:\n  B: 1\n", "A{B=1}", "layer definition"},
          std::tuple{"@S:\n  B: 1\n", "@S{B=1}", "state-set"},
          std::tuple{"G.\n  B: 1\n", "G.{B=1}", "group-set"}}) {
        auto list = tokens(source);
        list.erase(list.end() - 2); // the closing DEDENT
        WParser parser(list);
        EXPECT_EQ(test::dump_items(parser.parse_file()), tree);
        EXPECT_EQ(test::dump_errors(parser.errors()),
                  std::string("3: Found unexpected end of file; expected dedent to close ") +
                      context + ".");
    }
}

TEST(Parser, BlockItemWithoutProgressConsumesOneToken) {
    WParser parser(tokens("A\n  b c\n"));
    // Steps over the "A" so that parse_block starts at the line end in front of the indent.
    parser.advance();
    // The callback consumes nothing, so the block must move on by itself to avoid looping forever.
    // It reports once for "b", once for "c" and once for the line end, and then the dedent closes
    // it.
    parser.parse_block(WParser::WBlockContext::STATE_SET, [] {});
    EXPECT_EQ(test::dump_errors(parser.errors()),
              "2: Failed to progress parsing state-set; proceeding unconditionally.\n"
              "2: Failed to progress parsing state-set; proceeding unconditionally.\n"
              "2: Failed to progress parsing state-set; proceeding unconditionally.");
    EXPECT_TRUE(parser.is_end_reached());
}

// The token is made by hand so that its type and text disagree. "1x" shows that a leading digit is
// not enough: the whole text has to be a number. The result is 0, and the error carries the
// token's own line, 4.
TEST(Parser, NumberTextThatIsNoNumber) {
    for (const std::string text : {"1x", "abc", ""}) {
        WParser parser({{text, WTokenType::NUMBER, 4}});
        EXPECT_EQ(parser.parse_number(), 0.0);
        EXPECT_EQ(test::dump_errors(parser.errors()),
                  "4: Found `" + text + "` where number was expected.");
    }
}

// Looking or moving past the end keeps giving the ENDFILE token. A failed match leaves the cursor
// in place, which is why the first advance() still returns "a".
TEST(Parser, CursorStopsAtEndOfFile) {
    WParser parser({{"a", WTokenType::WORD, 1}, {"", WTokenType::ENDFILE, 2}});
    EXPECT_EQ(parser.peek(7).type, WTokenType::ENDFILE);
    EXPECT_TRUE(parser.check(WTokenType::ENDFILE, 1));
    EXPECT_FALSE(parser.match(WTokenType::COLON));
    EXPECT_EQ(parser.advance().text, "a");
    EXPECT_EQ(parser.advance().type, WTokenType::ENDFILE);
    EXPECT_EQ(parser.advance().type, WTokenType::ENDFILE);
    EXPECT_TRUE(parser.is_end_reached());
}

TEST(Parser, TokenListWithoutEndOfFileIsCompleted) {
    WParser empty({});
    EXPECT_EQ(test::dump_items(empty.parse_file()), "");
    WParser unfinished({{"a", WTokenType::WORD, 3}});
    EXPECT_EQ(test::dump_items(unfinished.parse_file()), "a");
    EXPECT_EQ(test::dump_errors(unfinished.errors()),
              "3: Found unexpected end of file; expected line end after layer declaration.");
}

// Tokens with readable text are quoted in backticks, while layout tokens are named in words, since
// a raw line feed or an empty text would make a poor message. Values outside the enumerations give
// "unknown".
TEST(Parser, DescribeAndContextTexts) {
    EXPECT_EQ(describe({"Fill", WTokenType::WORD, 1}), "`Fill`");
    EXPECT_EQ(describe({"<<", WTokenType::INHERIT, 1}), "`<<`");
    EXPECT_EQ(describe({"  ", WTokenType::INDENT, 1}), "indent");
    EXPECT_EQ(describe({"", WTokenType::DEDENT, 1}), "dedent");
    EXPECT_EQ(describe({"\n", WTokenType::NEWLINE, 1}), "line end");
    EXPECT_EQ(describe({"", WTokenType::ENDFILE, 1}), "end of file");
    EXPECT_EQ(describe({"$", WTokenType::ERROR, 1}), "error");
    EXPECT_EQ(describe({"?", static_cast<WTokenType>(42), 1}), "unknown");
    EXPECT_EQ(to_string(WParser::WBlockContext::LAYER_DEFINITION), "layer definition");
    EXPECT_EQ(to_string(static_cast<WParser::WBlockContext>(3)), "unknown");
}

// Uses the lexer directly because parse() expects the source to lex without errors. The ERROR
// token costs only the value of A, and B on the next line is unaffected.
TEST(Parser, ErrorTokensAreReportedAsErrors) {
    WLexer lexer("A: $\nB: 1\n");
    WParser parser(lexer.build_tokens());
    EXPECT_EQ(test::dump_items(parser.parse_file()), "A=~ B=1");
    EXPECT_EQ(test::dump_errors(parser.errors()), "1: Found error where expression was expected.");
}

} // namespace
} // namespace Wendra
