/*
 * Feeds short source strings to WLexer and compares the tokens and errors it yields with expected
 * text. The table cases share one body: it builds the tokens, dumps them to a string, then dumps
 * the errors gathered on the way. In a dump, tokens stand under their line number and the lines
 * are joined by ` | `, so a case pins type, text and line together. The plain tests cover what a
 * table cannot state: equal results from two lexers or two builds, type names and the cursor
 * calls.
 */
#include "language/wlexer.h"
#include "tests/language/parse_dump.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/param_name.h"

using namespace std::string_literals;

namespace Wendra {
namespace {

// `tokens` and `errors` hold the exact dumps, so one wrong line number or one extra token fails
// the case. Line feeds, carriage returns, tabs and NUL appear there as escapes, while backslashes
// and bytes above 0x7F stand as they are. An empty `errors` means the lexer must report nothing.
struct LexCase {
    std::string source;
    std::string tokens;
    std::string errors;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LexCase. Failure messages then show the escaped source instead of the struct's raw bytes.
void PrintTo(const LexCase& c, std::ostream* os) { *os << '"' << test::escaped(c.source) << '"'; }

class LexerTable : public testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, TokensAndErrors) {
    WLexer lexer(GetParam().source);
    EXPECT_EQ(test::dump_tokens(lexer.build_tokens()), GetParam().tokens);
    // Read after build_tokens() has gone over the whole source, so the list is complete.
    EXPECT_EQ(test::dump_errors(lexer.errors()), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Lines, LexerTable, testing::Values(
    LexCase{"", "1: ENDFILE''", ""},
    LexCase{"\n  \n// only a comment\n\t\n", "5: ENDFILE''", ""},
    LexCase{"a", "1: WORD'a' NEWLINE'' ENDFILE''", ""},
    LexCase{"a\n", "1: WORD'a' NEWLINE'\\n' | 2: ENDFILE''", ""},
    LexCase{"a\n\n  // note\n\nb // tail\nc",
            "1: WORD'a' NEWLINE'\\n' | 5: WORD'b' NEWLINE'\\n' | 6: WORD'c' NEWLINE'' ENDFILE''", ""},
    LexCase{"a\r\nb\r\n", "1: WORD'a' NEWLINE'\\r\\n' | 2: WORD'b' NEWLINE'\\r\\n' | 3: ENDFILE''", ""},
    // The comment runs to the line feed, so it takes the carriage return with it.
    LexCase{"a // c\r\nb", "1: WORD'a' NEWLINE'\\n' | 2: WORD'b' NEWLINE'' ENDFILE''", ""},
    // Likewise an open string runs to the line feed and keeps the carriage return.
    LexCase{"\"a\r\nb", "1: ERROR'\"a\\r' NEWLINE'\\n' | 2: WORD'b' NEWLINE'' ENDFILE''",
            "1: Found non-terminated string: \"a\\r"},
    LexCase{"a\rb", "1: WORD'a' ERROR'\\r' WORD'b' NEWLINE'' ENDFILE''",
            "1: Found unexpected character '\\r'"},
    LexCase{"\xEF\xBB\xBF" "a", "1: WORD'a' NEWLINE'' ENDFILE''", ""},
    LexCase{"\xEF\xBB", "1: ERROR'\xEF' ERROR'\xBB' NEWLINE'' ENDFILE''",
            "1: Found unexpected character '\xEF'\n1: Found unexpected character '\xBB'"}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// INDENT and DEDENT carry the leading blanks of their line, and each closed level gives a DEDENT
// of its own. With levels 0, 4 and 6 open, a line at 2 closes 6 and 4, then finds 0 where it needs
// 2: two DEDENTs, one error and no INDENT. A tab is reported but still indents.
INSTANTIATE_TEST_SUITE_P(Indentation, LexerTable, testing::Values(
    LexCase{"A:\n  B: 1\nC: 2\n",
            "1: WORD'A' COLON':' NEWLINE'\\n' | 2: INDENT'  ' WORD'B' COLON':' NUMBER'1' "
            "NEWLINE'\\n' | 3: DEDENT'' WORD'C' COLON':' NUMBER'2' NEWLINE'\\n' | 4: ENDFILE''",
            ""},
    LexCase{"  a\n", "1: INDENT'  ' WORD'a' NEWLINE'\\n' | 2: DEDENT'' ENDFILE''", ""},
    LexCase{"a\n  b\n    c\n", // two levels closed at the end
            "1: WORD'a' NEWLINE'\\n' | 2: INDENT'  ' WORD'b' NEWLINE'\\n' | 3: INDENT'    ' "
            "WORD'c' NEWLINE'\\n' | 4: DEDENT'' DEDENT'' ENDFILE''",
            ""},
    // The mismatched line stays at level 0; the next one at 2 opens a level of its own.
    LexCase{"a\n    b\n  c\n  d\n",
            "1: WORD'a' NEWLINE'\\n' | 2: INDENT'    ' WORD'b' NEWLINE'\\n' | 3: DEDENT'  ' "
            "WORD'c' NEWLINE'\\n' | 4: INDENT'  ' WORD'd' NEWLINE'\\n' | 5: DEDENT'' ENDFILE''",
            "3: Found indentation mismatch; line has 2 leading spaces but 0 were expected."},
    LexCase{"a\n    b\n      c\n  d\n",
            "1: WORD'a' NEWLINE'\\n' | 2: INDENT'    ' WORD'b' NEWLINE'\\n' | 3: INDENT'      ' "
            "WORD'c' NEWLINE'\\n' | 4: DEDENT'  ' DEDENT'  ' WORD'd' NEWLINE'\\n' | 5: ENDFILE''",
            "4: Found indentation mismatch; line has 2 leading spaces but 0 were expected."},
    LexCase{"a\n\t b\n \t\nc\td\n",
            "1: WORD'a' NEWLINE'\\n' | 2: INDENT'\\t ' WORD'b' NEWLINE'\\n' | 4: DEDENT'' "
            "WORD'c' WORD'd' NEWLINE'\\n' | 5: ENDFILE''",
            "2: Found tab in indentation; indent with spaces instead."},
    LexCase{"a\n  ", "1: WORD'a' NEWLINE'\\n' | 2: ENDFILE''", ""}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// `true` and `false` match as prefixes, so `trueish` splits while `untrue` stays one word. A minus
// starts a number only right before a digit, and a dot joins a number only between digits: `1.5.2`
// gives 1.5, a dot and 2. The `s` suffix keeps the bytes after a NUL, which would otherwise cut
// the literal short; that NUL also ends a comment.
INSTANTIATE_TEST_SUITE_P(Words, LexerTable, testing::Values(
    LexCase{"trueish True untrue true1 false",
            "1: BOOL'true' WORD'ish' WORD'True' WORD'untrue' BOOL'true' NUMBER'1' BOOL'false' "
            "NEWLINE'' ENDFILE''",
            ""},
    LexCase{"- --1 -5 a-1 _x- 5-3 1e5",
            "1: WORD'-' WORD'--1' NUMBER'-5' WORD'a-1' WORD'_x-' NUMBER'5' NUMBER'-3' NUMBER'1' "
            "WORD'e5' NEWLINE'' ENDFILE''",
            ""},
    LexCase{"1.5.2 1. .5 007",
            "1: NUMBER'1.5' DOT'.' NUMBER'2' NUMBER'1' DOT'.' DOT'.' NUMBER'5' NUMBER'007' "
            "NEWLINE'' ENDFILE''",
            ""},
    LexCase{"&(),.:@/<<",
            "1: AMP'&' PAREN_OPEN'(' PAREN_CLOSE')' COMMA',' DOT'.' COLON':' AT'@' SLASH'/' "
            "INHERIT'<<' NEWLINE'' ENDFILE''",
            ""},
    LexCase{"<<< a<b", "1: INHERIT'<<' ERROR'<' WORD'a' ERROR'<' WORD'b' NEWLINE'' ENDFILE''",
            "1: Found single `<`; did you mean `<<` for inheritance?\n"
            "1: Found single `<`; did you mean `<<` for inheritance?"},
    LexCase{"a $\n\xC3\xA9", "1: WORD'a' ERROR'$' NEWLINE'\\n' | 2: ERROR'\xC3' ERROR'\xA9' NEWLINE'' ENDFILE''",
            "1: Found unexpected character '$'\n2: Found unexpected character '\xC3'\n"
            "2: Found unexpected character '\xA9'"},
    LexCase{"a\0b // c\0d"s,
            "1: WORD'a' ERROR'\\0' WORD'b' ERROR'\\0' WORD'd' NEWLINE'' ENDFILE''",
            "1: Found unexpected character '\\0'\n1: Found unexpected character '\\0'"}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

// A color takes the whole run of hex digits and then checks its length, so `#12g` is an error
// `#12` followed by the word `g`, and nine digits make one error rather than a color with a rest.
// An open string stops at a line feed or a NUL; the quote after the NUL therefore opens a second
// string.
INSTANTIATE_TEST_SUITE_P(Literals, LexerTable, testing::Values(
    LexCase{"#abc #8abc #abcdef #80000000",
            "1: COLOR'#abc' COLOR'#8abc' COLOR'#abcdef' COLOR'#80000000' NEWLINE'' ENDFILE''", ""},
    LexCase{"#12345 #12g #\n#123456789",
            "1: ERROR'#12345' ERROR'#12' WORD'g' ERROR'#' NEWLINE'\\n' | 2: ERROR'#123456789' "
            "NEWLINE'' ENDFILE''",
            "1: Found `#` with 5 hex digits; expected 3, 4, 6, or 8 for a color: #12345\n"
            "1: Found `#` with 2 hex digits; expected 3, 4, 6, or 8 for a color: #12\n"
            "1: Found `#` with 0 hex digits; expected 3, 4, 6, or 8 for a color: #\n"
            "2: Found `#` with 9 hex digits; expected 3, 4, 6, or 8 for a color: #123456789"},
    LexCase{"\"a\\\"b\" \"\" \"\xC3\xA9 // kept\"",
            "1: STRING'\"a\\\"b\"' STRING'\"\"' STRING'\"\xC3\xA9 // kept\"' NEWLINE'' ENDFILE''", ""},
    LexCase{"\"ab\\\nc \"open", // a backslash does not escape the line feed
            "1: ERROR'\"ab\\' NEWLINE'\\n' | 2: WORD'c' ERROR'\"open' NEWLINE'' ENDFILE''",
            "1: Found non-terminated string: \"ab\\\n2: Found non-terminated string: \"open"},
    LexCase{"\"a\0b\""s, "1: ERROR'\"a' ERROR'\\0' WORD'b' ERROR'\"' NEWLINE'' ENDFILE''",
            "1: Found non-terminated string: \"a\n1: Found unexpected character '\\0'\n"
            "1: Found non-terminated string: \""}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.source); });

TEST(Lexer, ByteOrderMarkChangesNothing) {
    WLexer plain("A:\n  B: \"x\"\n");
    // The literal is split because a hex escape takes every hex digit that follows, and `A` is
    // one.
    WLexer marked("\xEF\xBB\xBF" "A:\n  B: \"x\"\n");
    EXPECT_EQ(marked.build_tokens(), plain.build_tokens());
    EXPECT_TRUE(marked.errors().empty());
}

TEST(Lexer, SecondBuildReturnsTheSameTokens) {
    WLexer lexer("a\n  b\n");
    // `auto` without a reference keeps a copy, so the comparison would show tokens appended or
    // changed by the second call.
    const auto first = lexer.build_tokens();
    EXPECT_EQ(lexer.build_tokens(), first);
    EXPECT_TRUE(lexer.errors().empty());
}

TEST(Lexer, TokenTypeNames) {
    EXPECT_EQ(to_string(WTokenType::WORD), "WORD");
    EXPECT_EQ(to_string(WTokenType::PAREN_CLOSE), "PAREN_CLOSE");
    EXPECT_EQ(to_string(WTokenType::ERROR), "ERROR");
    // Neither 19 nor -1 belongs to an enumerator. A new token type that takes the value 19 needs
    // this number raised.
    EXPECT_EQ(to_string(static_cast<WTokenType>(19)), "UNKNOWN");
    EXPECT_EQ(to_string(static_cast<WTokenType>(-1)), "UNKNOWN");
}

TEST(Lexer, CursorSeesNulPastTheEnd) {
    WLexer lexer("ab");
    // Looking ahead consumes nothing, and a failed match leaves the cursor in place: after
    // match('b') fails, match('a') still succeeds. NUL can also occur inside a source, so
    // is_end_reached() is what tells the end from such a byte.
    EXPECT_EQ(lexer.peek(1), 'b');
    EXPECT_EQ(lexer.peek(2), '\0');
    EXPECT_TRUE(lexer.check('\0', 5));
    EXPECT_FALSE(lexer.match('b'));
    EXPECT_TRUE(lexer.match('a'));
    EXPECT_EQ(lexer.advance(), 'b');
    EXPECT_TRUE(lexer.is_end_reached());
    EXPECT_EQ(lexer.peek(), '\0');
}

} // namespace
} // namespace Wendra
