#pragma once

#include "language/wlexer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Wendra {

// A name as written. Each segment lists its alternatives in written order; an empty
// alternative makes the segment optional. Several words are several segments.
struct WName {
    std::vector<std::vector<std::string>> parts;
    std::uint64_t line = 0;

    bool operator==(const WName&) const = default;
};

// The head of a statement: traversal "/" ... group "." name.
struct WDeclaration {
    std::vector<WName> traversal;
    WName group;
    WName name;

    bool operator==(const WDeclaration&) const = default;
};

// A link target, flattened to plain texts.
struct WReference {
    std::vector<std::string> traversal;
    std::string group;
    std::string name;

    bool operator==(const WReference&) const = default;
};

struct WColor {
    std::int32_t alpha = 0;
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;

    bool operator==(const WColor&) const = default;
};

// Empty, boolean, double, text or colour; a default literal is empty.
using WLiteral = std::variant<std::monostate, bool, double, std::string, WColor>;

// A literal value or a link; a default expression is an empty literal.
using WExpression = std::variant<WLiteral, WReference>;

struct WState {
    std::vector<std::string> states;
    WExpression value;

    bool operator==(const WState&) const = default;
};

struct WAttributeNode {
    WDeclaration declaration;
    WExpression value;
    std::vector<WState> states;

    bool operator==(const WAttributeNode&) const = default;
};

struct WGroupSet {
    WDeclaration declaration;
    std::vector<WAttributeNode> attributes;

    bool operator==(const WGroupSet&) const = default;
};

struct WStateSet {
    std::vector<std::string> states;
    std::vector<WAttributeNode> attributes;
    std::vector<WGroupSet> group_sets;

    bool operator==(const WStateSet&) const = default;
};

// One layer definition; a file's root has an empty declaration and no base.
struct WLayerNode {
    WDeclaration declaration;
    std::optional<WReference> base;
    std::vector<WLayerNode> layer_nodes;
    std::vector<WAttributeNode> attributes;
    std::vector<WGroupSet> group_sets;
    std::vector<WStateSet> state_sets;

    bool operator==(const WLayerNode&) const = default;
};

// How a token is named inside messages: `text` for the lexical kinds, words otherwise.
std::string describe(const WToken& token);

// Recursive-descent parser over one file's tokens. Never throws on bad input: problems
// become errors and parsing goes on, so a broken file still yields a tree.
class WParser {
public:
    enum class WBlockContext : std::int32_t {
        LAYER_DEFINITION,
        STATE_SET,
        GROUP_SET,
    };

    struct WPath {
        std::vector<WName> traversal;
        WName group;
        WName name;

        bool operator==(const WPath&) const = default;
    };

    explicit WParser(std::vector<WToken> tokens);

    WLayerNode parse_file();
    // Like parse_file, but hands the parser's own tree over instead of a
    // copy; a later call gets an empty tree.
    WLayerNode take_file();
    // The first limits::max_errors_per_file errors, in the order reported.
    const std::vector<WError>& errors() const { return error_list; }
    // Errors reported after those, counted but not kept.
    std::uint64_t dropped_errors() const { return dropped; }

    // Token cursor; reading past the end sees the final ENDFILE.
    const WToken& peek(std::size_t k = 0) const {
        const std::size_t remaining = token_list.size() - 1 - pos;
        return k <= remaining ? token_list[pos + k] : token_list.back();
    }
    WToken advance();
    bool check(WTokenType kind, std::size_t k = 0) const { return peek(k).type == kind; }
    bool match(WTokenType kind) {
        if (!check(kind)) {
            return false;
        }
        next();
        return true;
    }
    bool is_end_reached() const { return check(WTokenType::ENDFILE); }
    void report_error(std::uint64_t line, std::string message);

    // Names, paths and values.
    std::string parse_word();
    std::string parse_words();
    WName parse_name();
    WPath parse_path();
    WDeclaration parse_declaration();
    WReference parse_reference();
    std::string to_referenceable(const WName& name);
    std::vector<std::string> to_referenceable(const std::vector<WName>& names);
    WExpression parse_expression();
    double parse_number();
    std::string parse_string();
    WColor parse_color();

    // Statements and blocks.
    void parse_statement(WLayerNode& node);
    WLayerNode parse_layer(WDeclaration declaration);
    WAttributeNode parse_attribute(WDeclaration declaration);
    WState parse_state();
    std::vector<std::string> parse_conditions();
    void parse_block(WBlockContext context, const std::function<void()>& item);
    std::vector<WAttributeNode> parse_group_attributes();
    void parse_state_set_item(WStateSet& set);
    void synchronize();
    void synchronize_block();

private:
    void parse_all();
    // Consumes the current token like advance, without copying it.
    const WToken& next() {
        const WToken& token = token_list[pos];
        if (token.type != WTokenType::ENDFILE) {
            ++pos;
        }
        return token;
    }
    bool parse_plain_reference(WReference& reference);
    // Consumes the current token and moves its text out: the parser never
    // looks back at consumed tokens.
    std::string take_text();
    std::string take_referenceable(WName& name);
    void parse_state_set(WLayerNode& node);
    void parse_indented_states(WAttributeNode& attribute);
    void parse_inline_states(WAttributeNode& attribute);
    void parse_alternatives(WName& name);
    std::optional<WAttributeNode> parse_group_attribute();
    // Reports a declaration whose full name is longer than the depth bound.
    void check_depth(const WDeclaration& declaration);
    // Skips an indented block, or else the rest of the line.
    void skip_block();

    std::vector<WToken> token_list;
    std::size_t pos = 0;
    WLayerNode root;
    std::vector<WError> error_list;
    std::uint64_t dropped = 0;
    // Names in the full names of the enclosing layer definitions.
    std::size_t depth = 0;
};

std::string to_string(WParser::WBlockContext context);

} // namespace Wendra
