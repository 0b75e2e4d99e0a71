/*
 * Turns SVG attribute and style text into numbers, durations and affine matrices, and formats
 * numbers back into text. Number reading imitates strtod on top of from_chars: whitespace, sign
 * and hexadecimal prefix are handled here, the digits by from_chars, and out-of-range results are
 * settled by estimating the magnitude. Transform lists pass through a scanner that yields a
 * function kind with its argument text; parse_doubles reads the arguments, make_fn brings them to
 * a fixed shape, and the matrices are multiplied in list order. Returned string views point into
 * the caller's text, so that text must outlive them.
 */
#include "svg/svg_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tavrin::svganim {

// Multiplies as 3x3 matrices whose implied bottom row is 0 0 1, which is why p's own offset is
// added only to e and f. Order matters: translation(10, 0) * scaling(2, 2) sends x = 1 to 12, the
// reverse product sends it to 22.
Mat operator*(const Mat& p, const Mat& q) {
    Mat r;
    r.a = p.a * q.a + p.c * q.b;
    r.b = p.b * q.a + p.d * q.b;
    r.c = p.a * q.c + p.c * q.d;
    r.d = p.b * q.c + p.d * q.d;
    r.e = p.a * q.e + p.c * q.f + p.e;
    r.f = p.b * q.e + p.d * q.f + p.f;
    return r;
}

Mat translation(double x, double y) { return Mat{1, 0, 0, 1, x, y}; }
Mat scaling(double sx, double sy) { return Mat{sx, 0, 0, sy, 0, 0}; }

namespace {
constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180; }
} // namespace

Mat rotation(double degrees) {
    const double r = radians(degrees);
    const double cs = std::cos(r), sn = std::sin(r);
    return Mat{cs, sn, -sn, cs, 0, 0};
}

// The product translation(cx, cy) * rotation * translation(-cx, -cy) multiplied out, so the centre
// maps to itself. For 90 degrees about (10, 0), e is 10 and f is -10, and the point (10, 0) lands
// on (0 + 10, 10 - 10), itself again up to rounding.
Mat rotation_about(double degrees, double cx, double cy) {
    const double r = radians(degrees);
    const double cs = std::cos(r), sn = std::sin(r);
    return Mat{cs, sn, -sn, cs, cx - cx * cs + cy * sn, cy - cx * sn - cy * cs};
}

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_trim_space(text[b])) ++b;
    while (e > b && is_trim_space(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    // With <= a separator at the very end leads to one more pass on an empty piece, which is
    // dropped; after the last piece begin becomes size + 1 and the loop ends.
    while (begin <= text.size()) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = trim(text.substr(begin, end - begin));
        if (!piece.empty()) pieces.push_back(piece);
        begin = end + 1;
    }
    return pieces;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decimal exponent (or binary, for hexadecimal text) of the leading significant digit of a
// number text that from_chars found out of range: positive means overflow, else underflow.
bool overflows(std::string_view text, bool hex) {
    auto digit = hex ? is_hex_digit : is_digit;
    std::size_t i = 0;
    long long magnitude = 0;
    bool seen_nonzero = false;
    // Counts integer digits from the first nonzero one, so 250 gives 3; with none, zeros straight
    // after the point count downwards, so 0.004 gives -2.
    for (; i < text.size() && digit(text[i]); ++i) {
        if (text[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++magnitude;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && digit(text[i]); ++i) {
            if (seen_nonzero) continue;
            if (text[i] != '0') seen_nonzero = true;
            else --magnitude;
        }
    }
    // A hexadecimal digit is worth four binary ones, and the p exponent counts powers of two, so
    // the digit count must be scaled before the exponent is added.
    if (hex) magnitude *= 4;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'p' || text[i] == 'P')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        long long exponent = 0;
        // Digits past the limit are still consumed but no longer added, so a very long exponent
        // cannot overflow long long; the value stays below about 1.1e13.
        for (; i < text.size() && is_digit(text[i]); ++i)
            if (exponent < (1LL << 40)) exponent = exponent * 10 + (text[i] - '0');
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

// Converts an unsigned number text; returns characters consumed, 0 when none.
std::size_t convert(std::string_view text, std::chars_format format, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    double parsed = 0;
    auto [ptr, ec] = std::from_chars(first, last, parsed, format);
    if (ec == std::errc::invalid_argument) return 0;
    const std::size_t used = static_cast<std::size_t>(ptr - first);
    // from_chars reports overflow and underflow with the same error and leaves parsed unchanged,
    // so the text decides: 1e999 has magnitude 1 + 999 and becomes infinity, 1e-999 has 1 - 999
    // and becomes 0.
    if (ec == std::errc::result_out_of_range)
        parsed = overflows(text.substr(0, used), format == std::chars_format::hex)
                     ? std::numeric_limits<double>::infinity()
                     : 0.0;
    value = parsed;
    return used;
}

// "0x" followed by a hexadecimal digit, or by a point and one.
bool hex_mantissa_follows(std::string_view text, std::size_t i) {
    if (i + 2 >= text.size() || text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X')) return false;
    const char c = text[i + 2];
    return is_hex_digit(c) || (c == '.' && i + 3 < text.size() && is_hex_digit(text[i + 3]));
}

} // namespace

namespace {

// read_number on text known to hold no zero byte.
std::size_t read_number_to_nul(std::string_view text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && is_xml_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double magnitude = 0;
    std::size_t used = 0;
    if (hex_mantissa_follows(text, i)) {
        // from_chars does not accept the 0x prefix in hex format, so it is skipped and its two
        // characters are added back to the count: 0x1A yields 26 with 4 consumed.
        used = convert(text.substr(i + 2), std::chars_format::hex, magnitude);
        if (used > 0) used += 2;
    }
    // from_chars takes a minus sign of its own, strtod only one sign in all.
    const bool second_sign = i < text.size() && text[i] == '-';
    // Without the second_sign test +-5 would be read as -5; with it nothing is read.
    if (used == 0 && !second_sign) used = convert(text.substr(i), std::chars_format::general, magnitude);
    if (used == 0) return 0;
    value = negative ? -magnitude : magnitude;
    return i + used;
}

// strtod works on C strings: a zero byte ends the text.
std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

} // namespace

std::size_t read_number(std::string_view text, double& value) { return read_number_to_nul(up_to_nul(text), value); }

double leading_number(std::string_view text) {
    double value = 0;
    return read_number(text, value) > 0 ? value : 0.0;
}

std::vector<double> parse_doubles(std::string_view text) {
    // Cutting once here spares a fresh search for the zero byte before each number, which would
    // make long lists quadratic.
    text = up_to_nul(text);
    std::vector<double> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        // A read from whitespace is the read after it, so skip the run once, not per character.
        while (i < text.size() && is_xml_space(text[i])) ++i;
        if (i == text.size()) break;
        double value = 0;
        const std::size_t used = read_number_to_nul(text.substr(i), value);
        if (used == 0) {
            // Stepping one character over anything unreadable guarantees progress: in 10,-5px 3
            // the comma, p and x are passed one by one and the result is 10, -5, 3.
            ++i;
            continue;
        }
        numbers.push_back(value);
        i += used;
    }
    return numbers;
}

double parse_duration_ms(std::string_view text) {
    text = trim(text);
    // Must come before the test for a final s, which 250ms would also meet and be multiplied by
    // 1000. A bare ms falls through to that test and still gives 0.
    if (text.size() >= 3 && text.substr(text.size() - 2) == "ms") return leading_number(text);
    if (!text.empty() && text.back() == 's') return leading_number(text) * 1000;
    return leading_number(text);
}

namespace {

// Linear matcher of "(matrix|translate|scale|rotate)\s*\(([^)]*)\)" with search semantics.
class TransformScanner {
public:
    explicit TransformScanner(std::string_view text) : text_(text) {}

    // Finds the next match; fills the function kind and its argument text.
    bool next(TransformFn::Kind& kind, std::string_view& args) {
        while (pos_ < text_.size()) {
            const std::size_t start = pos_;
            std::size_t after_name = 0;
            // kind may already be written when match_rest fails, so it counts only when true is
            // returned. No word boundary is needed: a name is found inside a longer word too.
            if (name_at(start, kind, after_name) && match_rest(after_name, args)) return true;
            pos_ = start + 1;
        }
        return false;
    }

private:
    bool name_at(std::size_t at, TransformFn::Kind& kind, std::size_t& after) const {
        static constexpr struct {
            std::string_view name;
            TransformFn::Kind kind;
        } names[] = {{"matrix", TransformFn::Kind::Matrix},
                     {"translate", TransformFn::Kind::Translate},
                     {"scale", TransformFn::Kind::Scale},
                     {"rotate", TransformFn::Kind::Rotate}};
        for (const auto& n : names) {
            if (text_.compare(at, n.name.size(), n.name) == 0) {
                kind = n.kind;
                after = at + n.name.size();
                return true;
            }
        }
        return false;
    }

    bool match_rest(std::size_t at, std::string_view& args) {
        while (at < text_.size() && is_xml_space(text_[at])) ++at;
        if (at >= text_.size() || text_[at] != '(') return false;
        const std::size_t close = close_after(at + 1);
        if (close == std::string_view::npos) return false;
        args = text_.substr(at + 1, close - at - 1);
        pos_ = close + 1;
        return true;
    }

    // The first ")" at or after from; remembered so that repeated failures stay linear.
    std::size_t close_after(std::size_t from) {
        // The cache holds because from never moves backwards: a found bracket still at or after
        // from is still the first, and once none was found none can follow.
        if (close_searched_ && (close_ == std::string_view::npos || close_ >= from)) return close_;
        close_ = text_.find(')', from);
        close_searched_ = true;
        return close_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t close_ = std::string_view::npos;
    bool close_searched_ = false;
};

TransformFn make_fn(TransformFn::Kind kind, const std::vector<double>& n) {
    TransformFn fn;
    fn.kind = kind;
    switch (kind) {
    case TransformFn::Kind::Scale:
        fn.identity = n.empty();
        fn.args[0] = n.empty() ? 1 : n[0];
        // A single number scales both axes: scale(2) is stored as 2, 2.
        fn.args[1] = n.empty() ? 1 : (n.size() >= 2 ? n[1] : n[0]);
        break;
    case TransformFn::Kind::Translate:
        fn.identity = n.empty();
        fn.args[0] = n.empty() ? 0 : n[0];
        fn.args[1] = n.size() >= 2 ? n[1] : 0;
        break;
    case TransformFn::Kind::Matrix:
        // A matrix needs all six numbers; with fewer it becomes the identity, with more the rest
        // are ignored.
        fn.identity = n.size() < 6;
        fn.args = fn.identity ? std::array<double, 6>{1, 0, 0, 1, 0, 0}
                              : std::array<double, 6>{n[0], n[1], n[2], n[3], n[4], n[5]};
        break;
    case TransformFn::Kind::Rotate:
        fn.identity = n.empty();
        // The centre counts only when both coordinates are there; rotate(30, 5) keeps the angle
        // and drops the 5.
        fn.centred = n.size() >= 3;
        fn.args[0] = n.empty() ? 0 : n[0];
        fn.args[1] = fn.centred ? n[1] : 0;
        fn.args[2] = fn.centred ? n[2] : 0;
        break;
    }
    return fn;
}

} // namespace

std::vector<TransformFn> parse_transform_fns(std::string_view text) {
    std::vector<TransformFn> fns;
    TransformScanner scanner(text);
    TransformFn::Kind kind{};
    std::string_view args;
    while (scanner.next(kind, args)) fns.push_back(make_fn(kind, parse_doubles(args)));
    return fns;
}

Mat transform_fn_matrix(const TransformFn& fn) {
    if (fn.identity) return Mat{};
    const auto& a = fn.args;
    switch (fn.kind) {
    case TransformFn::Kind::Scale: return scaling(a[0], a[1]);
    case TransformFn::Kind::Translate: return translation(a[0], a[1]);
    case TransformFn::Kind::Matrix: return Mat{a[0], a[1], a[2], a[3], a[4], a[5]};
    case TransformFn::Kind::Rotate: return fn.centred ? rotation_about(a[0], a[1], a[2]) : rotation(a[0]);
    }
    return Mat{};
}

Mat compose_transform(const std::vector<TransformFn>& fns) {
    Mat running;
    for (const TransformFn& fn : fns) running = running * transform_fn_matrix(fn);
    return running;
}

// Composed as it is read: a long list never exists as a list of functions.
Mat parse_transform_list(std::string_view text) {
    Mat running;
    TransformScanner scanner(text);
    TransformFn::Kind kind{};
    std::string_view args;
    while (scanner.next(kind, args)) running = running * transform_fn_matrix(make_fn(kind, parse_doubles(args)));
    return running;
}

void append_number(std::string& out, double value) {
    // Six significant digits with sign, point and exponent, as in -1.23457e-308, take 13
    // characters, so 40 leaves ample room; should to_chars fail, out stays unchanged.
    char buffer[40];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (ec == std::errc()) out.append(buffer, ptr);
}

} // namespace Tavrin::svganim
