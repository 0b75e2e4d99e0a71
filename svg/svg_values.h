#pragma once

// Text and number helpers shared by the SMIL and CSS readers of the SVG animator.
// Numbers are read and written with "." as the decimal point whatever the process locale.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::svganim {

// Affine matrix in the SVG convention: (x, y) -> (a x + c y + e, b x + d y + f).
struct Mat {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// P * Q applies Q first.
Mat operator*(const Mat& p, const Mat& q);
Mat translation(double x, double y);
Mat scaling(double sx, double sy);
Mat rotation(double degrees);
Mat rotation_about(double degrees, double cx, double cy);

bool is_xml_space(char c);   // space, tab, LF, VT, FF, CR
bool is_trim_space(char c);  // space, tab, CR, LF only

std::string_view trim(std::string_view text);
// Trimmed pieces between separators; pieces empty after trimming are dropped.
std::vector<std::string_view> split(std::string_view text, char separator);

// Reads the number that C strtod would read at the start of text (leading whitespace, sign,
// decimal or hexadecimal forms, inf, nan). Returns the characters consumed, 0 when none.
std::size_t read_number(std::string_view text, double& value);
// The number at the start of text, 0 when none.
double leading_number(std::string_view text);
// Every number in the text, in order; characters where no number starts are skipped.
std::vector<double> parse_doubles(std::string_view text);
// "1.5s" -> 1500, "250ms" -> 250, a bare number is milliseconds, nothing readable -> 0.
double parse_duration_ms(std::string_view text);

// One function of a transform list with its arguments brought to a fixed shape, so that two
// lists naming the same functions can be interpolated argument by argument.
struct TransformFn {
    enum class Kind { Matrix, Translate, Scale, Rotate };
    Kind kind = Kind::Matrix;
    std::array<double, 6> args{};  // matrix: a..f; translate: tx, ty; scale: sx, sy; rotate: angle, cx, cy
    bool centred = false;          // rotate given with a centre
    bool identity = false;         // written without usable numbers
};

std::vector<TransformFn> parse_transform_fns(std::string_view text);
Mat transform_fn_matrix(const TransformFn& fn);
Mat compose_transform(const std::vector<TransformFn>& fns);
Mat parse_transform_list(std::string_view text);

// Appends the number as printf "%.6g" writes it in the C locale.
void append_number(std::string& out, double value);

} // namespace Tavrin::svganim
