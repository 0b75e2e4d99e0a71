#pragma once

// Bounds on what one definition file may ask of the library. Every path that
// reads outside input (the record-based pipeline and any faster one) applies
// these same values, so a file is accepted or refused alike on either.

#include <cstddef>
#include <cstdint>

namespace Wendra::limits {

// Names in the full name of a declaration: its enclosing layer definitions,
// its traversal and its own name. Deeper files are refused with a parser
// error at the declaration's line, which keeps the parser's recursion and the
// lowered tree's depth bounded.
inline constexpr std::size_t max_declaration_depth = 256;

// Layers in one base chain: a layer, its base, that layer's base and so on.
// A base that would make a longer chain is refused, or dropped when the chain
// only grows that long while finalizing; the layer then inherits nothing, as
// for an inheritance cycle. This keeps every walk along a chain short.
inline constexpr std::size_t max_base_chain = 256;

// Errors the lexer and the parser each keep per file; the rest are only
// counted, and the engine reports their number in one closing line.
inline constexpr std::size_t max_errors_per_file = 100;

} // namespace Wendra::limits
