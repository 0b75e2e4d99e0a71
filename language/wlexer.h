#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Wendra {

enum class WTokenType : std::int32_t {
    WORD,
    BOOL,
    NUMBER,
    STRING,
    COLOR,
    COLON,
    AT,
    AMP,
    SLASH,
    DOT,
    PAREN_OPEN,
    PAREN_CLOSE,
    COMMA,
    INHERIT,
    INDENT,
    DEDENT,
    NEWLINE,
    ENDFILE,
    ERROR,
};

// "UNKNOWN" for a value outside the enumeration.
std::string to_string(WTokenType type);

struct WToken {
    std::string text;
    WTokenType type = WTokenType::ERROR;
    std::uint64_t line = 0;

    bool operator==(const WToken&) const = default;
};

// One lexer or parser error; lines are 1-based, there are no columns.
struct WError {
    std::uint64_t line = 0;
    std::string message;

    bool operator==(const WError&) const = default;
};

// Turns one source text into tokens, with indentation made explicit as INDENT and DEDENT.
// Never stops at an error: bad characters become ERROR tokens and the list always ends
// with ENDFILE.
class WLexer {
public:
    explicit WLexer(std::string_view source);

    std::vector<WToken> build_tokens();
    // Like build_tokens, but hands the lexer's own list over instead of a
    // copy; a later call gets nothing.
    std::vector<WToken> take_tokens();
    // The first limits::max_errors_per_file errors, in the order found.
    const std::vector<WError>& errors() const { return error_list; }
    // Errors found after those, counted but not kept.
    std::uint64_t dropped_errors() const { return dropped; }
    bool is_end_reached() const { return pos >= source.size(); }

    // Character cursor; NUL stands for "past the end".
    char advance();
    char peek(std::size_t k = 0) const;
    bool check(char c, std::size_t k = 0) const;
    bool match(char c);

    void add_token(WTokenType kind);
    void report_error(std::string message);

private:
    void measure_indentation();
    void read_token();
    void read_line_feed();
    void read_string();
    void read_color();
    void read_number();
    void read_comment();
    void read_word();
    void add_error_token(std::string message);
    void finish();
    void build();
    // Moves past the characters that satisfy the test; stops at the end.
    template <typename Test>
    void skip_while(Test test) {
        while (pos < source.size() && test(source[pos])) {
            ++pos;
        }
    }

    std::string source;
    std::size_t pos = 0;
    std::uint64_t line = 1;
    bool at_line_start = true;
    std::vector<std::size_t> indent_stack{0};
    std::size_t token_start = 0;
    std::vector<WToken> token_list;
    std::vector<WError> error_list;
    std::uint64_t dropped = 0;
    bool built = false;
};

} // namespace Wendra
