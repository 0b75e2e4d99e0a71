#pragma once

// Pieces of the CSS reader: declaration blocks, timing functions, path flattening and the
// linear scanners that stand in for the keyframes and rule patterns.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "svg/svg_track.h"

namespace Tavrin::svganim {

struct CssDecl {
    std::map<std::string, std::string, std::less<>> props;
    std::string timing;  // animation-timing-function of the block

    const std::string* find(std::string_view name) const;
};

CssDecl parse_decls(std::string_view text);
Timing parse_timing(std::string_view text);
// Appends the polyline of SVG path data (M, L, H, V, C, Q, Z and their relative forms).
void flatten_path(std::string_view path_data, std::vector<Point>& points);
// A whole token like "1s", ".5ms" or "250ms".
bool is_time_token(std::string_view token);

// "@keyframes name {" or "@-webkit-keyframes name {": where it starts, its name and its "{".
struct KeyframesAt {
    std::size_t at = 0;
    std::size_t open = 0;
    std::string_view name;
};
std::vector<KeyframesAt> find_keyframes(std::string_view css);

// For every "{", the "}" that brings the brace count back to zero (npos when none).
std::vector<std::size_t> brace_partners(std::string_view css);

// A "selector { declarations }" block without braces inside either part.
struct CssBlock {
    std::string_view selector;
    std::string_view body;
    std::size_t open = 0;  // offset of its "{"
};
std::vector<CssBlock> find_blocks(std::string_view text);

// The CSS without its keyframes rules, removed one at a time from the start.
std::string strip_keyframes(std::string_view css, const std::vector<KeyframesAt>& rules,
                            const std::vector<std::size_t>& partners);

} // namespace Tavrin::svganim
