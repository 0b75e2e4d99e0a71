#pragma once

// Private to the desktop renderer: how a style number becomes a toolkit integer.

namespace Tavrin::detail {

// The largest widget size the toolkit allows (QWIDGETSIZE_MAX).
constexpr int max_widget_size = 16777215;

// A style number (a length, a count, a stretch) as a toolkit integer: truncated
// toward zero, saturated at ±max_widget_size and 0 for NaN. Themes are outside
// input: 1e30 or 1e-9 in a divisor must give a usable size, never an overflow,
// and the bound leaves room for the sums a layout makes of a few such values.
inline int toolkit_int(double value)
{
    if (!(value == value))
        return 0;
    if (value >= max_widget_size)
        return max_widget_size;
    if (value <= -max_widget_size)
        return -max_widget_size;
    return static_cast<int>(value);
}

}  // namespace Tavrin::detail
