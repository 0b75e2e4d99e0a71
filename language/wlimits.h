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

// Lowering allowed per file, by the number of the bytes it holds: generous for
// hand-written definitions, linear in the file's size, so that name
// alternatives cannot multiply without end. A file past either budget is
// refused whole by the loader's message. Declarations are counted as
// lowering_size counts them; the bytes of the paths and names produced as
// lowering_cost counts them, which bounds the work and the tree it builds.
inline constexpr std::uint64_t max_declarations(std::uint64_t file_bytes) { return 65536 + 16 * file_bytes; }
inline constexpr std::uint64_t max_lowering_bytes(std::uint64_t file_bytes) { return 65536 + 4 * file_bytes; }

// Objects that finalizing one load may copy from bases, by the number of
// objects in the tree when it starts: inheritance copies a base into each
// layer that inherits it, so a few lines can ask for exponentially many
// copies. Past it, merges copy nothing more and the engine reports it once.
inline constexpr std::uint64_t max_inherited_copies(std::uint64_t objects) { return 65536 + 4 * objects; }

// Errors the lexer and the parser each keep per file; the rest are only
// counted, and the engine reports their number in one closing line.
inline constexpr std::size_t max_errors_per_file = 100;

} // namespace Wendra::limits
