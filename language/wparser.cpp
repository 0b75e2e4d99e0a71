/*
 * Builds a tree of layers, attributes, group sets and state sets from a token list by recursive
 * descent, collecting errors instead of stopping. The methods share one cursor, pos, which only
 * moves forward, and peek ahead to choose between forms. parse_all repeats parse_statement, which
 * reads a statement's head with parse_declaration and passes it to the code for its kind. Indented
 * bodies go through parse_block, whose callback reads one item, so nested layers recurse, bounded
 * by the depth member. After an error the code carries on with the current token or skips ahead
 * with synchronize or synchronize_block.
 */
#include "language/wparser.h"

#include "language/wlimits.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

namespace Wendra {

namespace {

// True only for the monostate literal that parse_expression returns when no value could start. The
// values false, 0 and an empty text are not empty, and neither is the 0 that parse_number returns
// after an error.
bool is_empty(const WExpression& value) {
    const auto* literal = std::get_if<WLiteral>(&value);
    return literal != nullptr && std::holds_alternative<std::monostate>(*literal);
}

std::int32_t hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

// Decimal exponent of the leading significant digit is negative: "0.001" yes, "12.5" no.
// Out-of-range conversions are overflows or underflows, and only overflows are errors.
bool is_below_one(std::string_view text) {
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t first = mantissa.find_first_of("123456789");
    // Without a nonzero digit the value is zero whatever the exponent says, so it counts as below
    // one and never as an overflow.
    if (first == std::string_view::npos) {
        return true;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    // Power of ten of the first nonzero digit before the exponent is applied. For "12.5" the point
    // is at 2 and the digit at 0, giving 2 - 0 - 1 = 1; for "0.001" they are at 1 and 4, giving
    // -3. The extra 1 applies only to digits left of the point. Without a point, the mantissa's
    // end takes its place.
    const auto lead = static_cast<std::int64_t>(point) - static_cast<std::int64_t>(first) -
                      (first < point ? 1 : 0);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        // std::from_chars accepts a leading minus but not a plus, so the plus of "1e+400" has to
        // go first.
        if (!digits.empty() && digits.front() == '+') {
            digits.remove_prefix(1);
        }
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        if (result.ec == std::errc::result_out_of_range) {
            exponent = !digits.empty() && digits.front() == '-' ? -1 : 1;
            exponent *= std::int64_t{1} << 40;
        }
        // The clamp keeps lead + exponent from overflowing when an exponent fits 64 bits but lies
        // near their limit. A bound of 2^40 still outweighs the lead of any mantissa of realistic
        // length.
        exponent =
            std::clamp<std::int64_t>(exponent, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
    }
    return lead + exponent < 0;
}

std::string unexpected(const WToken& token, const std::string& expected) {
    return "Found unexpected " + describe(token) + "; expected " + expected;
}

} // namespace

std::string describe(const WToken& token) {
    const auto kind = static_cast<std::int32_t>(token.type);
    // Relies on the enumerators from WORD to INHERIT being contiguous and covering the kinds best
    // shown by their own text; adding or moving one in that range changes the messages. The token
    // must not have passed through take_text, which moves its text away.
    if (kind >= static_cast<std::int32_t>(WTokenType::WORD) &&
        kind <= static_cast<std::int32_t>(WTokenType::INHERIT)) {
        return "`" + token.text + "`";
    }
    switch (token.type) {
    case WTokenType::INDENT:
        return "indent";
    case WTokenType::DEDENT:
        return "dedent";
    case WTokenType::NEWLINE:
        return "line end";
    case WTokenType::ENDFILE:
        return "end of file";
    case WTokenType::ERROR:
        return "error";
    default:
        return "unknown";
    }
}

std::string to_string(WParser::WBlockContext context) {
    switch (context) {
    case WParser::WBlockContext::LAYER_DEFINITION:
        return "layer definition";
    case WParser::WBlockContext::STATE_SET:
        return "state-set";
    case WParser::WBlockContext::GROUP_SET:
        return "group-set";
    }
    return "unknown";
}

WParser::WParser(std::vector<WToken> tokens) : token_list(std::move(tokens)) {
    // The cursor relies on a final ENDFILE; a hand-made list may lack it.
    if (token_list.empty() || token_list.back().type != WTokenType::ENDFILE) {
        const std::uint64_t line = token_list.empty() ? 1 : token_list.back().line;
        token_list.push_back({"", WTokenType::ENDFILE, line});
    }
}

// ---- token cursor

WToken WParser::advance() {
    return next();
}

std::string WParser::take_text() {
    // ENDFILE is copied and not stepped over, because the cursor must stay on a valid token. For
    // other kinds only the text is moved out; type and line stay intact.
    WToken& token = token_list[pos];
    if (token.type == WTokenType::ENDFILE) {
        return token.text;
    }
    ++pos;
    return std::move(token.text);
}

void WParser::report_error(std::uint64_t line, std::string message) {
    // Past the limit only the counter grows, so badly broken input cannot make the list grow
    // without bound.
    if (error_list.size() >= limits::max_errors_per_file) {
        ++dropped;
        return;
    }
    error_list.push_back({line, std::move(message)});
}

// ---- words and names

std::string WParser::parse_word() {
    return check(WTokenType::WORD) ? take_text() : std::string();
}

// Joins a run of words with single spaces, whatever spacing the source had. Returns an empty text
// and consumes nothing when the current token is not a word, which is how an empty alternative
// arises.
std::string WParser::parse_words() {
    std::string words = parse_word();
    while (check(WTokenType::WORD)) {
        words += ' ';
        words += next().text;
    }
    return words;
}

// Each word becomes a segment with one alternative, and each parenthesis a segment with all of its
// alternatives: `a (b, c)` gives {{a}, {b, c}}. A name with no parts is a valid result that
// reports nothing; callers test parts.empty() and decide whether that is an error. The line is
// taken first so that even an empty name can be located.
WName WParser::parse_name() {
    WName name;
    name.line = peek().line;
    std::size_t words = 0;
    // Counts the leading words only to reserve room for them; nothing is consumed here.
    while (check(WTokenType::WORD, words)) {
        ++words;
    }
    name.parts.reserve(words);
    while (true) {
        if (check(WTokenType::WORD)) {
            name.parts.emplace_back().push_back(take_text());
        } else if (check(WTokenType::PAREN_OPEN)) {
            parse_alternatives(name);
        } else {
            return name;
        }
    }
}

void WParser::parse_alternatives(WName& name) {
    std::vector<std::string> alternatives;
    // The cursor is on "(" at the first pass and on "," at later ones, so one next() serves both.
    // `(, x)` yields an empty alternative and then "x". A repeated alternative is reported and
    // kept once, and a missing ")" is reported but the segment is still stored.
    do {
        next(); // the "(" or ","
        std::string alternative = parse_words();
        if (std::find(alternatives.begin(), alternatives.end(), alternative) !=
            alternatives.end()) {
            report_error(peek().line,
                         "Found duplicate expansion alternative `" + alternative + "`.");
        } else {
            alternatives.push_back(std::move(alternative));
        }
    } while (check(WTokenType::COMMA));
    if (!match(WTokenType::PAREN_CLOSE)) {
        report_error(peek().line, unexpected(peek(), "`)` to close the expansion."));
    }
    name.parts.push_back(std::move(alternatives));
}

// ---- paths and references

WParser::WPath WParser::parse_path() {
    // The names before the last one are the traversal; the last one becomes
    // the group or the final name.
    WPath path;
    WName last = parse_name();
    while (match(WTokenType::SLASH)) {
        path.traversal.push_back(std::move(last));
        last = parse_name();
    }
    if (match(WTokenType::DOT)) {
        path.group = std::move(last);
        path.name = parse_name();
        if (check(WTokenType::SLASH)) {
            report_error(peek().line, "Found `/` after `.`; traversal must precede grouping.");
            // The misplaced names are read and dropped so that the cursor ends behind the whole
            // path and the caller does not trip over the rest.
            while (match(WTokenType::SLASH)) {
                parse_name();
            }
        }
        if (path.group.parts.empty()) {
            report_error(path.group.line, "Expected a name in group.");
        }
    } else {
        path.name = std::move(last);
    }
    std::size_t kept = 0;
    // Drops empty names in place, keeping the order. For `a//b/c` the traversal {a, empty, b} is
    // compacted by moving b into slot 1 and resizing to 2. The address comparison avoids moving a
    // name onto itself, and kept advances in that test even when nothing is moved.
    for (WName& name : path.traversal) {
        if (name.parts.empty()) {
            report_error(name.line, "Expected a name in traversal.");
        } else if (&path.traversal[kept++] != &name) {
            path.traversal[kept - 1] = std::move(name);
        }
    }
    path.traversal.resize(kept);
    return path;
}

WDeclaration WParser::parse_declaration() {
    WPath path = parse_path();
    return {std::move(path.traversal), std::move(path.group), std::move(path.name)};
}

WReference WParser::parse_reference() {
    WReference reference;
    // The fast path consumes nothing and leaves the reference untouched when it returns false, so
    // parse_path can start from the same token.
    if (parse_plain_reference(reference)) {
        return reference;
    }
    WPath path = parse_path();
    reference.traversal.reserve(path.traversal.size());
    for (WName& name : path.traversal) {
        reference.traversal.push_back(take_referenceable(name));
    }
    // A group is optional, so an empty one is skipped; flattening it would report a missing name.
    // The final name is always flattened, which makes `a.` an error.
    if (!path.group.parts.empty()) {
        reference.group = take_referenceable(path.group);
    }
    reference.name = take_referenceable(path.name);
    return reference;
}

// Words, "/" and at most one "." with a word on every side, followed by none of
// them or "(": such a reference cannot fail, so it is read straight into
// texts, without the names of a path. Anything else is left to parse_path.
bool WParser::parse_plain_reference(WReference& reference) {
    std::size_t k = 0;
    std::size_t slashes = 0;
    bool dot = false;
    // First pass: looks ahead with k and only counts. For `a b/c.d` it finds one slash and one dot
    // and stops after d. The second pass below relies on these counts and consumes exactly the
    // tokens checked here.
    for (;;) {
        if (!check(WTokenType::WORD, k)) {
            return false;
        }
        while (check(WTokenType::WORD, k)) {
            ++k;
        }
        if (check(WTokenType::SLASH, k) && !dot) {
            ++slashes;
        } else if (check(WTokenType::DOT, k) && !dot) {
            dot = true;
        } else if (check(WTokenType::PAREN_OPEN, k) || check(WTokenType::SLASH, k) ||
                   check(WTokenType::DOT, k)) {
            return false;
        } else {
            break;
        }
        ++k;
    }
    reference.traversal.reserve(slashes);
    for (std::size_t i = 0; i < slashes; ++i) {
        reference.traversal.push_back(parse_words());
        next(); // the "/"
    }
    if (dot) {
        reference.group = parse_words();
        next(); // the "."
    }
    reference.name = parse_words();
    return true;
}

// to_referenceable for a name that is not needed afterwards: a plain word
// is moved rather than copied.
std::string WParser::take_referenceable(WName& name) {
    if (name.parts.size() == 1 && name.parts.front().size() == 1) {
        return std::move(name.parts.front().front());
    }
    return to_referenceable(name);
}

// Joins the segments with spaces, taking the first alternative of each: `a (b, c)` is reported and
// becomes "a b". A parenthesis with a single alternative passes without an error. The text is
// built even after an error so that the reference still has a usable name.
std::string WParser::to_referenceable(const WName& name) {
    if (name.parts.empty()) {
        report_error(name.line, "Expected a name in reference.");
        return {};
    }
    std::string text;
    for (std::size_t i = 0; i < name.parts.size(); ++i) {
        const auto& segment = name.parts[i];
        if (segment.size() > 1) {
            report_error(name.line, "Found expansion in reference; expansions are only allowed "
                                    "in declaration names.");
        }
        if (i > 0) {
            text += ' ';
        }
        if (!segment.empty()) {
            text += segment.front();
        }
    }
    return text;
}

std::vector<std::string> WParser::to_referenceable(const std::vector<WName>& names) {
    std::vector<std::string> texts;
    texts.reserve(names.size());
    for (const WName& name : names) {
        texts.push_back(to_referenceable(name));
    }
    return texts;
}

// ---- values

WExpression WParser::parse_expression() {
    switch (peek().type) {
    case WTokenType::WORD:
        return parse_reference();
    case WTokenType::BOOL:
        return WLiteral{next().text == "true"};
    case WTokenType::NUMBER:
        return WLiteral{parse_number()};
    case WTokenType::STRING:
        return WLiteral{parse_string()};
    case WTokenType::COLOR:
        return WLiteral{parse_color()};
    default:
        // The offending token is left in place and an empty expression returned; parse_attribute
        // recognises that with is_empty and skips the rest of the line.
        report_error(peek().line, "Found " + describe(peek()) + " where expression was expected.");
        return {};
    }
}

double WParser::parse_number() {
    const WToken& token = next();
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    double value = 0;
    // from_chars ignores the process locale: "." is always the decimal separator.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    const bool out_of_range = error == std::errc::result_out_of_range;
    // An overflow such as 1e400 is an error, while an underflow such as 1e-400 quietly becomes a
    // zero that keeps its sign. from_chars gives the same error code for both, so is_below_one
    // tells them apart. Requiring end == last leaves a token with trailing characters to the
    // general error below.
    if (out_of_range && !is_below_one(token.text)) {
        report_error(token.line,
                     "Found `" + token.text + "`; this number is too large to represent.");
        return 0;
    }
    if (out_of_range && end == last) {
        return token.text.starts_with('-') ? -0.0 : 0.0; // the nearest double of a tiny value
    }
    if (error != std::errc() || end != last) {
        report_error(token.line, "Found `" + token.text + "` where number was expected.");
        return 0;
    }
    return value;
}

std::string WParser::parse_string() {
    const WToken& token = next();
    const std::string& text = token.text;
    // The first and last characters of the token are its delimiters and are left out. For texts
    // shorter than two characters end is at most 1, so the loop does not run and the size cannot
    // wrap below zero.
    const std::size_t end =
        text.size() >= 2 ? text.size() - 1 : std::min<std::size_t>(text.size(), 1);
    std::string value;
    value.reserve(end);
    for (std::size_t i = 1; i < end; ++i) {
        const char c = text[i];
        // A backslash directly before the closing delimiter has nothing to escape and is copied as
        // it stands. After a run, i is set to stop - 1 because the loop's increment then lands on
        // the next backslash or on end.
        if (c != '\\' || i + 1 >= end) {
            // Runs without escapes are copied whole.
            const std::size_t stop = std::min(text.find('\\', i + 1), end);
            value.append(text, i, stop - i);
            i = stop - 1;
            continue;
        }
        const char escaped = text[++i];
        switch (escaped) {
        case '"':
        case '\\':
            value += escaped;
            break;
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        default:
            // An unknown escape is reported, yet both of its characters are kept, so no text is
            // lost.
            report_error(token.line, std::string("Found unknown escape `\\") + escaped +
                                         "`; expected \\\", \\\\, \\n, or \\t.");
            value += '\\';
            value += escaped;
            break;
        }
    }
    return value;
}

WColor WParser::parse_color() {
    const WToken& token = next();
    const std::string_view written = std::string_view(token.text).substr(std::min<std::size_t>(1, token.text.size()));
    // Three or four digits stand for their doubles; six lack the alpha pair.
    char digits[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    std::size_t count = 0;
    const bool doubled = written.size() == 3 || written.size() == 4;
    const std::size_t width = doubled ? written.size() * 2 : written.size();
    // Filling the first pair with ff makes the colour opaque. `#f00` becomes ffff0000, so {255,
    // 255, 0, 0} in the order alpha, red, green, blue, and `#8f00` becomes 88ff0000 with alpha
    // 136. Other lengths fill from the left; digits past eight are ignored and absent ones stay 0.
    if (width == 6) {
        digits[0] = digits[1] = 'f';
        count = 2;
    }
    for (const char c : written) {
        for (int copies = doubled ? 2 : 1; copies > 0 && count < 8; --copies) {
            digits[count++] = c;
        }
    }
    const auto pair = [&](std::size_t i) {
        return hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]);
    };
    return {pair(0), pair(1), pair(2), pair(3)};
}

// ---- statements

WLayerNode WParser::parse_file() {
    parse_all();
    return root;
}

WLayerNode WParser::take_file() {
    parse_all();
    return std::move(root);
}

void WParser::parse_all() {
    while (!is_end_reached()) {
        const std::size_t start = pos;
        parse_statement(root);
        // A statement that consumed nothing would be tried again at the same token forever, so one
        // token is dropped.
        if (pos == start) {
            report_error(peek().line,
                         "Failed to progress parsing file statement; proceeding unconditionally.");
            next();
        }
    }
}

void WParser::parse_statement(WLayerNode& node) {
    if (check(WTokenType::AT)) {
        parse_state_set(node);
        return;
    }
    WDeclaration declaration = parse_declaration();
    if (!declaration.name.parts.empty()) {
        // `a: 1` is an attribute, since its value follows the colon on the same line. `a:` at a
        // line end, a bare `a` and `a << b` are layers. parse_layer checks the depth itself, so
        // only the attribute branch does it here.
        if (!check(WTokenType::COLON) || check(WTokenType::NEWLINE, 1)) {
            node.layer_nodes.push_back(parse_layer(std::move(declaration)));
        } else {
            check_depth(declaration);
            node.attributes.push_back(parse_attribute(std::move(declaration)));
        }
    } else if (!declaration.group.parts.empty()) {
        check_depth(declaration);
        WGroupSet set{std::move(declaration), {}};
        set.attributes = parse_group_attributes();
        node.group_sets.push_back(std::move(set));
    } else {
        report_error(peek().line, "Expected a name.");
        synchronize();
    }
}

void WParser::parse_state_set(WLayerNode& node) {
    next(); // the "@"
    WStateSet set;
    set.states = parse_conditions();
    if (!match(WTokenType::COLON)) {
        report_error(peek().line, unexpected(peek(), "`:` after state-set states."));
    }
    parse_block(WBlockContext::STATE_SET, [&] { parse_state_set_item(set); });
    node.state_sets.push_back(std::move(set));
}

WLayerNode WParser::parse_layer(WDeclaration declaration) {
    check_depth(declaration);
    WLayerNode layer;
    layer.declaration = std::move(declaration);
    // A `<<` without a word after it is reported and the layer simply has no base; parsing goes
    // on, so its body is still read.
    if (match(WTokenType::INHERIT)) {
        if (check(WTokenType::WORD)) {
            layer.base = parse_reference();
        } else {
            report_error(peek().line, unexpected(peek(), "reference after `<<`."));
        }
    }
    if (match(WTokenType::NEWLINE)) {
        return layer;
    }
    if (match(WTokenType::COLON)) {
        // A body past the depth bound (reported above) is skipped unread: its
        // statements would only repeat the error, and reading it would recurse
        // without end.
        const std::size_t names = layer.declaration.traversal.size() + 1;
        if (depth + names > limits::max_declaration_depth) {
            skip_block();
            return layer;
        }
        // The layer's own names count for all that is nested in it: `a/b:` inside `c:` raises
        // depth from 1 to 3. The same amount must come off afterwards, or later siblings would be
        // measured as too deep.
        depth += names;
        parse_block(WBlockContext::LAYER_DEFINITION, [&] { parse_statement(layer); });
        depth -= names;
        return layer;
    }
    report_error(peek().line, unexpected(peek(), "line end after layer declaration."));
    synchronize();
    return layer;
}

WAttributeNode WParser::parse_attribute(WDeclaration declaration) {
    WAttributeNode attribute;
    attribute.declaration = std::move(declaration);
    if (attribute.declaration.name.parts.empty()) {
        report_error(peek().line, "Expected an attribute name.");
    }
    if (!match(WTokenType::COLON)) {
        report_error(peek().line, unexpected(peek(), "a colon `:` after attribute declaration."));
        synchronize();
        return attribute;
    }
    attribute.value = parse_expression();
    // parse_expression has already reported the problem, so the line is skipped without a second
    // error. The attribute is still returned, with an empty value.
    if (is_empty(attribute.value)) {
        synchronize();
        return attribute;
    }
    // States follow either as an indented block on the next lines or inline, as in `a: 1 @b: 2`.
    // The line end must be consumed before INDENT can be tested.
    if (match(WTokenType::NEWLINE)) {
        if (match(WTokenType::INDENT)) {
            parse_indented_states(attribute);
        }
    } else if (check(WTokenType::AT)) {
        parse_inline_states(attribute);
    } else {
        report_error(peek().line, unexpected(peek(), "a line end after attribute."));
        synchronize();
    }
    return attribute;
}

void WParser::parse_indented_states(WAttributeNode& attribute) {
    while (check(WTokenType::AT)) {
        attribute.states.push_back(parse_state());
        if (!match(WTokenType::NEWLINE)) {
            report_error(peek().line, unexpected(peek(), "a line end after indented state."));
        }
    }
    // The caller consumed the INDENT, so this method owns the matching DEDENT. If something other
    // than a state turns up, the rest of the block is skipped up to that DEDENT, so the enclosing
    // block does not end early.
    if (!match(WTokenType::DEDENT)) {
        report_error(peek().line, unexpected(peek(), "dedent to close block of states."));
        synchronize_block();
    }
}

void WParser::parse_inline_states(WAttributeNode& attribute) {
    while (check(WTokenType::AT)) {
        attribute.states.push_back(parse_state());
    }
    if (!match(WTokenType::NEWLINE)) {
        report_error(peek().line, unexpected(peek(), "a line end after inline states."));
        synchronize();
    }
}

WState WParser::parse_state() {
    next(); // the "@"
    WState state;
    state.states = parse_conditions();
    // A missing colon is reported but the value is still read, so one slip does not cost the whole
    // state.
    if (!match(WTokenType::COLON)) {
        report_error(peek().line, unexpected(peek(), "`:` after state's state names."));
    }
    state.value = parse_expression();
    return state;
}

std::vector<std::string> WParser::parse_conditions() {
    std::vector<std::string> names;
    // `@a & b:` gives {a, b}. A non-word is reported but not consumed, and the loop goes on only
    // past an `&`, so it cannot spin in place. Only one word is taken per name.
    do {
        if (check(WTokenType::WORD)) {
            names.push_back(take_text());
        } else {
            report_error(peek().line, unexpected(peek(), "a state name."));
        }
    } while (match(WTokenType::AMP));
    return names;
}

// Expects the cursor on the line end before the block, with any colon already consumed. Without an
// indent it reports, skips the line and never calls item. Otherwise item runs at least once and
// must consume its own line end and any nested block, because the next DEDENT is taken as the end
// of this one.
void WParser::parse_block(WBlockContext context, const std::function<void()>& item) {
    if (!check(WTokenType::NEWLINE) || !check(WTokenType::INDENT, 1)) {
        report_error(peek().line, unexpected(peek(), "indented attributes."));
        synchronize();
        return;
    }
    next();
    next();
    while (true) {
        const std::size_t start = pos;
        item();
        if (pos == start) {
            report_error(peek().line, "Failed to progress parsing " + to_string(context) +
                                          "; proceeding unconditionally.");
            next();
        }
        if (is_end_reached()) {
            report_error(peek().line,
                         unexpected(peek(), "dedent to close " + to_string(context) + "."));
            return;
        }
        if (match(WTokenType::DEDENT)) {
            return;
        }
    }
}

std::vector<WAttributeNode> WParser::parse_group_attributes() {
    std::vector<WAttributeNode> attributes;
    parse_block(WBlockContext::GROUP_SET, [&] {
        if (auto attribute = parse_group_attribute()) {
            attributes.push_back(std::move(*attribute));
        }
    });
    return attributes;
}

std::optional<WAttributeNode> WParser::parse_group_attribute() {
    WDeclaration declaration = parse_declaration();
    bool valid = true;
    if (!declaration.traversal.empty()) {
        report_error(peek().line, "Found invalid traversal in group-set attribute declaration.");
        valid = false;
    }
    if (!declaration.group.parts.empty()) {
        report_error(peek().line, "Found invalid group in group-set attribute declaration.");
        valid = false;
    }
    // The attribute is read in full even when its head is invalid, so that the cursor moves past
    // its value and states; only then is it dropped by returning nullopt.
    WAttributeNode attribute = parse_attribute(std::move(declaration));
    if (!valid) {
        return std::nullopt;
    }
    return attribute;
}

void WParser::parse_state_set_item(WStateSet& set) {
    WDeclaration declaration = parse_declaration();
    check_depth(declaration);
    if (!declaration.name.parts.empty()) {
        WAttributeNode attribute = parse_attribute(std::move(declaration));
        // States may not nest inside a state set, so an attribute carrying its own is reported and
        // dropped whole, base value included. Group sets below follow the same rule, although
        // parse_group_attributes allows states elsewhere.
        if (attribute.states.empty()) {
            set.attributes.push_back(std::move(attribute));
        } else {
            report_error(attribute.declaration.name.line,
                         "Found invalid inline state in state-set attribute.");
        }
    } else if (!declaration.group.parts.empty()) {
        WGroupSet group_set{std::move(declaration), {}};
        parse_block(WBlockContext::GROUP_SET, [&] {
            auto attribute = parse_group_attribute();
            if (!attribute) {
                return;
            }
            if (attribute->states.empty()) {
                group_set.attributes.push_back(std::move(*attribute));
            } else {
                report_error(attribute->declaration.name.line,
                             "Found invalid inline state in group-set attribute within a "
                             "state-set.");
            }
        });
        set.group_sets.push_back(std::move(group_set));
    } else {
        report_error(peek().line, "Expected a name.");
        synchronize();
    }
}

void WParser::check_depth(const WDeclaration& declaration) {
    // With depth 2, `a/b/c` has two traversal names plus its last one, so it counts as 5. This
    // only reports; parse_layer repeats the comparison to decide whether to skip the body.
    const std::size_t names = depth + declaration.traversal.size() + 1;
    if (names > limits::max_declaration_depth) {
        report_error(declaration.name.line, "Found a declaration " + std::to_string(names) +
                                                " names deep; at most " +
                                                std::to_string(limits::max_declaration_depth) +
                                                " are allowed.");
    }
}

void WParser::skip_block() {
    if (check(WTokenType::NEWLINE) && check(WTokenType::INDENT, 1)) {
        next();
        next();
        synchronize_block();
    } else {
        synchronize();
    }
}

// Consumes through the next line end, so parsing resumes on the following line. ENDFILE is never
// passed.
void WParser::synchronize() {
    while (!is_end_reached()) {
        if (next().type == WTokenType::NEWLINE) {
            return;
        }
    }
}

void WParser::synchronize_block() {
    // Starts at 1 because the block's INDENT must already be consumed. INDENT, DEDENT, DEDENT
    // takes it through 2, 1 and 0, so nested blocks are skipped whole. This local counts
    // indentation and is unrelated to the member of the same name.
    std::size_t depth = 1;
    while (!is_end_reached()) {
        const WTokenType type = next().type;
        if (type == WTokenType::INDENT) {
            ++depth;
        } else if (type == WTokenType::DEDENT && --depth == 0) {
            return;
        }
    }
}

} // namespace Wendra
