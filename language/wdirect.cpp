/*
 * Turns one source text directly into layers and attributes under a target layer, with no record
 * tree in between. Lexer cuts the text into offset tokens, Parser checks them and lists the
 * statements in a flat pre-order node list, and block_measure compares the work ahead with the
 * budget before lower_block makes the first change to the tree. A false from those stages leaves
 * the target as it was, so the record path can take the same text from the start. Tokens, nodes,
 * states and scratch lists live in DirectLoader::Impl and are reused from file to file, while the
 * views among them hold only during one load.
 */
#include "language/wdirect_p.h"

#include "language/wattribute.h"
#include "language/wattribute_p.h"
#include "language/wengine_p.h"
#include "language/wlayer.h"
#include "language/wlexer.h"
#include "language/wlimits.h"
#include "language/wloader.h"
#include "language/wobject_p.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

namespace Wendra::detail {

namespace {

// Nothing in load reads this flag; a caller that wants the record path honoured has to ask
// record_loading() before it comes here. Being thread_local, a switch set on one thread is not
// seen on another.
thread_local bool record_path = false;
// Goes up once per successful load on this thread. Loads that return false and calls of
// direct_measure leave it alone.
thread_local std::size_t lowered_files = 0;

// Blocks nested deeper than this take the record path, which bounds depth
// with its own message.
constexpr std::size_t max_depth = 32;
// Longer number tokens may leave the range of a double; the record path
// decides those.
constexpr std::size_t max_number_size = 300;
// Longer alternative lists take the record path (its duplicate check is
// what decides them).
constexpr std::size_t max_alternatives = 64;

using Kind = WTokenType;

// A token holds no text, only where it lies in the source, so the source must outlive every use of
// the token list. The offsets fit 32 bits because load turns away texts of 2^31 bytes or more.
struct Token {
    std::uint32_t begin;
    std::uint32_t size;
    WTokenType type;
};

// Character classes by table: the lexer asks them for every byte.
enum : std::uint8_t { digit = 1, letter = 2, hex = 4, word = 8 };

// Built at compile time. A byte without an entry has class 0, so bytes above 127 are accepted only
// inside strings and comments, which the lexer passes over without asking for a class.
constexpr auto classes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = digit | hex | word;
    for (int c = 'a'; c <= 'z'; ++c) {
        table[static_cast<std::size_t>(c)] = letter | word | (c <= 'f' ? hex : 0);
        // Copies the entry written just above, so upper-case letters get the same classes: 'F' is
        // a hex digit like 'f', and 'G' is none like 'g'.
        table[static_cast<std::size_t>(c - 'a' + 'A')] = table[static_cast<std::size_t>(c)];
    }
    // These two may stand in a word, and Lexer::run lets a word begin with them, but they do not
    // count as letters.
    table['_'] = word;
    table['-'] = word;
    return table;
}();

// The cast matters where char is signed: a byte above 127 would otherwise become a negative number
// and index far outside the table.
bool is(char c, std::uint8_t kind) { return (classes[static_cast<unsigned char>(c)] & kind) != 0; }
bool is_digit(char c) { return is(c, digit); }
bool is_letter(char c) { return is(c, letter); }
bool is_hex_digit(char c) { return is(c, hex); }
bool is_word_char(char c) { return is(c, word); }

// The tokens WLexer makes of a source without errors (texts as offsets);
// false at the first thing it would report.
class Lexer {
public:
    Lexer(std::string_view source, std::vector<Token>& tokens) : s_(source), tokens_(tokens) {}

    bool run()
    {
        // Tokens are written through a cursor into room made ahead (a token
        // takes three bytes or more of most sources) and cut to size at the end.
        tokens_.resize(s_.size() / 3 + 16);
        // The vector may still hold tokens of an earlier file. They do no harm, since ends_line
        // judges by out_ and not by the size of the vector.
        out_ = tokens_.data();
        room_ = out_ + tokens_.size();
        // The bottom entry 0 is not popped by indent, because no width is below 0, and the closing
        // loop stops at one entry. So back() has something to return throughout.
        indents_.assign(1, 0);
        const char* const end = base_ + s_.size();
        const char* p = base_;
        bool line_start = true;
        while (p < end) {
            if (line_start) {
                line_start = false;
                const char* const indent_start = p;
                bool tab = false;
                p = past_spaces(p, end);
                // The flag stays set once a tab was seen anywhere in the indentation, even if
                // spaces follow it. It counts only for lines with text, so a blank or comment line
                // may be indented with tabs.
                while (p < end && (*p == ' ' || *p == '\t'))
                    tab = *p++ == '\t' || tab;
                // Blanks at the very end of the source are no line of their own and must not open
                // or close a level.
                if (p == end)
                    break;
                const char c = *p;
                // Empty and comment-only lines leave the indentation stack alone, so a comment may
                // stand at any column inside a block without ending it.
                const bool blank = c == '\0' || c == '\n' || c == '\r' || (c == '/' && p + 1 < end && p[1] == '/');
                // A return to a width that no open level has fails here. With levels 0, 4 and 8
                // open, width 4 closes one level, while width 2 closes two and then differs from
                // 0.
                if (!blank && (tab || !indent(indent_start, p)))
                    return false;
            }
            const char* start = p;
            const char c = *p++;
            Kind type;
            switch (c) {
            case ' ':
            case '\t':
                while (p < end && (*p == ' ' || *p == '\t'))
                    ++p;
                continue;
            case '\r':
                // A carriage return is accepted only as the first half of a line ending; anywhere
                // else in the line it ends the direct path.
                if (p == end || *p != '\n')
                    return false;
                // Moves the start past the carriage return, so the NEWLINE token is one byte long
                // for both kinds of line ending.
                start = p++;
                [[fallthrough]];
            case '\n':
                // Set before the check below, because the next line needs its indentation read
                // even when this line feed makes no token.
                line_start = true;
                if (ends_line())
                    continue;
                type = Kind::NEWLINE;
                break;
            case '&':
                type = Kind::AMP;
                break;
            case '(':
                type = Kind::PAREN_OPEN;
                break;
            case ')':
                type = Kind::PAREN_CLOSE;
                break;
            case ',':
                type = Kind::COMMA;
                break;
            case '.':
                type = Kind::DOT;
                break;
            case ':':
                type = Kind::COLON;
                break;
            case '@':
                type = Kind::AT;
                break;
            case '<':
                if (p == end || *p != '<')
                    return false;
                ++p;
                type = Kind::INHERIT;
                break;
            case '"':
                if (!string(p, end))
                    return false;
                type = Kind::STRING;
                break;
            case '#': {
                const char* const digits = p;
                while (p < end && is_hex_digit(*p))
                    ++p;
                // The hex digits are taken as one run before they are counted, so "#12345" fails
                // as five digits and is not cut down to four.
                const auto count = p - digits;
                if (count != 3 && count != 4 && count != 6 && count != 8)
                    return false;
                type = Kind::COLOR;
                break;
            }
            case '/':
                if (p < end && *p == '/') {
                    // Stops in front of the line feed, which the switch then handles as usual;
                    // taking it here would join the next statement to this line.
                    while (p < end && *p != '\n' && *p != '\0')
                        ++p;
                    continue;
                }
                type = Kind::SLASH;
                break;
            default:
                // A minus belongs to a number only when a digit follows directly: "-5" is a
                // NUMBER, "-a" is a WORD.
                if (is_digit(c) || (c == '-' && p < end && is_digit(*p))) {
                    while (p < end && is_digit(*p))
                        ++p;
                    // The point is taken only with a digit after it. "3.5" is one NUMBER, whereas
                    // "3.x" gives NUMBER, DOT and WORD.
                    if (p + 1 < end && *p == '.' && is_digit(p[1])) {
                        ++p;
                        while (p < end && is_digit(*p))
                            ++p;
                    }
                    type = Kind::NUMBER;
                } else if (c == 't' && end - p >= 3 && p[0] == 'r' && p[1] == 'u' && p[2] == 'e') {
                    // The literal is recognised by its letters alone, whatever follows: "trueish"
                    // becomes a BOOL and the WORD "ish". This test has to come before the one for
                    // words, which would take all seven letters.
                    p += 3;
                    type = Kind::BOOL;
                } else if (c == 'f' && end - p >= 4 && p[0] == 'a' && p[1] == 'l' && p[2] == 's' && p[3] == 'e') {
                    p += 4;
                    type = Kind::BOOL;
                } else if (is_letter(c) || c == '_' || c == '-') {
                    while (p < end && is_word_char(*p))
                        ++p;
                    type = Kind::WORD;
                } else {
                    return false;
                }
                break;
            }
            add(type, start, p);
        }
        // A last line without a line feed still gets its NEWLINE, so the parser needs no special
        // case for the end of the source. A source without any token gets none, since ends_line is
        // true there.
        if (!ends_line())
            add(Kind::NEWLINE, end, end);
        // Every level still open is closed before ENDFILE. Parser::block relies on this when it
        // treats ENDFILE inside a block as a failure.
        while (indents_.size() > 1) {
            indents_.pop_back();
            add(Kind::DEDENT, end, end);
        }
        // The parser's cursor stops on this token and its lookahead is clamped to it, so it must
        // be the last one in the list.
        add(Kind::ENDFILE, end, end);
        tokens_.resize(static_cast<std::size_t>(out_ - tokens_.data()));
        return true;
    }

private:
    void add(Kind type, const char* from, const char* to)
    {
        if (out_ == room_)
            grow();
        *out_++ = {static_cast<std::uint32_t>(from - base_), static_cast<std::uint32_t>(to - from), type};
    }

    [[gnu::noinline]] void grow()
    {
        // Called only when out_ equals room_, so the old size is also the number of tokens
        // written. The resize may move the storage, which is why both pointers are taken anew.
        const std::size_t made = tokens_.size();
        tokens_.resize(made * 2);
        out_ = tokens_.data() + made;
        room_ = tokens_.data() + tokens_.size();
    }

    // Past a run of spaces eight at a time: indentation is most of the blanks.
    static const char* past_spaces(const char* p, const char* end)
    {
        constexpr std::uint64_t spaces = 0x2020202020202020ull;
        std::uint64_t chunk = 0;
        // memcpy reads the eight bytes without an alignment requirement, and the length test keeps
        // it inside the source. Of 13 spaces this loop passes 8 and leaves 5 to the byte loop in
        // run.
        while (end - p >= 8 && (std::memcpy(&chunk, p, 8), chunk == spaces))
            p += 8;
        return p;
    }

    // No token yet, or the last one ends a line: a line feed adds no NEWLINE.
    bool ends_line() const { return out_ == tokens_.data() || out_[-1].type == Kind::NEWLINE; }

    // The indentation [start, text) of a line with text on it.
    bool indent(const char* start, const char* text)
    {
        const std::size_t width = static_cast<std::size_t>(text - start);
        if (width > indents_.back()) {
            indents_.push_back(width);
            add(Kind::INDENT, start, text);
            return true;
        }
        // One DEDENT is written per closed level, because each open Parser::block consumes exactly
        // one.
        while (width < indents_.back()) {
            indents_.pop_back();
            add(Kind::DEDENT, start, text);
        }
        return width == indents_.back();
    }

    // The rest of a string after its opening quote, up to the closing one.
    static bool string(const char*& p, const char* end)
    {
        // p is the caller's cursor and moves along; on success it stands just behind the closing
        // quote.
        while (p < end) {
            const char c = *p;
            if (c == '\n' || c == '\0')
                return false;
            ++p;
            if (c == '"')
                return true;
            // Passes the character after a backslash unseen, so an escaped quote does not end the
            // string. A line end is not passed, so the next turn of the loop rejects it. Which
            // escapes are allowed is decided later by Parser::valid_escapes.
            if (c == '\\' && p < end && *p != '\n' && *p != '\0')
                ++p;
        }
        return false;
    }

    std::string_view s_;
    // Members are initialised in the order of their declaration, so s_ has to stay above this one.
    const char* base_ = s_.data();
    std::vector<Token>& tokens_;
    // The next free slot and the end of the room, both pointing into tokens_. Anything that
    // resizes tokens_ has to set them again, as grow does.
    Token* out_ = nullptr;
    Token* room_ = nullptr;
    std::vector<std::size_t> indents_;
};

// A group_set is a block of attributes that share a group, written with a name that ends in "."; a
// state_set is an "@" block whose attributes get their values for one combination of states.
enum class NodeKind : std::uint8_t { layer, attribute, group_set, state_set };

// One statement over token ranges [first, last). Children follow their
// parent in the list; end is the index after the subtree.
struct Node {
    // The flat form lets a walk step from one sibling to the next with i = nodes[i].end and reach
    // the first child at index + 1.
    NodeKind kind;
    bool plain;                 // the declaration has no alternatives
    std::uint32_t decl_first;
    std::uint32_t decl_last;
    std::uint32_t extra_first;  // layer: base reference; attribute: value; state-set: state names
    std::uint32_t extra_last;
    // Indexes into the list of StateValue entries, not into the tokens; equal bounds mean that the
    // attribute has no states of its own.
    std::uint32_t states_first; // attribute: its entries in the state list
    std::uint32_t states_last;
    std::uint32_t end;
};

// One inline or indented state: names (with their "&") and value.
struct StateValue {
    // Conditions are words separated by "&", so the range has an odd length and the names sit at
    // every second token. "a & b" takes three tokens.
    std::uint32_t names_first;
    std::uint32_t names_last;
    std::uint32_t value_first;
    std::uint32_t value_last;
};

// What Parser::declaration found out about one name. For "a/b.c" traversal_names is 1 and
// traversal, group and name are all set; for "b." name stays false, which marks a group-set.
struct Declaration {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::size_t traversal_names = 0;
    bool plain = true;
    bool traversal = false;
    bool group = false;
    bool name = false;
};

// WParser's grammar over the tokens for files without errors: false at the
// first thing it would report.
class Parser {
public:
    Parser(std::string_view source, const std::vector<Token>& tokens, std::vector<Node>& nodes,
           std::vector<StateValue>& states)
        : s_(source), t_(tokens), nodes_(nodes), states_(states)
    {
    }

    bool run()
    {
        // The lists are shared with the loader and may hold the statements of an earlier file.
        nodes_.clear();
        states_.clear();
        while (type() != Kind::ENDFILE) {
            // A statement has to consume at least one token. The position check turns a turn
            // without progress into a failure, as the loop would otherwise not end.
            const std::size_t start = pos_;
            if (!statement() || pos_ == start)
                return false;
        }
        return true;
    }

private:
    // The cursor never passes the final ENDFILE, so the current token is always there.
    // The cursor's steps are asked for at every token: kept inline.
    [[gnu::always_inline]] Kind type() const { return t_[pos_].type; }
    // Lookahead past the end yields ENDFILE rather than a read outside the list.
    Kind type(std::size_t k) const { return t_[std::min(pos_ + k, t_.size() - 1)].type; }
    [[gnu::always_inline]] void next()
    {
        if (t_[pos_].type != Kind::ENDFILE)
            ++pos_;
    }
    [[gnu::always_inline]] bool match(Kind kind)
    {
        if (type() != kind)
            return false;
        next();
        return true;
    }
    std::string_view text(std::size_t i) const { return s_.substr(t_[i].begin, t_[i].size); }
    std::uint32_t here() const { return static_cast<std::uint32_t>(pos_); }
    std::uint32_t count() const { return static_cast<std::uint32_t>(nodes_.size()); }

    // Returns an index and not a reference, because nested statements push more nodes and may move
    // the storage.
    std::size_t push(NodeKind kind, const Declaration& d)
    {
        // The zeroes make all optional ranges empty and leave end to be set by the caller once the
        // subtree is complete.
        nodes_.push_back({kind, d.plain, d.first, d.last, 0, 0, 0, 0, 0});
        return nodes_.size() - 1;
    }

    bool statement()
    {
        if (type() == Kind::AT)
            return state_set();
        Declaration d;
        if (!declaration(d) || too_deep(d))
            return false;
        if (d.name) {
            // Only a value on the same line makes an attribute. "a: 1" is one, while "a", "a << b"
            // and "a:" with a line end behind it are layers.
            if (type() != Kind::COLON || type(1) == Kind::NEWLINE)
                return layer(d);
            return attribute(d, nullptr);
        }
        if (d.group)
            return group_set(d, false);
        // Reached when no name was read, for example when the line starts with a number or ends in
        // "/".
        return false;
    }

    // The alternatives of one "(...)" segment, each a run of words, no repeats.
    bool alternatives()
    {
        // Each entry is the token range of one alternative. The fixed array keeps the check off
        // the heap, which is why a 65th alternative ends the direct path.
        std::uint32_t runs[max_alternatives][2];
        std::size_t listed = 0;
        do {
            next();  // the "(" or ","
            const std::uint32_t first = here();
            while (type() == Kind::WORD)
                next();
            const std::uint32_t last = here();
            // Compares with every earlier alternative. An empty alternative is a run of no words
            // and may occur once: "(a, )" passes, "(a, , )" does not.
            for (std::size_t i = 0; i < listed; ++i) {
                if (same_words(runs[i][0], runs[i][1], first, last))
                    return false;
            }
            if (listed == max_alternatives)
                return false;
            runs[listed][0] = first;
            runs[listed][1] = last;
            ++listed;
        } while (type() == Kind::COMMA);
        return match(Kind::PAREN_CLOSE);
    }

    bool same_words(std::uint32_t a, std::uint32_t a_end, std::uint32_t b, std::uint32_t b_end) const
    {
        // The comparison goes word by word, so the blanks between the words make no difference.
        if (a_end - a != b_end - b)
            return false;
        for (; a < a_end; ++a, ++b) {
            if (text(a) != text(b))
                return false;
        }
        return true;
    }

    bool name(bool& segments, bool& plain)
    {
        // Tells the caller whether this name had any segment at all. plain is only ever cleared
        // here, so one flag can gather the answer over all names of a declaration.
        segments = false;
        for (;;) {
            if (type() == Kind::WORD) {
                next();
                segments = true;
            } else if (type() == Kind::PAREN_OPEN) {
                plain = false;
                segments = true;
                if (!alternatives())
                    return false;
            } else {
                return true;
            }
        }
    }

    bool declaration(Declaration& d)
    {
        d.first = here();
        bool last = false;
        if (!name(last, d.plain))
            return false;
        // Each "/" shows that the name before it was a traversal name. For "a b/c.d" the loop runs
        // once, with "a b" as the traversal name and "c" read next as a possible group.
        while (match(Kind::SLASH)) {
            if (!last)
                return false;  // an empty traversal name
            d.traversal = true;
            ++d.traversal_names;
            if (!name(last, d.plain))
                return false;
        }
        if (match(Kind::DOT)) {
            if (!last)
                return false;  // an empty group
            d.group = true;
            // The final name may be missing, which makes a group-set, but a "/" after the group is
            // not allowed. A second "." is left unread and fails in the caller, so an accepted
            // declaration holds one at most.
            if (!name(d.name, d.plain) || type() == Kind::SLASH)
                return false;
        } else {
            // Without a group the last name read is the final one. After a trailing "/" it is
            // empty, and the callers reject a declaration with neither name nor group.
            d.name = last;
        }
        d.last = here();
        return true;
    }

    // A reference of words only; anything with alternatives is left to the
    // record path.
    bool reference()
    {
        const auto words = [this] {
            std::size_t n = 0;
            while (type() == Kind::WORD) {
                next();
                ++n;
            }
            return n;
        };
        std::size_t last = words();
        while (match(Kind::SLASH)) {
            if (last == 0)
                return false;
            last = words();
        }
        if (match(Kind::DOT)) {
            if (last == 0)
                return false;
            last = words();
            if (type() == Kind::SLASH)
                return false;
        }
        // A reference must end in a name, so "a/" and "a." fail here. A "(" behind the words would
        // start alternatives, which this grammar does not handle.
        return last > 0 && type() != Kind::PAREN_OPEN;
    }

    bool valid_escapes(std::size_t i) const
    {
        const std::string_view written = text(i);
        // Runs between the two quotes only, so neither quote is examined.
        for (std::size_t at = 1; at + 1 < written.size(); ++at) {
            if (written[at] != '\\')
                continue;
            const char escaped = written[++at];
            if (escaped != '"' && escaped != '\\' && escaped != 'n' && escaped != 't')
                return false;
        }
        return true;
    }

    // Returns the token range of the value through first and last. Only a reference can span more
    // than one token, and both are meaningful only when the result is true.
    bool value(std::uint32_t& first, std::uint32_t& last)
    {
        first = here();
        switch (type()) {
        case Kind::WORD:
            if (!reference())
                return false;
            break;
        case Kind::NUMBER:
            if (t_[pos_].size > max_number_size)
                return false;
            next();
            break;
        case Kind::STRING:
            if (!valid_escapes(pos_))
                return false;
            next();
            break;
        case Kind::BOOL:
        case Kind::COLOR:
            next();
            break;
        default:
            return false;
        }
        last = here();
        return true;
    }

    bool conditions()
    {
        // Every "&" has to be followed by another word, which guarantees the word-separator-word
        // pattern that state_key steps through.
        do {
            if (!match(Kind::WORD))
                return false;
        } while (match(Kind::AMP));
        return true;
    }

    bool state()
    {
        next();  // the "@"
        StateValue entry{};
        entry.names_first = here();
        if (!conditions())
            return false;
        entry.names_last = here();
        if (!match(Kind::COLON) || !value(entry.value_first, entry.value_last))
            return false;
        states_.push_back(entry);
        return true;
    }

    template <typename Item>
    bool block(Item item)
    {
        // A block needs a line end and a deeper line, so a body without any statement is not
        // accepted.
        if (type() != Kind::NEWLINE || type(1) != Kind::INDENT)
            return false;
        next();
        next();
        // Counts open blocks and is lowered again only on success. After a failure the whole
        // parser is given up, so the count no longer matters.
        if (++depth_ > max_depth)
            return false;
        for (;;) {
            const std::size_t start = pos_;
            // An item has to make progress, and since the lexer closes all levels before ENDFILE,
            // meeting ENDFILE here means that the nesting does not match.
            if (!item() || pos_ == start || type() == Kind::ENDFILE)
                return false;
            if (match(Kind::DEDENT))
                break;
        }
        --depth_;
        return true;
    }

    bool layer(const Declaration& d)
    {
        // The node is pushed before its body is parsed, which puts it in front of its children in
        // the list.
        const std::size_t index = push(NodeKind::layer, d);
        if (match(Kind::INHERIT)) {
            if (type() != Kind::WORD)
                return false;
            nodes_[index].extra_first = here();
            if (!reference())
                return false;
            nodes_[index].extra_last = here();
        }
        // A layer without a body ends with its line; its subtree is then the node alone.
        if (match(Kind::NEWLINE)) {
            nodes_[index].end = count();
            return true;
        }
        // While the body is parsed, the names of this layer count towards the depth of everything
        // in it: "a/b:" adds 2. too_deep reads the sum for each nested declaration.
        names_depth_ += d.traversal_names + 1;
        if (!match(Kind::COLON) || !block([this] { return statement(); }))
            return false;
        names_depth_ -= d.traversal_names + 1;
        nodes_[index].end = count();
        return true;
    }

    // The enclosing layers' names, the traversal and the name itself.
    bool too_deep(const Declaration& d) const
    {
        return names_depth_ + d.traversal_names + 1 > limits::max_declaration_depth;
    }

    // An attribute; with_states tells whether it had states.
    bool attribute(const Declaration& d, bool* with_states)
    {
        const std::size_t index = push(NodeKind::attribute, d);
        // An attribute has no child nodes, because its states go to the other list, so its subtree
        // ends right behind it.
        nodes_[index].end = count();
        // The name is checked here as well, since group_attribute calls this without having looked
        // at it.
        if (!d.name || !match(Kind::COLON))
            return false;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        if (!value(first, last))
            return false;
        nodes_[index].extra_first = first;
        nodes_[index].extra_last = last;
        // No other statement is parsed between this line and the setting of states_last, so the
        // entries of one attribute lie side by side.
        nodes_[index].states_first = static_cast<std::uint32_t>(states_.size());
        // States come in two forms: indented below the value with one per line, or behind the
        // value on the same line, as in "a: 1 @b: 2 @c: 3". The two cannot be mixed for one
        // attribute.
        if (match(Kind::NEWLINE)) {
            if (match(Kind::INDENT)) {
                while (type() == Kind::AT) {
                    if (!state() || !match(Kind::NEWLINE))
                        return false;
                }
                if (!match(Kind::DEDENT))
                    return false;
            }
        } else if (type() == Kind::AT) {
            while (type() == Kind::AT) {
                if (!state())
                    return false;
            }
            if (!match(Kind::NEWLINE))
                return false;
        } else {
            return false;
        }
        nodes_[index].states_last = static_cast<std::uint32_t>(states_.size());
        if (with_states)
            *with_states = nodes_[index].states_last != nodes_[index].states_first;
        return true;
    }

    bool group_attribute(bool in_state_set)
    {
        Declaration d;
        // The group and the path come from the enclosing group-set, so the names in it are simple
        // ones.
        if (!declaration(d) || d.traversal || d.group)
            return false;
        bool with_states = false;
        // Within a state-set the value already belongs to a state, so states of its own are turned
        // away.
        return attribute(d, &with_states) && !(in_state_set && with_states);
    }

    bool group_set(const Declaration& d, bool in_state_set)
    {
        const std::size_t index = push(NodeKind::group_set, d);
        if (!block([this, in_state_set] { return group_attribute(in_state_set); }))
            return false;
        nodes_[index].end = count();
        return true;
    }

    bool state_set_item()
    {
        Declaration d;
        if (!declaration(d) || too_deep(d))
            return false;
        // Layers and nested state-sets fail inside a state-set: attribute insists on a value
        // behind the colon, and an "@" yields a declaration without a name.
        if (d.name) {
            bool with_states = false;
            return attribute(d, &with_states) && !with_states;
        }
        return d.group && group_set(d, true);
    }

    bool state_set()
    {
        next();  // the "@"
        // The empty declaration leaves the name range at 0 to 0. The state names are stored in the
        // extra range instead, where lower_state_set reads them.
        const std::size_t index = push(NodeKind::state_set, Declaration{});
        nodes_[index].extra_first = here();
        if (!conditions())
            return false;
        nodes_[index].extra_last = here();
        if (!match(Kind::COLON) || !block([this] { return state_set_item(); }))
            return false;
        nodes_[index].end = count();
        return true;
    }

    std::string_view s_;
    const std::vector<Token>& t_;
    std::vector<Node>& nodes_;
    std::vector<StateValue>& states_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::size_t names_depth_ = 0;
};

constexpr std::uint64_t saturated = UINT64_MAX;

// Sums stick at the largest value instead of wrapping, so a huge expansion cannot come out as a
// small number and pass the budget. The test uses a subtraction because a + b itself could
// overflow.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > saturated - b ? saturated : a + b; }

std::uint64_t multiply(std::uint64_t a, std::uint64_t b)
{
    // Zero is handled first, as the test below divides by b.
    if (a == 0 || b == 0)
        return 0;
    return a > saturated / b ? saturated : a * b;
}

// A set of pointers by open addressing; cleared per file.
class PointerSet {
public:
    void clear()
    {
        // An unused set costs nothing to clear; otherwise the slots are emptied but kept for the
        // next file.
        if (size_ == 0)
            return;
        std::fill(slots_.begin(), slots_.end(), nullptr);
        size_ = 0;
    }
    void insert(const void* pointer)
    {
        // Grows before more than half of the slots are taken. find depends on it, since its loop
        // ends only at the pointer itself or at an empty slot.
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        const void*& slot = slots_[find(pointer)];
        if (!slot) {
            slot = pointer;
            ++size_;
        }
    }
    // The first test is needed before anything was inserted: with no slots, the mask in find would
    // wrap to the largest number.
    bool contains(const void* pointer) const { return !slots_.empty() && slots_[find(pointer)] == pointer; }

private:
    std::size_t find(const void* pointer) const
    {
        // Works as a modulus only because the number of slots is a power of two; grow keeps it so
        // by starting at 64 and doubling.
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = (reinterpret_cast<std::uintptr_t>(pointer) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
        while (slots_[i] && slots_[i] != pointer)
            i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        // Positions depend on the mask, so every pointer has to be placed anew and the old list
        // cannot just be extended.
        std::vector<const void*> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), nullptr);
        for (const void* pointer : old) {
            if (pointer)
                slots_[find(pointer)] = pointer;
        }
    }

    std::vector<const void*> slots_;
    std::size_t size_ = 0;
};

} // namespace

void set_record_loading(bool on) { record_path = on; }
bool record_loading() { return record_path; }
std::size_t direct_loads() { return lowered_files; }

// Lowering from the statement list: WLoader's steps, with names as views into
// the source wherever the source spells them as the tree does.
struct DirectLoader::Impl {
    // The target is held as a plain pointer and is used only by lowering, which is why
    // direct_measure can pass null.
    explicit Impl(WLayer* target) : target(target) {}

    WLayer* target;
    // A view of the caller's text without any copy. Tokens, names and path entries lean on it, so
    // it has to stay alive until load returns.
    std::string_view source;
    std::vector<Token> tokens;
    std::vector<Node> nodes;
    std::vector<StateValue> states;
    // The per-state attributes that got their value from an attribute's own states in this file.
    // apply_state asks it so that state-sets do not override those.
    PointerSet explicit_states;
    // A deque, because adding at its end does not move the strings already there. In a vector they
    // could move when it grows, and the views that keep() gave out would dangle.
    std::deque<std::string> texts;       // names the source does not spell as one piece
    // Used as a stack: a function notes the size, pushes its names, and cuts the list back to that
    // size when done. Nested lowering therefore leaves the outer names in place.
    std::vector<std::string_view> path;  // the layer names of the targets being lowered, stacked
    // Buffers of link_text, state_key and lower_group_set, kept to save allocations. A text
    // returned from one of them is valid until the same function runs again.
    std::string link;
    std::string key;
    std::string group_name;

    // Lists for expanding alternatives, one set per level of nested
    // declarations, kept from file to file.
    struct Expansion {
        std::vector<std::vector<std::string>> steps;
        std::vector<std::string> groups;
        std::vector<std::string> finals;
        std::vector<std::string> next;
        // For each traversal name the index of the alternative in use, counted on by
        // for_each_path.
        std::vector<std::size_t> at;
        std::string target;
    };
    // Held through pointers, because a nested declaration may add an entry while an outer one
    // still holds a reference to its own.
    std::vector<std::unique_ptr<Expansion>> expansions;
    std::size_t expansion_depth = 0;

    class Lease {
    public:
        explicit Lease(Impl& impl) : impl_(impl)
        {
            // Allocates only when this depth is reached for the first time; later leases at the
            // same depth reuse the lists with their capacity.
            if (impl.expansions.size() == impl.expansion_depth)
                impl.expansions.push_back(std::make_unique<Expansion>());
            expansion_ = impl.expansions[impl.expansion_depth++].get();
        }
        // Gives back the topmost level, so leases must end in the reverse order of their making.
        // Keeping them as local objects ensures that.
        ~Lease() { --impl_.expansion_depth; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Expansion& operator*() const { return *expansion_; }

    private:
        Impl& impl_;
        Expansion* expansion_;
    };

    bool load(std::string_view text, const Budget& budget);

    // ---- texts

    std::string_view text(std::size_t i) const { return source.substr(tokens[i].begin, tokens[i].size); }
    Kind type(std::size_t i) const { return tokens[i].type; }
    std::string_view keep(std::string value) { return texts.emplace_back(std::move(value)); }

    // Whether the source spells the words of [first, last) joined by single spaces.
    bool spelled(std::size_t first, std::size_t last) const
    {
        // Each word must begin exactly one byte after the one before it, and that byte must be a
        // space. Two spaces or a tab make the answer false, a single word makes it true.
        for (std::size_t i = first + 1; i < last; ++i) {
            const std::size_t gap = tokens[i - 1].begin + tokens[i - 1].size;
            if (tokens[i].begin != gap + 1 || source[gap] != ' ')
                return false;
        }
        return true;
    }

    // The words of [first, last) joined by single spaces; a view into the
    // source when it spells them so.
    std::string_view words(std::size_t first, std::size_t last)
    {
        // The range must hold at least one token, since tokens[last - 1] is read. With the text "a
        // b" one view covers all three bytes; with "a  b" the words are joined below and kept.
        if (spelled(first, last))
            return source.substr(tokens[first].begin, tokens[last - 1].begin + tokens[last - 1].size - tokens[first].begin);
        std::string joined;
        for (std::size_t i = first; i < last; ++i) {
            if (i > first)
                joined += ' ';
            joined += text(i);
        }
        return keep(std::move(joined));
    }

    // Token ranges of a declaration's names: the traversal, the group (may
    // be absent) and the final name.
    struct Parts {
        std::size_t first;
        std::size_t group_first;  // the group's range, or group_first == group_last
        std::size_t group_last;
        std::size_t name_first;
        std::size_t name_last;
    };

    Parts parts(std::size_t first, std::size_t last) const
    {
        // For the tokens a, /, b, ., c, d the result is group 2 to 3 and name 4 to 6. Alternatives
        // contain neither "/" nor ".", so the scan need not look out for parentheses.
        Parts p{first, first, first, first, last};
        std::size_t start = first;
        for (std::size_t i = first; i < last; ++i) {
            if (type(i) == Kind::SLASH) {
                start = i + 1;
            } else if (type(i) == Kind::DOT) {
                p.group_first = start;
                p.group_last = i;
                start = i + 1;
            }
        }
        p.name_first = start;
        return p;
    }

    // flatten(group, name) for two word runs around a ".".
    std::string_view flat_name(const Parts& p)
    {
        if (p.group_first == p.group_last)
            return words(p.name_first, p.name_last);
        // The "." token sits between the group's last word and the name's first.
        const Token& dot = tokens[p.group_last];
        const Token& before = tokens[p.group_last - 1];
        // The source can serve as the name only if nothing stands around the dot. "b.c" becomes a
        // view, "b . c" goes through flatten and is kept as a new text.
        if (spelled(p.group_first, p.group_last) && spelled(p.name_first, p.name_last) &&
            before.begin + before.size == dot.begin && dot.begin + 1 == tokens[p.name_first].begin) {
            const Token& end = tokens[p.name_last - 1];
            return source.substr(tokens[p.group_first].begin, end.begin + end.size - tokens[p.group_first].begin);
        }
        return keep(flatten(std::string(words(p.group_first, p.group_last)), std::string(words(p.name_first, p.name_last))));
    }

    // Pushes the traversal's layer names of a plain declaration.
    void push_traversal(std::size_t first, std::size_t end)
    {
        // Takes every name that is followed by a "/" before end. The caller has to cut path back
        // afterwards.
        std::size_t start = first;
        for (std::size_t i = first; i < end; ++i) {
            if (type(i) == Kind::SLASH) {
                path.push_back(words(start, i));
                start = i + 1;
            }
        }
    }

    // expand() of one name, from its tokens [first, last): the texts it
    // stands for, in order.
    void expand_name(std::size_t first, std::size_t last, std::vector<std::string>& texts,
                     std::vector<std::string>& next)
    {
        // Starts with one empty text that each segment extends. For "a (b, c) d" the list goes
        // from "a" to "a b", "a c" and then to "a b d", "a c d". The parameter hides the member
        // texts, which words() may still fill through keep().
        texts.assign(1, std::string());
        if (first == last) {
            texts.clear();
            return;
        }
        for (std::size_t i = first; i < last;) {
            if (type(i) == Kind::WORD) {
                for (std::string& done : texts) {
                    if (!done.empty())
                        done += ' ';
                    done += text(i);
                }
                ++i;
                continue;
            }
            // The alternatives of one "(...)": runs of words between "(", "," and ")".
            next.clear();
            std::size_t end = i;
            while (type(end) != Kind::PAREN_CLOSE)
                ++end;
            // Texts outside and alternatives inside make the first segment vary slowest: "(a, b)
            // (c, d)" gives "a c", "a d", "b c", "b d".
            for (const std::string& done : texts) {
                for (std::size_t j = i; j < end;) {
                    const std::size_t run = ++j;  // past the "(" or ","
                    while (type(j) == Kind::WORD)
                        ++j;
                    // An empty alternative leaves the text without an addition, so no stray blank
                    // appears: "a (b, )" stands for "a b" and "a".
                    if (run == j)
                        next.push_back(done);
                    else if (done.empty())
                        next.emplace_back(words(run, j));
                    else
                        next.push_back(done + ' ' + std::string(words(run, j)));
                }
            }
            texts.swap(next);
            i = end + 1;
        }
        // A text that is still empty names nothing and is dropped. "(a, )" yields only "a", and
        // "()" yields no text at all.
        std::erase_if(texts, [](const std::string& done) { return done.empty(); });
    }

    // The name ranges of a declaration: traversal names, group, final name.
    struct Names {
        std::vector<std::pair<std::size_t, std::size_t>> traversal;
        std::size_t group_first = 0;
        std::size_t group_last = 0;
        bool group = false;
        std::size_t name_first = 0;
        std::size_t name_last = 0;
    };

    Names names_of(std::size_t first, std::size_t last) const
    {
        // Cuts at the same tokens as parts but also lists the traversal names, which costs an
        // allocation; declarations without alternatives are lowered through parts.
        Names names;
        std::size_t start = first;
        for (std::size_t i = first; i < last; ++i) {
            if (type(i) == Kind::SLASH) {
                names.traversal.emplace_back(start, i);
                start = i + 1;
            } else if (type(i) == Kind::DOT) {
                names.group = true;
                names.group_first = start;
                names.group_last = i;
                start = i + 1;
            }
        }
        names.name_first = start;
        names.name_last = last;
        return names;
    }

    // expand_traversal(): each traversal name's texts, or false when one
    // expands to nothing.
    bool expand_steps(const Names& names, Expansion& e)
    {
        std::vector<std::vector<std::string>>& steps = e.steps;
        steps.resize(names.traversal.size());
        for (std::size_t k = 0; k < steps.size(); ++k) {
            expand_name(names.traversal[k].first, names.traversal[k].second, steps[k], e.next);
            // One name without any text makes the whole path impossible, so the caller lowers
            // nothing for this declaration.
            if (steps[k].empty())
                return false;
        }
        return true;
    }

    // Calls visit(base) once per layer path, with the path pushed from base
    // on: every combination of the steps, the first varying slowest.
    template <typename Visit>
    void for_each_path(Expansion& e, Visit&& visit)
    {
        const std::vector<std::vector<std::string>>& steps = e.steps;
        // The names pushed from here on are views into e.steps. They hold during visit because a
        // nested declaration takes its own Expansion.
        const std::size_t base = path.size();
        std::vector<std::size_t>& at = e.at;
        at.assign(steps.size(), 0);
        // Runs once even without traversal names, so that a plain final name is visited with
        // nothing pushed.
        for (;;) {
            for (std::size_t k = 0; k < steps.size(); ++k)
                path.push_back(steps[k][at[k]]);
            visit(base);
            path.resize(base);
            // Counts up like an odometer, starting at the last step: {a, b} and {x, y} give a/x,
            // a/y, b/x, b/y. Each step needs at least one text, or at would point at nothing.
            std::size_t k = steps.size();
            for (; k > 0; --k) {
                if (++at[k - 1] < steps[k - 1].size())
                    break;
                at[k - 1] = 0;
            }
            // Every index has wrapped back to 0, so all combinations were visited.
            if (k == 0)
                return;
        }
    }

    // ---- the budgets: lowering_size and lowering_cost of the file's record tree

    std::uint64_t expansion_size(std::size_t first, std::size_t last) const
    {
        // Multiplies the number of alternatives per "(...)": "a (b, c) (d, e, f)" gives 6. Empty
        // texts that expand_name drops are still counted, so the result is at least the number of
        // texts lowered.
        if (first == last)
            return 0;
        std::uint64_t size = 1;
        for (std::size_t i = first; i < last; ++i) {
            if (type(i) != Kind::PAREN_OPEN)
                continue;
            std::uint64_t alternatives = 1;
            for (++i; type(i) != Kind::PAREN_CLOSE; ++i)
                alternatives += type(i) == Kind::COMMA ? 1 : 0;
            size = multiply(size, alternatives);
        }
        return size;
    }

    std::uint64_t traversal_size(std::size_t first, std::size_t end) const
    {
        std::uint64_t size = 1;
        std::size_t start = first;
        for (std::size_t i = first; i < end; ++i) {
            if (type(i) == Kind::SLASH) {
                size = multiply(size, expansion_size(start, i));
                start = i + 1;
            }
        }
        return size;
    }

    std::uint64_t declaration_size(const Node& node) const
    {
        if (node.plain)
            return 1;
        const Parts p = parts(node.decl_first, node.decl_last);
        // Without a group the size would be 0 and wipe out the product, though the names still
        // stand for themselves.
        const std::uint64_t groups = std::max<std::uint64_t>(1, expansion_size(p.group_first, p.group_last));
        return multiply(multiply(traversal_size(node.decl_first, group_start(p)), groups),
                        expansion_size(p.name_first, p.name_last));
    }

    // Where the group (or, without one, the final name) begins.
    static std::size_t group_start(const Parts& p)
    {
        return p.group_first == p.group_last ? p.name_first : p.group_first;
    }

    std::uint64_t group_set_size(std::size_t index) const
    {
        const Node& set = nodes[index];
        const Parts p = parts(set.decl_first, set.decl_last);
        std::uint64_t names = 0;
        // Goes from sibling to sibling. The sum of the names is then multiplied by paths and
        // groups: 2 paths, 2 groups and 3 names make 12.
        for (std::size_t i = index + 1; i < set.end; i = nodes[i].end) {
            const Node& node = nodes[i];
            names = add(names, node.plain ? 1 : expansion_size(node.decl_first, node.decl_last));
        }
        return multiply(multiply(traversal_size(set.decl_first, group_start(p)),
                                 expansion_size(p.group_first, p.group_last)),
                        names);
    }

    // ---- the second budget: lowering_cost of the record tree, the bytes of
    // the paths and names that lowering produces

    struct Expanded {
        std::uint64_t count = 0;
        std::uint64_t bytes = 0;
    };

    // How many texts a name stands for and their bytes together, with a
    // blank counted after every text.
    Expanded name_expansion(std::size_t first, std::size_t last) const
    {
        if (first == last)
            return {};
        // For "a (b, cd)" the word gives count 1 and 2 bytes. The alternatives then give count 2
        // and 2 * 2 + 1 * 3 + 1 * 2 = 9 bytes, which is "a b" and "a cd" with one blank each.
        Expanded texts{1, 0};
        for (std::size_t i = first; i < last;) {
            std::uint64_t choices = 1;
            std::uint64_t length = 0;
            if (type(i) == Kind::WORD) {
                length = tokens[i].size;
                ++i;
            } else {
                choices = 0;
                while (type(i) != Kind::PAREN_CLOSE) {
                    ++i;  // the "(" or ","
                    ++choices;
                    std::uint64_t words = 0;
                    for (; type(i) == Kind::WORD; ++i, ++words)
                        length = add(length, tokens[i].size);
                    // The single blanks that words() puts between the words of one alternative:
                    // three words add two.
                    length = add(length, words > 1 ? words - 1 : 0);
                }
                ++i;  // the ")"
            }
            // Uses the old count, so it has to come before the count is updated. Each text so far
            // is repeated per choice, and each choice adds its length and one blank to every text.
            texts.bytes = add(add(multiply(texts.bytes, choices), multiply(texts.count, length)),
                              multiply(texts.count, choices));
            texts.count = multiply(texts.count, choices);
        }
        return texts;
    }

    Expanded traversal_expansion(const Names& names) const
    {
        Expanded paths{1, 0};
        // Combines the steps as for_each_path does, without building any path. For "a/b" the bytes
        // go from 0 to 3 to 6: each name is one letter, its blank and one more for the traversal
        // name.
        for (const auto& [first, last] : names.traversal) {
            const Expanded texts = name_expansion(first, last);
            paths.bytes =
                add(multiply(paths.bytes, texts.count), multiply(paths.count, add(texts.bytes, texts.count)));
            paths.count = multiply(paths.count, texts.count);
        }
        return paths;
    }

    static std::uint64_t records_cost(const Expanded& paths, Expanded groups, const Expanded& names)
    {
        // An absent group is counted as one empty group. A caller for whom no group means no
        // attributes has to return earlier, as group_set_cost does.
        if (groups.count == 0)
            groups = {1, 0};
        // Each part is multiplied by how often it recurs: a path once per group and name, a group
        // once per path and name, a name once per path and group.
        const std::uint64_t records = multiply(multiply(paths.count, groups.count), names.count);
        std::uint64_t bytes = multiply(multiply(paths.bytes, groups.count), names.count);
        bytes = add(bytes, multiply(multiply(paths.count, add(groups.bytes, groups.count)), names.count));
        bytes = add(bytes, multiply(multiply(paths.count, groups.count), names.bytes));
        return add(bytes, records);
    }

    std::uint64_t declaration_cost(const Node& node) const
    {
        if (node.plain) {
            // One record: every word with its blank, one per traversal name,
            // the group's and the record's own one.
            std::uint64_t cost = 2;
            // "a/b.c" costs 2 + 2 + 1 + 2 + 2 = 9, the same as records_cost gives for it, so a
            // declaration does not change its cost by taking this shorter way.
            for (std::size_t i = node.decl_first; i < node.decl_last; ++i)
                cost += type(i) == Kind::WORD ? tokens[i].size + 1 : type(i) == Kind::SLASH ? 1 : 0;
            return cost;
        }
        const Names names = names_of(node.decl_first, node.decl_last);
        const Expanded groups = names.group ? name_expansion(names.group_first, names.group_last) : Expanded{};
        return records_cost(traversal_expansion(names), groups, name_expansion(names.name_first, names.name_last));
    }

    std::uint64_t group_set_cost(std::size_t index) const
    {
        const Node& set = nodes[index];
        Expanded names;
        for (std::size_t i = index + 1; i < set.end; i = nodes[i].end) {
            const Expanded one = name_expansion(nodes[i].decl_first, nodes[i].decl_last);
            names = {add(names.count, one.count), add(names.bytes, one.bytes)};
        }
        const Names parts = names_of(set.decl_first, set.decl_last);
        const Expanded groups = name_expansion(parts.group_first, parts.group_last);
        // Must come before records_cost, which would take the zero for an absent group and count
        // one.
        if (groups.count == 0)
            return 0;  // a group that expands to nothing lowers nothing
        return records_cost(traversal_expansion(parts), groups, names);
    }

    // lowering_size and lowering_cost of a block together, in one walk.
    struct Measure {
        std::uint64_t size = 0;
        std::uint64_t cost = 0;
    };

    Measure block_measure(std::size_t first, std::size_t end) const
    {
        Measure total;
        const auto count = [&total](std::uint64_t size, std::uint64_t cost) {
            total.size = add(total.size, size);
            total.cost = add(total.cost, cost);
        };
        for (std::size_t i = first; i < end; i = nodes[i].end) {
            const Node& node = nodes[i];
            switch (node.kind) {
            case NodeKind::attribute:
                count(declaration_size(node), declaration_cost(node));
                break;
            case NodeKind::layer: {
                // The body is lowered once per record of the declaration.
                const std::uint64_t records = declaration_size(node);
                // Measured once and multiplied by the number of records, so the time spent here
                // does not grow with the expansion. The recursion is no deeper than the blocks
                // that Parser admitted.
                const Measure body = block_measure(i + 1, node.end);
                // Two layer names over a body of three attributes make 2 * (1 + 3) = 8
                // declarations.
                count(multiply(records, add(1, body.size)), add(declaration_cost(node), multiply(records, body.cost)));
                break;
            }
            case NodeKind::group_set:
                count(group_set_size(i), group_set_cost(i));
                break;
            case NodeKind::state_set:
                // The parser lets only attributes and group-sets into a state-set, so the else
                // branch below deals with attributes.
                for (std::size_t j = i + 1; j < node.end; j = nodes[j].end) {
                    if (nodes[j].kind == NodeKind::group_set)
                        count(group_set_size(j), group_set_cost(j));
                    else
                        count(declaration_size(nodes[j]), declaration_cost(nodes[j]));
                }
                break;
            }
        }
        return total;
    }

    // ---- lowering

    WLayer* walk(std::size_t from, WLayer* layer)
    {
        // Follows the pushed names downwards and creates each layer that is missing; with nothing
        // pushed it returns the layer it was given.
        for (std::size_t i = from; i < path.size(); ++i)
            layer = child_layer(path[i], layer);
        return layer;
    }

    WLayer* child_layer(std::string_view name, WLayer* parent)
    {
        // A tracked layer holds attributes only: making a layer in it moves
        // the tracking to the new one.
        if (!is_tracked(parent)) {
            // A layer that is declared again is continued and not doubled, so its later statements
            // add to the same object.
            if (WLayer* found = parent->find_child_layer(name))
                return found;
        }
        WLayer* made = wMake<WLayer>(parent, std::string(name));
        // The newest layer is the one whose attributes come next.
        fresh = {made, 0, 0};
        return made;
    }

    WAttribute* attribute(std::string_view name, WLayer* layer)
    {
        const bool tracked = is_tracked(layer);
        const std::uint64_t bit = name_bit(name);
        // On a tracked layer a clear bit proves that the name is new, and the search can be left
        // out. A set bit may come from another name with the same bit, so the search decides.
        if (!tracked || (fresh.names & bit)) {
            if (WAttribute* found = layer->find_attribute(name))
                return found;
        }
        WAttribute* made = wMake<WAttribute>(layer, std::string(name));
        // Bit and count are updated together with the new child; if they fell behind, is_tracked
        // would stop trusting the mask.
        if (tracked) {
            fresh.names |= bit;
            ++fresh.count;
        }
        return made;
    }

    // The layer made last, while every child it has came through attribute:
    // the names of its attributes, one bit each, tell most names absent
    // without scanning its children.
    struct Fresh {
        WLayer* layer = nullptr;
        std::uint64_t names = 0;
        std::size_t count = 0;
    };
    Fresh fresh;

    // The size comparison notices children that were added or removed in another way. When any of
    // the three tests fails, the callers fall back to a normal search.
    bool is_tracked(const WLayer* layer) const
    {
        // A listener run by a value set during the load could rename or remove
        // what the mask remembers, so it is trusted only while none exists.
        return layer == fresh.layer && data(layer).children.size() == fresh.count && detail::ListenerCount::none();
    }

    static std::uint64_t name_bit(std::string_view name)
    {
        // The empty name gets a bit of its own here because front() and back() below need at least
        // one character.
        if (name.empty())
            return 1;
        // For "ab" this is 62 + 97 + 98 * 7 = 845, and 845 & 63 is 13, so bit 13 is set. Two names
        // may share a bit, which costs one search but no wrong answer.
        const std::size_t mix = name.size() * 31 + static_cast<unsigned char>(name.front()) +
                                static_cast<unsigned char>(name.back()) * 7u;
        return std::uint64_t{1} << (mix & 63);
    }

    // Calls visit(layer) for the layer that each target of the declaration
    // names: walked from layer, as WLoader's records would, in their order.
    template <typename Visit>
    void for_each_target(const Node& node, WLayer* layer, Visit&& visit)
    {
        // visit may push further names for nested statements; both ways below cut path back to
        // this size.
        const std::size_t base = path.size();
        if (node.plain) {
            const Parts p = parts(node.decl_first, node.decl_last);
            push_traversal(node.decl_first, group_start(p));
            const std::string_view name = flat_name(p);
            visit(walk(base, layer), name);
            path.resize(base);
            return;
        }
        // expand_declaration(): path, then group, then name, the path varying slowest.
        const Names names = names_of(node.decl_first, node.decl_last);
        const Lease lease(*this);
        Expansion& e = *lease;
        // The list comes from an earlier use of this level and must be emptied, as it is filled
        // below only if there is a group.
        e.groups.clear();
        if (names.group)
            expand_name(names.group_first, names.group_last, e.groups, e.next);
        // One empty group stands for none, so the loop below runs once and uses the final name
        // without a dot.
        if (e.groups.empty())
            e.groups.emplace_back();
        expand_name(names.name_first, names.name_last, e.finals, e.next);
        // Decided before any walk, so a declaration that expands to nothing creates no layers on
        // the way either.
        if (e.finals.empty() || !expand_steps(names, e))
            return;
        for_each_path(e, [&](std::size_t base) {
            for (const std::string& group : e.groups) {
                for (const std::string& name : e.finals) {
                    if (group.empty())
                        e.target = name;
                    else
                        e.target.assign(group).append(1, '.').append(name);
                    // The walk is repeated per target; after the first one it finds the layers it
                    // made. The name is a view of e.target, which stays unchanged during the visit
                    // because nested declarations lease another level.
                    visit(walk(base, layer), std::string_view(e.target));
                }
            }
        });
    }


    void lower_block(std::size_t first, std::size_t end, WLayer* layer)
    {
        for (std::size_t i = first; i < end; i = nodes[i].end) {
            const Node& node = nodes[i];
            switch (node.kind) {
            case NodeKind::attribute:
                for_each_target(node, layer, [&](WLayer* at, std::string_view name) {
                    // The empty range of state names tells lower_attribute that the value is not
                    // meant for a state.
                    lower_attribute(node, attribute(name, at), 0, 0);
                });
                break;
            case NodeKind::layer:
                for_each_target(node, layer, [&](WLayer* at, std::string_view name) {
                    WLayer* defined = child_layer(name, at);
                    reserve_children(defined, i);
                    // Without "<<" the range is empty and a base set by an earlier declaration of
                    // the same layer stays.
                    if (node.extra_first != node.extra_last)
                        defined->set_base_path(link_text(node.extra_first, node.extra_last));
                    lower_block(i + 1, node.end, defined);
                });
                break;
            case NodeKind::group_set:
                lower_group_set(i, layer, 0, 0);
                break;
            case NodeKind::state_set:
                lower_state_set(i, layer);
                break;
            }
        }
    }

    // A fresh layer gets room for the children its body declares directly,
    // so its list is not regrown step by step.
    void reserve_children(WLayer* layer, std::size_t index) const
    {
        auto& children = data(layer).children;
        // A layer that already has children is being continued, and its list is left to grow by
        // itself.
        if (!children.empty())
            return;
        std::uint64_t declared = 0;
        for (std::size_t i = index + 1; i < nodes[index].end; i = nodes[i].end) {
            const Node& node = nodes[i];
            if (node.kind == NodeKind::group_set)
                declared = add(declared, group_set_size(i));
            else if (node.kind != NodeKind::state_set)
                declared = add(declared, declaration_size(node));
        }
        // The cap keeps a body with large expansions from reserving a huge list up front; beyond
        // 64 the list grows as usual.
        children.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared, 64)));
    }

    void lower_state_set(std::size_t index, WLayer* layer)
    {
        const Node& set = nodes[index];
        // Attributes first, then group-sets, as WLoader takes them.
        for (std::size_t i = index + 1; i < set.end; i = nodes[i].end) {
            const Node& node = nodes[i];
            if (node.kind != NodeKind::attribute)
                continue;
            // The same targets as outside a state-set, but the set's own condition range goes
            // along, so the value lands in a per-state child.
            for_each_target(node, layer, [&](WLayer* at, std::string_view name) {
                lower_attribute(node, attribute(name, at), set.extra_first, set.extra_last);
            });
        }
        for (std::size_t i = index + 1; i < set.end; i = nodes[i].end) {
            if (nodes[i].kind == NodeKind::group_set)
                lower_group_set(i, layer, set.extra_first, set.extra_last);
        }
    }

    // The layer path (pushed from base on) is walked for each attribute, as
    // WLoader's records are: names that expand to nothing create no layer.
    void lower_group_set(std::size_t index, WLayer* layer, std::size_t names_first, std::size_t names_last)
    {
        const Node& set = nodes[index];
        // Lowers all attributes of the set for one path and one group. It is called once for a
        // plain set and once per combination otherwise.
        const auto lower_names = [&](std::size_t base, std::string_view group) {
            for (std::size_t i = index + 1; i < set.end; i = nodes[i].end) {
                const Node& node = nodes[i];
                if (node.plain) {
                    group_name.assign(group).append(1, '.').append(words(node.decl_first, node.decl_last));
                    lower_attribute(node, attribute(group_name, walk(base, layer)), names_first, names_last);
                    continue;
                }
                // A second level on top of the one the group-set itself may hold below; sharing it
                // would overwrite lists that are still being looped over.
                const Lease lease(*this);
                Expansion& e = *lease;
                expand_name(node.decl_first, node.decl_last, e.finals, e.next);
                for (const std::string& name : e.finals) {
                    group_name.assign(group).append(1, '.').append(name);
                    lower_attribute(node, attribute(group_name, walk(base, layer)), names_first, names_last);
                }
            }
        };
        const std::size_t base = path.size();
        if (set.plain) {
            const Parts p = parts(set.decl_first, set.decl_last);
            push_traversal(set.decl_first, p.group_first);
            lower_names(base, words(p.group_first, p.group_last));
            path.resize(base);
            return;
        }
        const Names names = names_of(set.decl_first, set.decl_last);
        const Lease lease(*this);
        Expansion& e = *lease;
        // Groups and steps are expanded once for the whole set. If either comes out empty, nothing
        // is lowered.
        expand_name(names.group_first, names.group_last, e.groups, e.next);
        if (e.groups.empty() || !expand_steps(names, e))
            return;
        for_each_path(e, [&](std::size_t at) {
            for (const std::string& group : e.groups)
                lower_names(at, group);
        });
    }


    // Outside a state-set (no names): the value, then the own states; inside
    // one: the value as the state-set's state.
    void lower_attribute(const Node& node, WAttribute* found, std::size_t names_first, std::size_t names_last)
    {
        // Equal bounds mean no state-set, since a state-set has at least one condition.
        if (names_first == names_last) {
            apply(found, node.extra_first);
            for (std::size_t i = node.states_first; i < node.states_last; ++i) {
                const StateValue& entry = states[i];
                apply_state(entry.names_first, entry.names_last, entry.value_first, found, false);
            }
            return;
        }
        apply_state(names_first, names_last, node.extra_first, found, true);
    }

    void apply_state(std::size_t names_first, std::size_t names_last, std::size_t value, WAttribute* attribute,
                     bool state_set)
    {
        // The view may point into the key buffer, so it has to be used up before the next call of
        // state_key; here it serves the lookup and the name of a new child.
        const std::string_view name = state_key(names_first, names_last);
        // The last child of a name is the one the attribute's state map holds; the
        // tree's lookup follows appends cheaply and notices what a listener run by
        // the load removes or renames.
        WAttribute* per_state = last_child_attribute(attribute, name);
        if (!per_state)
            per_state = wMake<WAttribute>(attribute, std::string(name));
        // An attribute's own state is applied each time, so the last one written wins, and it is
        // marked. A state-set applies its value only to unmarked attributes, so an own state
        // prevails whether it stands before or after the state-set.
        if (!state_set) {
            apply(per_state, value);
            explicit_states.insert(per_state);
        } else if (!explicit_states.contains(per_state)) {
            apply(per_state, value);
        }
    }

    // The state names sorted and joined with ":".
    std::string_view state_key(std::size_t first, std::size_t last)
    {
        // A single name needs no sorting and is returned as a view of the source.
        if (last - first == 1)
            return text(first);
        std::vector<std::string_view> names;
        // Steps over the "&" between two names.
        for (std::size_t i = first; i < last; i += 2)
            names.push_back(text(i));
        // Sorting makes the order in the source irrelevant: "pressed & hover" and "hover &
        // pressed" both give "hover:pressed" and so reach the same child.
        std::sort(names.begin(), names.end());
        key.clear();
        for (const std::string_view name : names) {
            if (!key.empty())
                key += ':';
            key += name;
        }
        return key;
    }

    // The link path of a reference of words: words joined by single spaces,
    // "/" and "." as written.
    const std::string& link_text(std::size_t first, std::size_t last)
    {
        link.clear();
        for (std::size_t i = first; i < last; ++i) {
            if (type(i) == Kind::WORD) {
                // Only neighbouring words need a blank; next to "/" or "." the written blanks
                // vanish, so "a  b / c.d" becomes "a b/c.d".
                if (i > first && type(i - 1) == Kind::WORD)
                    link += ' ';
                link += text(i);
            } else {
                link += type(i) == Kind::SLASH ? '/' : '.';
            }
        }
        return link;
    }

    void apply(WAttribute* attribute, std::size_t value)
    {
        // A value that begins with a word is a reference and becomes a link; the other kinds are
        // literals of one token.
        if (type(value) == Kind::WORD) {
            std::size_t last = value;
            // Finds the end of the reference again from the token types. It matches what the
            // parser accepted, because only a line end or an "@" can follow a value.
            while (type(last) == Kind::WORD || type(last) == Kind::SLASH || type(last) == Kind::DOT)
                ++last;
            attribute->create_link(link_text(value, last));
            return;
        }
        // An attribute from an earlier declaration may still be a link; it has to stop being one
        // before a literal can be its value.
        if (attribute->link())
            attribute->break_link(false);
        attribute->set_value(literal(value));
    }

    WValue literal(std::size_t i) const
    {
        const std::string_view written = text(i);
        switch (type(i)) {
        case Kind::BOOL:
            return WValue(written == "true");
        case Kind::NUMBER:
            return WValue(number(written));
        case Kind::STRING:
            return WValue(unescape(written));
        default:
            // The parser lets only four kinds of literal through, so this is a COLOR. It is stored
            // as text, because WValue has no alternative for colors.
            return WValue(to_string(color(written)));
        }
    }

    // The double nearest to a NUMBER token, as from_chars gives it. Up to 15
    // digits and 22 decimals, digits / 10^decimals is one correctly rounded
    // division of two exact doubles; longer numbers go to from_chars.
    static double number(std::string_view written)
    {
        static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = written.front() == '-';
        std::uint64_t digits = 0;
        std::size_t count = 0;
        std::size_t decimals = 0;
        bool point = false;
        for (std::size_t i = negative ? 1 : 0; i < written.size(); ++i) {
            if (written[i] == '.') {
                point = true;
                continue;
            }
            // May wrap for long tokens, which is defined for unsigned numbers and has no effect,
            // since more than 15 digits take the other way below.
            digits = digits * 10 + static_cast<std::uint64_t>(written[i] - '0');
            ++count;
            decimals += point ? 1 : 0;
        }
        if (count > 15) {
            double value = 0;
            // The result needs no check: a token of at most 300 characters stays below 1e300 and,
            // unless it is zero, above the smallest normal double.
            std::from_chars(written.data(), written.data() + written.size(), value, std::chars_format::general);
            return value;
        }
        // decimals is at most count and so at most 15 here, inside the table. "-12.50" gives 1250
        // / 100 = 12.5, and the sign is put back last.
        const double value = static_cast<double>(digits) / powers[decimals];
        return negative ? -value : value;
    }

    static std::string unescape(std::string_view written)
    {
        std::string value;
        // Leaves out the two quotes. Escapes only make the text shorter, so this room suffices.
        value.reserve(written.size() - 2);
        for (std::size_t i = 1; i + 1 < written.size(); ++i) {
            const char c = written[i];
            if (c != '\\') {
                value += c;
                continue;
            }
            const char escaped = written[++i];
            // valid_escapes admitted only four escapes, so what is neither n nor t is a quote or a
            // backslash and stands for itself.
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
        return value;
    }

    static WColor color(std::string_view written)
    {
        const std::string_view digits = written.substr(1);
        // Only hex digits arrive here. Setting bit 0x20 turns an upper-case letter into its
        // lower-case form, so both 'A' and 'a' give 10.
        const auto hex = [](char c) -> std::int32_t {
            return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        };
        // Three or four digits stand for their doubles; six lack the alpha pair.
        char full[8] = {'f', 'f', 0, 0, 0, 0, 0, 0};
        // Starting at 2 keeps the preset "ff" as an opaque alpha. "#1af" fills the array to
        // ff11aaff, which is 255, 17, 170, 255; "#8f00" starts at 0 and gives 136, 255, 0, 0.
        std::size_t at = digits.size() == 6 || digits.size() == 3 ? 2 : 0;
        const bool doubled = digits.size() <= 4;
        for (const char c : digits) {
            full[at++] = c;
            if (doubled)
                full[at++] = c;
        }
        const auto pair = [&](std::size_t k) { return hex(full[2 * k]) * 16 + hex(full[2 * k + 1]); };
        return {pair(0), pair(1), pair(2), pair(3)};
    }
};

bool DirectLoader::Impl::load(std::string_view text, const Budget& budget)
{
    // The lexer has no class for these three bytes, so a text that starts with them would be
    // turned away if they stayed.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.size() >= (std::size_t{1} << 31))
        return false;
    source = text;
    // The lexer has to finish first, because the parser counts on a list that ends in ENDFILE.
    // Neither touches the target.
    if (!Lexer(source, tokens).run() || !Parser(source, tokens, nodes, states).run())
        return false;
    // The last point at which a load can be refused. The whole file is measured beforehand, since
    // lowering does not stop halfway and undoes nothing.
    const Measure measure = block_measure(0, nodes.size());
    if (measure.size > budget.declarations || measure.cost > budget.bytes)
        return false;
    // Clears what a load that was left early, for example by an exception, may have kept: pointers
    // and views into an older tree and source.
    explicit_states.clear();
    texts.clear();
    path.clear();
    fresh = {};
    lower_block(0, nodes.size(), target);
    // Forgets the layer pointer at once; the tree may change between loads, and the pointer must
    // not be compared with a layer made later at the same address.
    fresh = {};
    explicit_states.clear();
    texts.clear();
    ++lowered_files;
    return true;
}

// Runs the same stages as load up to the measure, on a loader of its own. On false, size and cost
// keep the values the caller gave them.
bool direct_measure(std::string_view source, std::uint64_t& size, std::uint64_t& cost)
{
    DirectLoader::Impl impl(nullptr);
    if (source.size() >= 3 && source.substr(0, 3) == "\xEF\xBB\xBF")
        source.remove_prefix(3);
    impl.source = source;
    if (!Lexer(source, impl.tokens).run() || !Parser(source, impl.tokens, impl.nodes, impl.states).run())
        return false;
    const auto measure = impl.block_measure(0, impl.nodes.size());
    size = measure.size;
    cost = measure.cost;
    return true;
}

DirectLoader::DirectLoader(WLayer* target) : impl(std::make_unique<Impl>(target)) {}
// Defined here, where Impl is a complete type, since deleting it through a unique_ptr needs its
// definition.
DirectLoader::~DirectLoader() = default;

bool DirectLoader::load(std::string_view source, const Budget& budget) { return impl->load(source, budget); }

} // namespace Wendra::detail
