/*
 * Scans one source text from front to back, once, and collects a flat token list and an error
 * list. The loop alternates between measuring the indentation at the start of a line and reading
 * one token or skipping blanks and comments. The readers share the cursor pos and the mark
 * token_start: a token's text is whatever lies between the two when it is added, so the mark has
 * to be set before a reader moves. Indentation levels live on a stack whose bottom entry 0 stays,
 * and the closing step unwinds the rest.
 */
#include "language/wlexer.h"

#include "language/wlimits.h"

#include <algorithm>
#include <array>

namespace Wendra {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_word_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '-';
}

} // namespace

std::string to_string(WTokenType type) {
    // The order has to match the enumeration, since the numeric value of a type is used as the
    // index.
    static constexpr std::array<const char*, 19> names = {
        "WORD",   "BOOL",   "NUMBER",  "STRING",     "COLOR",       "COLON", "AT",
        "AMP",    "SLASH",  "DOT",     "PAREN_OPEN", "PAREN_CLOSE", "COMMA", "INHERIT",
        "INDENT", "DEDENT", "NEWLINE", "ENDFILE",    "ERROR",
    };
    const auto index = static_cast<std::int64_t>(type);
    if (index < 0 || index >= static_cast<std::int64_t>(names.size())) {
        return "UNKNOWN";
    }
    return names[static_cast<std::size_t>(index)];
}

WLexer::WLexer(std::string_view text) {
    // A UTF-8 byte order mark is not part of the text; left in, it would be read as unexpected
    // characters on the first line.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    source = text;
}

char WLexer::advance() {
    // There is no end test here, so callers first make sure that a character is left.
    return source[pos++];
}

char WLexer::peek(std::size_t k) const {
    // Comparing k with the characters that remain avoids an overflow in pos + k. With 5 characters
    // and pos 3, k = 1 reads the last one and k = 2 gives NUL.
    return k < source.size() - std::min(pos, source.size()) ? source[pos + k] : '\0';
}

bool WLexer::check(char c, std::size_t k) const {
    return peek(k) == c;
}

bool WLexer::match(char c) {
    if (is_end_reached() || source[pos] != c) {
        return false;
    }
    ++pos;
    return true;
}

void WLexer::add_token(WTokenType kind) {
    // The text is copied out of the source, so tokens stay valid after the lexer is gone.
    token_list.push_back(WToken{std::string(source.data() + token_start, pos - token_start), kind, line});
}

void WLexer::report_error(std::string message) {
    if (error_list.size() >= limits::max_errors_per_file) {
        ++dropped;
        return;
    }
    error_list.push_back({line, std::move(message)});
}

void WLexer::add_error_token(std::string message) {
    add_token(WTokenType::ERROR);
    report_error(std::move(message));
}

std::vector<WToken> WLexer::build_tokens() {
    build();
    return token_list;
}

std::vector<WToken> WLexer::take_tokens() {
    build();
    return std::move(token_list);
}

void WLexer::build() {
    if (built) {
        return;
    }
    // Set before scanning and not reset, so a second call reuses the list as it stands, even when
    // it has been moved out.
    built = true;
    // Sources run at about five bytes a token; one reservation spares the
    // copies of a growing list.
    token_list.reserve(source.size() / 4 + 16);
    while (!is_end_reached()) {
        if (at_line_start) {
            measure_indentation();
            // Trailing blanks may have used up the text, and read_token needs at least one
            // character.
            if (is_end_reached()) {
                break;
            }
        }
        token_start = pos;
        read_token();
    }
    finish();
}

void WLexer::finish() {
    token_start = pos;
    // A last line without a line break still gets its NEWLINE, ahead of the closing DEDENTs. A
    // file ending two levels deep closes with NEWLINE, DEDENT, DEDENT, ENDFILE.
    if (!token_list.empty() && token_list.back().type != WTokenType::NEWLINE) {
        add_token(WTokenType::NEWLINE);
    }
    while (indent_stack.size() > 1) {
        indent_stack.pop_back();
        add_token(WTokenType::DEDENT);
    }
    add_token(WTokenType::ENDFILE);
}

void WLexer::measure_indentation() {
    at_line_start = false;
    token_start = pos;
    skip_while([](char c) { return c == ' '; });
    bool saw_tab = false;
    while (check(' ') || check('\t')) {
        // advance() stands first so that the cursor moves on even once a tab has been seen; the
        // other way round the loop would not end.
        saw_tab = advance() == '\t' || saw_tab;
    }
    if (is_end_reached()) {
        return;
    }
    // Blank and comment-only lines leave the indentation levels alone.
    if (check('\0') || check('\n') || check('\r') || (check('/') && check('/', 1))) {
        return;
    }
    if (saw_tab) {
        report_error("Found tab in indentation; indent with spaces instead.");
    }
    // A tab counts as one column here, like a space.
    const std::size_t width = pos - token_start;
    if (width > indent_stack.back()) {
        indent_stack.push_back(width);
        add_token(WTokenType::INDENT);
        return;
    }
    // One line can close several levels but open only one. With levels 0, 4, 8, a width of 4 gives
    // one DEDENT; a width of 6 also drops the 8, then differs from 4 and is reported, and 4 stays
    // the current level.
    while (width < indent_stack.back()) {
        indent_stack.pop_back();
        add_token(WTokenType::DEDENT);
    }
    if (width != indent_stack.back()) {
        report_error("Found indentation mismatch; line has " + std::to_string(width) +
                     " leading spaces but " + std::to_string(indent_stack.back()) +
                     " were expected.");
    }
}

void WLexer::read_token() {
    const char c = advance();
    switch (c) {
    case ' ':
    case '\t':
        return;
    case '\n':
        read_line_feed();
        return;
    case '\r':
        // A carriage return is accepted only as the first half of a line break.
        if (match('\n')) {
            read_line_feed();
        } else {
            add_error_token("Found unexpected character '\r'");
        }
        return;
    case '&':
        add_token(WTokenType::AMP);
        return;
    case '(':
        add_token(WTokenType::PAREN_OPEN);
        return;
    case ')':
        add_token(WTokenType::PAREN_CLOSE);
        return;
    case ',':
        add_token(WTokenType::COMMA);
        return;
    case '.':
        add_token(WTokenType::DOT);
        return;
    case ':':
        add_token(WTokenType::COLON);
        return;
    case '@':
        add_token(WTokenType::AT);
        return;
    case '<':
        if (match('<')) {
            add_token(WTokenType::INHERIT);
        } else {
            add_error_token("Found single `<`; did you mean `<<` for inheritance?");
        }
        return;
    case '"':
        read_string();
        return;
    case '#':
        read_color();
        return;
    case '/':
        if (match('/')) {
            read_comment();
        } else {
            add_token(WTokenType::SLASH);
        }
        return;
    default:
        break;
    }
    // This test comes before the one for words, which may also start with a hyphen: "-5" is a
    // NUMBER, "-a" a WORD.
    if (is_digit(c) || (c == '-' && is_digit(peek()))) {
        read_number();
    } else if (c == 't' && check('r') && check('u', 1) && check('e', 2)) {
        pos += 3;
        add_token(WTokenType::BOOL);
    } else if (c == 'f' && check('a') && check('l', 1) && check('s', 2) && check('e', 3)) {
        pos += 4;
        add_token(WTokenType::BOOL);
    } else if (is_letter(c) || c == '_' || c == '-') {
        read_word();
    } else {
        add_error_token(std::string("Found unexpected character '") + c + "'");
    }
}

void WLexer::read_line_feed() {
    // Blank lines, also those at the top, add no NEWLINE of their own. The token is added before
    // the counter moves, so it carries the number of the line it ends.
    if (!token_list.empty() && token_list.back().type != WTokenType::NEWLINE) {
        add_token(WTokenType::NEWLINE);
    }
    ++line;
    at_line_start = true;
}

void WLexer::read_string() {
    while (!is_end_reached() && !check('\n') && !check('\0')) {
        skip_while([](char c) { return c != '"' && c != '\\' && c != '\n' && c != '\0'; });
        if (is_end_reached() || check('\n') || check('\0')) {
            break;
        }
        const char c = advance();
        if (c == '"') {
            add_token(WTokenType::STRING);
            return;
        }
        // A backslash takes the next character with it, so an escaped quote does not close the
        // string. A line break is left alone, which ends the string as an error and keeps the line
        // count right.
        if (c == '\\' && !is_end_reached() && !check('\n') && !check('\0')) {
            advance();
        }
    }
    add_error_token("Found non-terminated string: " +
                    source.substr(token_start, pos - token_start));
}

void WLexer::read_color() {
    const std::size_t digits_start = pos;
    // The whole run of hex digits is taken before it is judged, so "#12345" is one ERROR token and
    // not a shorter color with digits left over.
    skip_while([](char c) { return is_hex_digit(c); });
    const std::size_t count = pos - digits_start;
    if (count == 3 || count == 4 || count == 6 || count == 8) {
        add_token(WTokenType::COLOR);
        return;
    }
    add_error_token("Found `#` with " + std::to_string(count) +
                    " hex digits; expected 3, 4, 6, or 8 for a color: " +
                    source.substr(token_start, pos - token_start));
}

void WLexer::read_number() {
    // The first character (a digit or a "-" before one) is already consumed.
    skip_while([](char c) { return is_digit(c); });
    // The dot belongs to the number only before a digit: "1.5" is one NUMBER, while "1.x" gives
    // NUMBER, DOT, WORD.
    if (check('.') && is_digit(peek(1))) {
        advance();
        skip_while([](char c) { return is_digit(c); });
    }
    add_token(WTokenType::NUMBER);
}

void WLexer::read_comment() {
    // A NUL ends the comment too and is then read as a character of its own.
    skip_while([](char c) { return c != '\n' && c != '\0'; });
}

void WLexer::read_word() {
    skip_while([](char c) { return is_word_char(c); });
    add_token(WTokenType::WORD);
}

} // namespace Wendra
