#pragma once

// Private to the theme-language library: the engine's direct way from a
// file's bytes to the layer tree. Tokens are views into the source, the parse
// tree is a flat list of statements over token ranges, and lowering walks it
// once, so a file costs no text per token and no nested records. It handles
// files that lex and parse without errors; for any other file it reports
// failure before touching the tree, and the engine takes the record path
// (WLexer, WParser, WLoader), which reports the errors.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Wendra {

class WLayer;

namespace detail {

class DirectLoader {
public:
    explicit DirectLoader(WLayer* target);
    ~DirectLoader();
    DirectLoader(const DirectLoader&) = delete;
    DirectLoader& operator=(const DirectLoader&) = delete;

    // Lowering allowed for one file: declarations as lowering_size counts
    // them, bytes of paths and names as lowering_cost counts them.
    struct Budget {
        std::uint64_t declarations = UINT64_MAX;
        std::uint64_t bytes = UINT64_MAX;
    };

    // Lowers the file into the target when it is clean and its lowering stays
    // within budget; otherwise returns false and leaves the tree as it was.
    bool load(std::string_view source, const Budget& budget);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// For the tests: lex and parse one source as the direct path does; when it
// takes the file, gives lowering_size and lowering_cost as it measures them.
bool direct_measure(std::string_view source, std::uint64_t& size, std::uint64_t& cost);

} // namespace detail

} // namespace Wendra
