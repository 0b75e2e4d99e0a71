/*
 * Renders tokens, errors and parse trees as short strings that a test can compare with a literal.
 * The leaf dumps (names, references, literals) are combined by the attribute and set dumps, which
 * add brackets and braces, and joined() places the separators between list items. dump_items and
 * dump_layer call each other to walk nested layers. Children are grouped by kind on the way, so
 * the text does not show how different kinds were interleaved in the source.
 */
#pragma once

// Compact text dumps of tokens, errors and parse trees, so that tables of cases stay readable.

#include "language/wparser.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Wendra::test {

// Backslashes pass through unchanged, so a real line feed and a backslash followed by n come out
// alike. A caller that must tell them apart doubles the backslashes first, as dump_literal does.
inline std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// "1: WORD'a' COLON':' NEWLINE'\n' | 2: ENDFILE''": the line is written whenever it changes.
inline std::string dump_tokens(const std::vector<WToken>& tokens) {
    std::string out;
    std::uint64_t line = 0;
    for (const WToken& token : tokens) {
        if (token.line != line || out.empty()) {
            out += (out.empty() ? "" : " | ") + std::to_string(token.line) + ":";
            line = token.line;
        }
        out += " " + to_string(token.type) + "'" + escaped(token.text) + "'";
    }
    return out;
}

// One "line: message" per error, joined by newlines.
inline std::string dump_errors(const std::vector<WError>& errors) {
    std::string out;
    for (const WError& error : errors) {
        // An entry holds at least its number and colon, so out is empty only before the first
        // error.
        out +=
            (out.empty() ? "" : "\n") + std::to_string(error.line) + ": " + escaped(error.message);
    }
    return out;
}

// The callback must return a std::string, because the separator is a plain char pointer and two
// pointers cannot be added. The separator depends on the index and not on out, so empty items keep
// theirs: "" and "Hover" joined by "|" give "|Hover".
template <typename T, typename F>
std::string joined(const std::vector<T>& items, const char* separator, F each) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "" : separator) + each(items[i]);
    }
    return out;
}

// A one-alternative segment prints bare; other segments as "(a|b)".
inline std::string dump_name(const WName& name) {
    return joined(name.parts, " ", [](const std::vector<std::string>& segment) {
        // A single empty alternative takes the bracketed form and prints "()", which keeps it
        // visible in the dump.
        if (segment.size() == 1 && !segment.front().empty()) {
            return segment.front();
        }
        return "(" + joined(segment, "|", [](const std::string& s) { return s; }) + ")";
    });
}

// The separators show which field a part was stored in: "A/B.C" is traversal A, group B and name
// C. An empty name leaves the trailing dot of "Margins.".
inline std::string dump_declaration(const WDeclaration& declaration) {
    std::string out;
    for (const WName& name : declaration.traversal) {
        out += dump_name(name) + "/";
    }
    if (!declaration.group.parts.empty()) {
        out += dump_name(declaration.group) + ".";
    }
    return out + dump_name(declaration.name);
}

// Parts are plain strings here, since a reference has no alternatives. The arrow tells the
// reference ->Accent from the string "Accent".
inline std::string dump_reference(const WReference& reference) {
    std::string out = "->";
    for (const std::string& name : reference.traversal) {
        out += name + "/";
    }
    if (!reference.group.empty()) {
        out += reference.group + ".";
    }
    return out + reference.name;
}

// The case numbers follow the order of the alternatives in WLiteral. If that order changes,
// std::get throws for a mismatched case, so both must change together.
inline std::string dump_literal(const WLiteral& literal) {
    switch (literal.index()) {
    case 0:
        return "~";
    case 1:
        return std::get<bool>(literal) ? "true" : "false";
    case 2: {
        char buffer[64];
        // %g keeps six significant digits, so 12345.678 prints as 12345.7, and its decimal point
        // follows the current C locale.
        std::snprintf(buffer, sizeof buffer, "%g", std::get<double>(literal));
        return buffer;
    }
    case 3: {
        // Backslashes are doubled so that an escaped line feed and a kept "\n" differ.
        std::string text;
        for (const char c : std::get<std::string>(literal)) {
            text += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        return "\"" + escaped(text) + "\"";
    }
    default: {
        const WColor& c = std::get<WColor>(literal);
        char buffer[64];
        // Channels print in decimal with alpha first: a half-transparent black is "#128,0,0,0".
        std::snprintf(buffer, sizeof buffer, "#%d,%d,%d,%d", c.alpha, c.red, c.green, c.blue);
        return buffer;
    }
    }
}

inline std::string dump_expression(const WExpression& expression) {
    if (const auto* reference = std::get_if<WReference>(&expression)) {
        return dump_reference(*reference);
    }
    return dump_literal(std::get<WLiteral>(expression));
}

// An empty list still prints the "@", which is how a state-set without names shows up.
inline std::string dump_states(const std::vector<std::string>& states) {
    return "@" + joined(states, "&", [](const std::string& s) { return s; });
}

// "Fill=#255,1,2,3[@Hover=1]"
inline std::string dump_attribute(const WAttributeNode& attribute) {
    std::string out =
        dump_declaration(attribute.declaration) + "=" + dump_expression(attribute.value);
    if (!attribute.states.empty()) {
        out += "[" +
               joined(attribute.states, " ",
                      [](const WState& state) {
                          return dump_states(state.states) + "=" + dump_expression(state.value);
                      }) +
               "]";
    }
    return out;
}

inline std::string dump_attributes(const std::vector<WAttributeNode>& attributes) {
    return joined(attributes, " ", dump_attribute);
}

// "Margins.{Left=8 Right=8}"
inline std::string dump_group_set(const WGroupSet& set) {
    // The dot in the example comes from the declaration, whose name is empty. A set without
    // attributes prints "{}".
    return dump_declaration(set.declaration) + "{" + dump_attributes(set.attributes) + "}";
}

// "@Pressed{Fill=1 Margins.{Left=2}}"
inline std::string dump_state_set(const WStateSet& set) {
    std::string items = dump_attributes(set.attributes);
    const std::string groups = joined(set.group_sets, " ", dump_group_set);
    if (!groups.empty()) {
        // The space goes in only when both kinds are present, so a set holding just group-sets has
        // no leading blank.
        items += (items.empty() ? "" : " ") + groups;
    }
    return dump_states(set.states) + "{" + items + "}";
}

// Statements in list order: layers, attributes, group-sets, state-sets.
inline std::string dump_items(const WLayerNode& node);

inline std::string dump_layer(const WLayerNode& layer) {
    std::string out = dump_declaration(layer.declaration);
    if (layer.base) {
        // Cuts off the two characters of the arrow that dump_reference puts in front.
        out += "<<" + dump_reference(*layer.base).substr(2);
    }
    const std::string items = dump_items(layer);
    // A layer without items prints no braces, unlike an empty group-set or state-set.
    return items.empty() ? out : out + "{" + items + "}";
}

// The node's own declaration and base are left out, so this also serves for the root. A source
// with "Fill: 1" before "Label" dumps as "Label Fill=1".
inline std::string dump_items(const WLayerNode& node) {
    std::vector<std::string> items;
    for (const WLayerNode& child : node.layer_nodes) {
        items.push_back(dump_layer(child));
    }
    for (const WAttributeNode& attribute : node.attributes) {
        items.push_back(dump_attribute(attribute));
    }
    for (const WGroupSet& set : node.group_sets) {
        items.push_back(dump_group_set(set));
    }
    for (const WStateSet& set : node.state_sets) {
        items.push_back(dump_state_set(set));
    }
    return joined(items, " ", [](const std::string& s) { return s; });
}

} // namespace Wendra::test
