#pragma once

// A small C++ token scanner for the documentation checks: it finds the string
// literals that the sources hand to given calls, so the checks follow the code
// instead of a copied list of texts.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace docs_check {

enum class TokenKind { Identifier, Literal, Punct };

struct Token {
    TokenKind kind;
    std::string text;  // a literal holds its value: escapes resolved, adjacent pieces joined
};

inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool is_identifier_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

inline char escaped_char(char c)
{
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '0': return '\0';
    default: return c;
    }
}

// Reads a quoted literal starting at the opening quote; returns the position after it.
inline std::size_t read_quoted(std::string_view source, std::size_t i, std::string& value)
{
    for (++i; i < source.size() && source[i] != '"'; ++i) {
        if (source[i] == '\\' && i + 1 < source.size())
            value += escaped_char(source[++i]);
        else
            value += source[i];
    }
    return i + 1;
}

// Reads R"delimiter(...)delimiter" starting at the quote.
inline std::size_t read_raw(std::string_view source, std::size_t i, std::string& value)
{
    const std::size_t open = source.find('(', i);
    if (open == std::string_view::npos)
        return source.size();
    const std::string close = ")" + std::string(source.substr(i + 1, open - i - 1)) + "\"";
    const std::size_t end = source.find(close, open);
    if (end == std::string_view::npos)
        return source.size();
    value = source.substr(open + 1, end - open - 1);
    return end + close.size();
}

inline void add_literal(std::vector<Token>& tokens, std::string value)
{
    if (!tokens.empty() && tokens.back().kind == TokenKind::Literal)
        tokens.back().text += value;
    else
        tokens.push_back({TokenKind::Literal, std::move(value)});
}

inline std::vector<Token> tokenize(std::string_view source)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '/' && next == '/') {
            i = std::min(source.find('\n', i), source.size());
        } else if (c == '/' && next == '*') {
            const std::size_t end = source.find("*/", i + 2);
            i = end == std::string_view::npos ? source.size() : end + 2;
        } else if (c == '"') {
            std::string value;
            i = read_quoted(source, i, value);
            add_literal(tokens, std::move(value));
        } else if (c == '\'') {
            // A character literal; its quote character must not start a string.
            for (++i; i < source.size() && source[i] != '\''; ++i) {
                if (source[i] == '\\')
                    ++i;
            }
            ++i;
        } else if (is_identifier_char(c)) {
            std::size_t end = i;
            while (end < source.size() && is_identifier_char(source[end]))
                ++end;
            const std::string_view word = source.substr(i, end - i);
            if (end < source.size() && source[end] == '"' && word.ends_with('R')) {
                std::string value;
                i = read_raw(source, end, value);
                add_literal(tokens, std::move(value));
            } else if (end < source.size() && source[end] == '"' &&
                       (word == "u8" || word == "u" || word == "U" || word == "L")) {
                i = end;  // the prefix of a literal
            } else {
                tokens.push_back({TokenKind::Identifier, std::string(word)});
                i = end;
            }
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else {
            tokens.push_back({TokenKind::Punct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

inline std::vector<std::filesystem::path> source_files(const std::filesystem::path& root,
                                                       const std::vector<std::string>& directories)
{
    std::vector<std::filesystem::path> files;
    for (const auto& directory : directories) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / directory)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The literals inside the argument lists of calls whose name passes the test.
template <typename NameTest>
std::vector<std::string> call_literals(const std::vector<Token>& tokens, NameTest is_wanted)
{
    std::vector<std::string> literals;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Identifier || !is_wanted(tokens[i].text) ||
            tokens[i + 1].text != "(")
            continue;
        int depth = 0;
        for (std::size_t k = i + 1; k < tokens.size(); ++k) {
            const Token& token = tokens[k];
            if (token.kind == TokenKind::Punct && token.text == "(")
                ++depth;
            else if (token.kind == TokenKind::Punct && token.text == ")" && --depth == 0)
                break;
            else if (token.kind == TokenKind::Literal)
                literals.push_back(token.text);
        }
    }
    return literals;
}

// The literals of statements that start with a stream name (std::cerr << ...;).
inline std::vector<std::string> stream_literals(const std::vector<Token>& tokens,
                                                const std::set<std::string>& streams)
{
    std::vector<std::string> literals;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Identifier || streams.count(tokens[i].text) == 0)
            continue;
        for (std::size_t k = i + 1; k < tokens.size() && tokens[k].text != ";"; ++k) {
            if (tokens[k].kind == TokenKind::Literal)
                literals.push_back(tokens[k].text);
        }
    }
    return literals;
}

// Literals compared with ==, as in `entry == "ThemeName"`.
inline std::vector<std::string> compared_literals(const std::vector<Token>& tokens)
{
    std::vector<std::string> literals;
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::Literal && tokens[i - 1].text == "=" && tokens[i - 2].text == "=")
            literals.push_back(tokens[i].text);
    }
    return literals;
}

// The names that `constexpr` declarations of a header define (values and
// functions), without those that
// only serve the others (a unit such as `mebibyte` that later values are made of).
inline std::vector<std::string> declared_constants(const std::vector<Token>& tokens)
{
    std::vector<std::string> names;
    std::vector<std::size_t> ends;  // where each declaration's name stands
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].text != "constexpr")
            continue;
        for (std::size_t k = i + 1; k + 1 < tokens.size() && tokens[k].text != ";"; ++k) {
            // A value (name = ..., name{...}) or a function of the bound (name(...)).
            const std::string& after = tokens[k + 1].text;
            if (tokens[k].kind == TokenKind::Identifier && (after == "=" || after == "{" || after == "(")) {
                names.push_back(tokens[k].text);
                ends.push_back(k);
                break;
            }
        }
    }
    std::vector<std::string> kept;
    for (std::size_t n = 0; n < names.size(); ++n) {
        bool helper = false;
        for (std::size_t k = ends[n] + 1; k < tokens.size() && !helper; ++k)
            helper = tokens[k].kind == TokenKind::Identifier && tokens[k].text == names[n];
        if (!helper)
            kept.push_back(names[n]);
    }
    return kept;
}

// The pieces of a message text that a reader can search for: the text cut at
// control characters (a raw carriage return, a line end), trimmed, keeping only
// pieces with a letter in them.
inline std::vector<std::string> searchable_pieces(const std::string& text)
{
    std::vector<std::string> pieces;
    std::string piece;
    auto flush = [&] {
        const auto first = piece.find_first_not_of(' ');
        const auto last = piece.find_last_not_of(' ');
        if (first != std::string::npos) {
            std::string trimmed = piece.substr(first, last - first + 1);
            if (std::any_of(trimmed.begin(), trimmed.end(),
                            [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
                pieces.push_back(std::move(trimmed));
        }
        piece.clear();
    };
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            flush();
        else
            piece += c;
    }
    flush();
    return pieces;
}

}  // namespace docs_check
