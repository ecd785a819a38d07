#include "runtime/numbers.h"

#include <algorithm>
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

void AppendInteger(std::string& out, long long v) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

std::string NumberToText(double v) {
  char buf[kNumberTextMax];
  return std::string(buf, NumberToChars(v, buf));
}

std::size_t NumberToChars(double v, char (&buf)[kNumberTextMax]) {
  std::size_t n = 0;
  const auto put = [&](std::string_view s) {
    std::copy(s.begin(), s.end(), buf + n);
    n += s.size();
  };
  const auto zeros = [&](int count) {
    for (; count > 0; --count) buf[n++] = '0';
  };
  if (std::isnan(v)) return put("nan"), n;
  if (std::isinf(v)) return put(v < 0 ? "-inf" : "inf"), n;
  if (v == 0.0) return put("0"), n;
  // A whole number below 10^15 (so below 2^53) is its own shortest form.
  if (std::fabs(v) < 1e15 && v == std::trunc(v))
    return static_cast<std::size_t>(std::to_chars(buf, buf + kNumberTextMax, static_cast<long long>(v)).ptr - buf);
  // Shortest round-trip digits in scientific form, then written out plainly.
  char sci[64];
  const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  const char* s = sci;
  if (*s == '-') {
    put("-");
    ++s;
  }
  char digits[32];  // d1 d2 d3 ..., value = d1.d2d3... x 10^exp
  std::size_t count = 0;
  for (; s < r.ptr && *s != 'e'; ++s)
    if (*s != '.') digits[count++] = *s;
  int exp = 0;
  if (s < r.ptr) ++s;  // the 'e'
  if (s < r.ptr && *s == '+') ++s;
  std::from_chars(s, r.ptr, exp);
  const std::string_view d(digits, count);
  const int pointAfter = exp + 1;  // digits before the decimal point
  if (pointAfter <= 0) {
    put("0.");
    zeros(-pointAfter);
    put(d);
  } else if (static_cast<std::size_t>(pointAfter) >= count) {
    put(d);
    zeros(pointAfter - static_cast<int>(count));
  } else {
    put(d.substr(0, static_cast<std::size_t>(pointAfter)));
    put(".");
    put(d.substr(static_cast<std::size_t>(pointAfter)));
  }
  return n;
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
