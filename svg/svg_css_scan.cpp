// Linear scanners for the CSS subset; each gives the matches of the pattern it replaces.

#include <cmath>

#include "svg/svg_css.h"

namespace Tavrin::svganim {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Compared as plain ASCII ranges, so the locale has no say and a negative char from a UTF-8 byte
// just gives false.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }
bool is_brace(char c) { return c == '{' || c == '}'; }

// "@(?:-webkit-)?keyframes\s+([A-Za-z_][\w-]*)\s*\{" fed one character at a time after the "@".
class KeyframesMatcher {
public:
    enum class Result { Going, Dead, Matched };

    // Takes one character at a time, so a caller can stop, copy the matcher and carry on later
    // with text from elsewhere. Dead and Matched are final: further characters change nothing. For
    // "keyframes a{" fed from position 1, the name begins at 11, and the "{" at 12 both ends it
    // and completes the match.
    Result feed(char c, std::size_t pos) {
        switch (phase_) {
        case Phase::Start:
            if (c == '-') return literal(Phase::Vendor, 1);
            if (c == 'k') return literal(Phase::Keyword, 1);
            return die();
        case Phase::Vendor:
            if (c != kVendor[index_]) return die();
            // The prefix's last "-" is used up here, so the keyword starts at index 0 with the
            // next character.
            if (++index_ == kVendor.size()) literal(Phase::Keyword, 0);
            return Result::Going;
        case Phase::Keyword:
            if (c != kKeyword[index_]) return die();
            if (++index_ == kKeyword.size()) phase_ = Phase::NeedSpace;
            return Result::Going;
        // Kept apart from Space because at least one space is required: "@keyframesa{" dies here.
        case Phase::NeedSpace:
            if (!is_xml_space(c)) return die();
            phase_ = Phase::Space;
            return Result::Going;
        case Phase::Space:
            if (is_xml_space(c)) return Result::Going;
            if (!is_alpha(c) && c != '_') return die();
            name_begin_ = pos;
            phase_ = Phase::Name;
            return Result::Going;
        case Phase::Name:
            if (is_word(c) || c == '-') return Result::Going;
            name_end_ = pos;
            if (is_xml_space(c)) {
                phase_ = Phase::AfterName;
                return Result::Going;
            }
            return c == '{' ? match() : die();
        case Phase::AfterName:
            if (is_xml_space(c)) return Result::Going;
            return c == '{' ? match() : die();
        case Phase::Dead: return Result::Dead;
        case Phase::Matched: return Result::Matched;
        }
        return Result::Dead;
    }

    bool live() const { return phase_ != Phase::Dead && phase_ != Phase::Matched; }
    std::size_t name_begin() const { return name_begin_; }
    std::size_t name_end() const { return name_end_; }

private:
    enum class Phase { Start, Vendor, Keyword, NeedSpace, Space, Name, AfterName, Dead, Matched };
    static constexpr std::string_view kVendor = "-webkit-";
    static constexpr std::string_view kKeyword = "keyframes";

    Result literal(Phase phase, std::size_t index) {
        phase_ = phase;
        index_ = index;
        return Result::Going;
    }
    Result die() {
        phase_ = Phase::Dead;
        return Result::Dead;
    }
    Result match() {
        phase_ = Phase::Matched;
        return Result::Matched;
    }

    Phase phase_ = Phase::Start;
    std::size_t index_ = 0;
    std::size_t name_begin_ = 0, name_end_ = 0;
};

// Runs the matcher over text from `from`; returns the position of the "{" or npos.
std::size_t run_matcher(KeyframesMatcher& m, std::string_view text, std::size_t from) {
    for (std::size_t j = from; j < text.size(); ++j) {
        const auto r = m.feed(text[j], j);
        if (r == KeyframesMatcher::Result::Matched) return j;
        if (r == KeyframesMatcher::Result::Dead) return npos;
    }
    // The text ran out in mid-pattern: m is still live and may match if it is fed more.
    return npos;
}

// Returns text.size(), not npos, when no brace is left.
std::size_t find_brace(std::string_view text, std::size_t from) {
    while (from < text.size() && !is_brace(text[from])) ++from;
    return from;
}

} // namespace

// The transparent std::less<> allows the lookup without building a string. The pointer refers into
// props, so it lasts only as long as this block and its entry.
const std::string* CssDecl::find(std::string_view name) const {
    const auto it = props.find(name);
    return it == props.end() ? nullptr : &it->second;
}

// A piece without a colon or with a blank name is skipped, and a repeated property keeps its last
// value: "opacity:0;opacity:1" leaves "1". Only the first colon divides, so a value may contain
// others.
CssDecl parse_decls(std::string_view text) {
    CssDecl decl;
    for (std::string_view piece : split(text, ';')) {
        const std::size_t colon = piece.find(':');
        if (colon == npos) continue;
        const std::string_view name = trim(piece.substr(0, colon));
        if (name.empty()) continue;
        decl.props[std::string(name)] = std::string(trim(piece.substr(colon + 1)));
    }
    if (const std::string* timing = decl.find("animation-timing-function")) decl.timing = *timing;
    return decl;
}

// Only cubic-bezier with exactly four numbers gives a curve. Anything else returns the default
// Timing, whose bezier flag is false, so pick_key leaves the progress linear. The name must sit at
// the very start of the text.
Timing parse_timing(std::string_view text) {
    const std::size_t paren = text.find('(');
    if (text.size() < 12 || text.substr(0, 12) != "cubic-bezier" || paren == npos) return {};
    const std::vector<double> n = parse_doubles(text.substr(paren));
    if (n.size() != 4) return {};
    return Timing{n[0], n[1], n[2], n[3], true};
}

// The "ms" ending is tested before "s", because "250ms" also ends in "s" and would then leave
// "250m" and fail. ".5s" passes, while "5.s", "-1s" and a bare "s" do not.
bool is_time_token(std::string_view token) {
    std::string_view number;
    if (token.size() >= 2 && token.substr(token.size() - 2) == "ms") number = token.substr(0, token.size() - 2);
    else if (!token.empty() && token.back() == 's') number = token.substr(0, token.size() - 1);
    else return false;
    // \d*\.?\d+ : digits with at most one point, ending in a digit.
    if (number.empty() || !is_digit(number.back())) return false;
    bool point = false;
    for (char c : number) {
        if (c == '.' && !point) point = true;
        else if (!is_digit(c)) return false;
    }
    return true;
}

namespace {

struct PathToken {
    char command = 0;  // 0 for a number
    double value = 0;
};

// Length of "-?\d*\.?\d+(?:[eE][-+]?\d+)?" at i, 0 when it does not match there.
std::size_t number_length(std::string_view d, std::size_t i) {
    // Whatever follows the longest match is left for the next token, which splits numbers written
    // without separators: "1.5.5" gives "1.5" and ".5", and "10-5" gives "10" and "-5".
    std::size_t j = i;
    if (j < d.size() && d[j] == '-') ++j;
    const std::size_t int_begin = j;
    while (j < d.size() && is_digit(d[j])) ++j;
    // The point is taken only with a digit after it, so "5." matches as "5" with length 1.
    if (j + 1 < d.size() && d[j] == '.' && is_digit(d[j + 1])) {
        j += 2;
        while (j < d.size() && is_digit(d[j])) ++j;
    } else if (j == int_begin) {
        return 0;
    }
    if (j < d.size() && (d[j] == 'e' || d[j] == 'E')) {
        // A second index looks ahead, so j moves past the "e" only once a digit is found; "2e"
        // keeps length 1.
        std::size_t k = j + 1;
        if (k < d.size() && (d[k] == '-' || d[k] == '+')) ++k;
        if (k < d.size() && is_digit(d[k])) {
            while (k < d.size() && is_digit(d[k])) ++k;
            j = k;
        }
    }
    return j - i;
}

std::vector<PathToken> path_tokens(std::string_view d) {
    static constexpr std::string_view kCommands = "MmLlHhVvCcQqZz";
    std::vector<PathToken> tokens;
    std::size_t i = 0;
    while (i < d.size()) {
        if (kCommands.find(d[i]) != npos && d[i] != '\0') {
            tokens.push_back({d[i], 0});
            ++i;
            continue;
        }
        const std::size_t length = number_length(d, i);
        if (length == 0) {
            // A character that starts neither a command nor a number, such as a comma or space, is
            // stepped over, which also keeps the loop moving.
            ++i;
            continue;
        }
        PathToken token;
        read_number(d.substr(i, length), token.value);
        tokens.push_back(token);
        i += length;
    }
    return tokens;
}

class PathFlattener {
public:
    PathFlattener(const std::vector<PathToken>& tokens, std::vector<Point>& points) : t_(tokens), points_(points) {}

    // Numbers that follow a finished command repeat it, so one letter can serve several argument
    // groups. When arguments run short the walk ends, and the points made so far stay. "M0 0 10
    // 0v5z" gives (0,0), (10,0), (10,5) and (0,0), the second pair being run as L.
    void run() {
        char command = 0;
        while (i_ < t_.size()) {
            if (t_[i_].command != 0) {
                command = t_[i_++].command;
                if (command == 'Z' || command == 'z') {
                    close_subpath();
                    if (i_ < t_.size() && t_[i_].command == 0) return;
                    continue;
                }
            } else if (command == 0) {
                return;
            }
            if (!execute(command)) return;
        }
    }

private:
    // Takes all count numbers or none: if the tokens end or a command letter comes too early, i_
    // stays where it was.
    bool numbers(std::size_t count, double* out) {
        for (std::size_t k = 0; k < count; ++k) {
            if (i_ + k >= t_.size() || t_[i_ + k].command != 0) return false;
            out[k] = t_[i_ + k].value;
        }
        i_ += count;
        return true;
    }

    void close_subpath() {
        points_.push_back(start_);
        current_ = start_;
    }

    void line_to(Point p) {
        points_.push_back(p);
        current_ = p;
    }

    // Executes one command; M and m continue as L and l.
    bool execute(char& command) {
        // Lowercase letters sort after uppercase ones in ASCII. The origin is copied once, so
        // every point of a relative curve is offset from where the segment starts, not from the
        // control point before it. From (10,5), "c1 0 2 0 3 0" ends at (13,5).
        const bool relative = command >= 'a';
        const Point o = relative ? current_ : Point{};
        double n[6];
        switch (command) {
        case 'M':
        case 'm':
            if (!numbers(2, n)) return false;
            line_to({o.x + n[0], o.y + n[1]});
            // Set after line_to, so it holds the absolute position that Z returns to.
            start_ = current_;
            command = relative ? 'l' : 'L';
            return true;
        case 'L':
        case 'l':
            if (!numbers(2, n)) return false;
            line_to({o.x + n[0], o.y + n[1]});
            return true;
        case 'H':
        case 'h':
            if (!numbers(1, n)) return false;
            // The other axis comes from current_, since o.y is 0 for an absolute H.
            line_to({o.x + n[0], current_.y});
            return true;
        case 'V':
        case 'v':
            if (!numbers(1, n)) return false;
            line_to({current_.x, o.y + n[0]});
            return true;
        case 'C':
        case 'c':
            if (!numbers(6, n)) return false;
            cubic({o.x + n[0], o.y + n[1]}, {o.x + n[2], o.y + n[3]}, {o.x + n[4], o.y + n[5]});
            return true;
        case 'Q':
        case 'q':
            if (!numbers(4, n)) return false;
            quadratic({o.x + n[0], o.y + n[1]}, {o.x + n[2], o.y + n[3]});
            return true;
        default: return false;
        }
    }

    // Pushes 15 inner samples and then p3 through line_to, which gives the exact end and moves
    // current_. The start point is not pushed again. At k = 8, t is 0.5 and the weights are 1/8,
    // 3/8, 3/8 and 1/8.
    void cubic(Point p1, Point p2, Point p3) {
        const Point p0 = current_;
        for (int k = 1; k < kSamples; ++k) {
            const double t = static_cast<double>(k) / kSamples, r = 1 - t;
            const double w0 = r * r * r, w1 = 3 * r * r * t, w2 = 3 * r * t * t, w3 = t * t * t;
            points_.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                               w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
        }
        line_to(p3);
    }

    void quadratic(Point p1, Point p2) {
        const Point p0 = current_;
        for (int k = 1; k < kSamples; ++k) {
            const double t = static_cast<double>(k) / kSamples, r = 1 - t;
            const double w0 = r * r, w1 = 2 * r * t, w2 = t * t;
            points_.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y});
        }
        line_to(p2);
    }

    // The steps are even in t, not in length, so neighbouring points of one curve can lie at
    // unequal distances.
    static constexpr int kSamples = 16;
    const std::vector<PathToken>& t_;
    std::vector<Point>& points_;
    std::size_t i_ = 0;
    Point current_, start_;
};

} // namespace

void flatten_path(std::string_view path_data, std::vector<Point>& points) {
    // Held in a local because the flattener keeps only a reference to the tokens.
    const std::vector<PathToken> tokens = path_tokens(path_data);
    PathFlattener(tokens, points).run();
}

std::vector<KeyframesAt> find_keyframes(std::string_view css) {
    std::vector<KeyframesAt> found;
    // A match holds no "@" but its first, so runs from successive "@" never overlap.
    for (std::size_t at = css.find('@'); at != npos; at = css.find('@', at + 1)) {
        KeyframesMatcher m;
        const std::size_t open = run_matcher(m, css, at + 1);
        if (open == npos) continue;
        // The name is a view into css, so css must outlive the result.
        found.push_back({at, open, css.substr(m.name_begin(), m.name_end() - m.name_begin())});
        // The search resumes after the "{", so a keyframes rule nested in this one's body is
        // listed as well.
        at = open;
    }
    return found;
}

std::vector<std::size_t> brace_partners(std::string_view css) {
    // One entry per character, indexed by offset: for "a{b{}}" entry 1 is 5 and entry 3 is 4. An
    // offset without a "{" keeps npos, and a "}" with nothing open is ignored.
    std::vector<std::size_t> partner(css.size(), npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < css.size(); ++i) {
        if (css[i] == '{') {
            open.push_back(i);
        } else if (css[i] == '}' && !open.empty()) {
            partner[open.back()] = i;
            open.pop_back();
        }
    }
    return partner;
}

std::vector<CssBlock> find_blocks(std::string_view text) {
    // "([^{}]+)\{([^{}]*)\}": a run without braces, "{", a run without braces, "}".
    std::vector<CssBlock> blocks;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_brace(text[i])) {
            ++i;
            continue;
        }
        // text[i] is not a brace here, so the selector has at least one character, though the body
        // may be empty.
        const std::size_t open = find_brace(text, i);
        if (open == text.size()) break;
        if (text[open] == '}') {
            i = open + 1;
            continue;
        }
        const std::size_t close = find_brace(text, open + 1);
        if (close == text.size()) break;
        if (text[close] == '{') {
            // This block holds another, so its opening is dropped and the search restarts just
            // inside. In "@media x{a{b}}" the "{" at 8 is followed by one at 10, and the block
            // found is "a" with body "b".
            i = open + 1;
            continue;
        }
        blocks.push_back({text.substr(i, open - i), text.substr(open + 1, close - open - 1), open});
        i = close + 1;
    }
    return blocks;
}

namespace {

// The copy being built, with the "@" it holds and the keyframes matcher run from each, so a
// rule that only forms once the text between has gone is still found, as a search from the
// start of the shortened text would.
class StrippedCss {
public:
    explicit StrippedCss(std::size_t capacity) { text_.reserve(capacity); }

    // Only the newest matcher is fed, as a match can hold no second "@". An older one therefore
    // keeps the state it had when the next "@" arrived, which is the state needed if that "@" is
    // cut away again.
    void append(std::string_view piece) {
        for (std::size_t k = 0; k < piece.size(); ++k) {
            const char c = piece[k];
            if (c == '@') ats_.push_back({text_.size(), KeyframesMatcher{}});
            else if (!ats_.empty() && ats_.back().matcher.live()) ats_.back().matcher.feed(c, text_.size());
            text_.push_back(c);
        }
    }

    // The "{" of a rule that starts in the copy and runs on into css from `from`, or npos.
    std::size_t rule_across(std::string_view css, std::size_t from) const {
        if (ats_.empty() || !ats_.back().matcher.live()) return npos;
        // Runs on a copy, so a failed try leaves the stored state for append to advance over the
        // same characters.
        KeyframesMatcher m = ats_.back().matcher;
        return run_matcher(m, css, from);
    }

    void drop_last_rule_start() {
        // Text and matcher go together: the copy ends just before that "@", and the matcher of the
        // one before it, if there is one, can resume.
        text_.resize(ats_.back().pos);
        ats_.pop_back();
    }

    std::string take() { return std::move(text_); }

private:
    struct At {
        std::size_t pos;
        KeyframesMatcher matcher;
    };
    std::string text_;
    std::vector<At> ats_;
};

} // namespace

std::string strip_keyframes(std::string_view css, const std::vector<KeyframesAt>& rules,
                            const std::vector<std::size_t>& partners) {
    // rules and partners must come from this same css, as their offsets index it. Each round that
    // does not break moves cursor forward past a "}", so the loop ends.
    StrippedCss out(css.size());
    std::size_t cursor = 0, next = 0;
    for (;;) {
        // Checked before the next listed rule, because a removal can join two pieces into a rule.
        // In "@key@keyframes a{}frames b{}" the first round drops the inner rule; the copied
        // "@key" then runs on into "frames b{", so that goes too and nothing remains.
        if (const std::size_t open = out.rule_across(css, cursor); open != npos) {
            if (partners[open] == npos) break;
            out.drop_last_rule_start();
            cursor = partners[open] + 1;
            continue;
        }
        while (next < rules.size() && rules[next].at < cursor) ++next;
        if (next == rules.size()) break;
        const KeyframesAt& rule = rules[next];
        // An unclosed rule and everything after it stay.
        if (partners[rule.open] == npos) break;
        out.append(css.substr(cursor, rule.at - cursor));
        cursor = partners[rule.open] + 1;
    }
    std::string text = out.take();
    text.append(css.substr(cursor));
    return text;
}

} // namespace Tavrin::svganim
