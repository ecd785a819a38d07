#include "runtime/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vsk {

double TextToNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  // Only digits, one point and digits: no exponent, no "inf" or "nan", so that
  // a text like "1e5" or "nano" reads as the number it starts with.
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  }
  if (digits == 0) return 0.0;
  double v = 0.0;
  auto r = std::from_chars(s.data() + start, s.data() + i, v, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond a double: too large when a digit before the point is not 0, else too small.
    bool large = false;
    for (std::size_t j = start; j < i && s[j] != '.'; ++j) large = large || s[j] != '0';
    v = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc{}) {
    return 0.0;
  }
  if (v == 0.0) return 0.0;  // never -0
  return negative ? -v : v;
}

std::string NumberToText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0.0) return "0";
  // Shortest round-trip digits in scientific form, then written out plainly.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::string_view es = sci.substr(e + 1);
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  // digits = d1 d2 d3 ..., value = d1.d2d3... x 10^exp
  const int pointAfter = exp + 1;  // digits before the decimal point
  std::string out;
  if (negative) out += '-';
  if (pointAfter <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-pointAfter), '0');
    out += digits;
  } else if (static_cast<std::size_t>(pointAfter) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(pointAfter) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(pointAfter));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(pointAfter));
  }
  return out;
}

std::int64_t NumberToInt(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; every double below it truncates into range.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);  // the conversion truncates toward zero
}

}  // namespace vsk
