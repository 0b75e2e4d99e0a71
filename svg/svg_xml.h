#pragma once

// One forward pass over SVG text into a flat element list that keeps source offsets, so a
// frame can be spliced from the untouched source. Nothing is decoded or validated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::svganim {

struct Attr {
    std::string name;
    std::string value;            // raw text between the quotes
    std::size_t value_begin = 0;  // both 0 when no quoted value was read
    std::size_t value_end = 0;
};

struct XmlNode {
    std::string name;
    std::vector<Attr> attrs;
    std::vector<std::int32_t> children;
    std::int32_t parent = -1;
    std::size_t name_end = 0;
    std::size_t start = 0;
    std::size_t end = 0;  // 0 while never closed
    std::string text;     // character data and CDATA while innermost open element

    // The first attribute of that name, or null.
    const Attr* find_attr(std::string_view attr_name) const;
    // The first attribute's value, empty when missing.
    std::string_view attr(std::string_view attr_name) const;
};

struct XmlTree {
    std::string src;
    std::vector<XmlNode> nodes;
};

// Fills tree.nodes from tree.src.
void scan_xml(XmlTree& tree);

} // namespace Tavrin::svganim
