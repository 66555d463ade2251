#pragma once

#include <string>

namespace tonquel {

// Two decimals, rounded from the double's exact value, then trailing zeros and the point
// dropped: 1.0 -> "1", 0.6 -> "0.6", 0.015 -> "0.01", -82.0 -> "-82".
std::string format_param(double value);

// Rounded to the nearest whole number, halves away from zero, saturating at the 64-bit limits,
// NaN as 0; no point: 8400.0 -> "8400".
std::string format_whole(double value);

}  // namespace tonquel
