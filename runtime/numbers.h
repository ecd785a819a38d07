#pragma once
// The run time's conversions between texts and numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace vsk {

// The leading number of a text, 0 when there is none: "12abc" is 12, " -3.5" is -3.5.
// Blanks, an optional sign, digits, a point, digits; no exponent ("1e5" is 1).
double TextToNumber(std::string_view s);
// The decimal digits of v (with a '-' before a negative one) appended to out.
void AppendInteger(std::string& out, long long v);
// Plain decimal, the shortest form that reads back as the same double: 0.1, 1, -22222.
// Never an exponent (1e21 is written with all its zeros); -0 is "0"; a value that is
// no number is "nan", "inf" or "-inf".
std::string NumberToText(double v);
// NumberToText into buf, which holds the longest such text; its length.
inline constexpr std::size_t kNumberTextMax = 400;
std::size_t NumberToChars(double v, char (&buf)[kNumberTextMax]);
// Number to integer for LONG, SHORT and BYTE fields: truncates toward zero, everywhere.
// NaN gives 0; values beyond the 64-bit range are clamped.
std::int64_t NumberToInt(double v);

}  // namespace vsk
