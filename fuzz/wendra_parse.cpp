// Lexer and parser on raw bytes: neither may crash or hang, and the token stream the parser
// relies on must stay well formed whatever the input.
#include "language/wlimits.h"
#include "language/wparser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Unlike assert(), this also stops the process in builds that define NDEBUG, and the fuzzer
// records the abort as a crash.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check_tokens(const std::vector<Wendra::WToken>& tokens) {
    using Wendra::WTokenType;
    // The emptiness test comes first because back() on an empty vector is undefined.
    require(!tokens.empty() && tokens.back().type == WTokenType::ENDFILE);
    std::int64_t depth = 0;
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Wendra::WToken& token = tokens[i];
        // Tokens may share a line but never go back to an earlier one; starting from 1 also
        // rejects a line number of 0.
        require(token.line >= line);
        line = token.line;
        require(token.type != WTokenType::ENDFILE || i + 1 == tokens.size());
        if (token.type == WTokenType::INDENT) {
            ++depth;
        } else if (token.type == WTokenType::DEDENT) {
            // Testing at each step catches a DEDENT followed by an INDENT, which would still add
            // up to 0 at the end.
            require(--depth >= 0);
        }
    }
    require(depth == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wendra::WLexer lexer(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto tokens = lexer.build_tokens();
    check_tokens(tokens);
    Wendra::WParser parser(tokens);
    const Wendra::WLayerNode root = parser.parse_file();
    require(parser.is_end_reached());
    require(lexer.errors().size() <= Wendra::limits::max_errors_per_file);
    require(parser.errors().size() <= Wendra::limits::max_errors_per_file);
    // Errors may be dropped only once the list is full.
    require(parser.dropped_errors() == 0 || parser.errors().size() == Wendra::limits::max_errors_per_file);
    // The root node stands for the file itself, so it carries neither a name nor a base.
    require(root.declaration.name.parts.empty() && !root.base);
    return 0;
}
