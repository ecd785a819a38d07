/*
 * Turns a double into plain decimal text and trims the padding off a field's bytes. Neither
 * function keeps state: one writes into the caller's buffer without a closing NUL, the other
 * returns a view that lives only as long as the bytes it was given.
 */
#include "export/rowwriter.h"

namespace vsk {

std::size_t WritePlainReal(char* out, double v) {
  auto literal = [out](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return s.size();
  };
  if (std::isnan(v)) return literal("nan");
  if (std::isinf(v)) return literal(v < 0 ? "-inf" : "inf");
  if (v == 0.0) return literal(std::signbit(v) ? "-0" : "0");  // a stored -0 stays -0
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx.
  char sci[40];
  const char* const end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  const char* p = sci;
  char* o = out;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  // A double's shortest form has at most 17 significant digits, so the bound on count drops none.
  char digits[24];
  std::size_t count = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.' && count < sizeof digits) digits[count++] = *p;
  int exp = 0;
  bool negativeExp = false;
  if (p < end) ++p;  // the 'e'
  if (p < end && (*p == '+' || *p == '-')) negativeExp = *p++ == '-';
  for (; p < end; ++p) exp = exp * 10 + (*p - '0');
  if (negativeExp) exp = -exp;
  // 0.00125 arrives as 1.25e-03: digits 125, pointAfter -2, so two zeros follow "0." before the
  // digits.
  const int pointAfter = exp + 1;  // digits before the decimal point
  if (pointAfter <= 0) {
    *o++ = '0';
    *o++ = '.';
    std::memset(o, '0', static_cast<std::size_t>(-pointAfter));
    o += -pointAfter;
    std::memcpy(o, digits, count);
    o += count;
  } else if (static_cast<std::size_t>(pointAfter) >= count) {
    // 1200 is 1.2e+03: digits 12, pointAfter 4, so two zeros are added and no point.
    std::memcpy(o, digits, count);
    o += count;
    std::memset(o, '0', static_cast<std::size_t>(pointAfter) - count);
    o += static_cast<std::size_t>(pointAfter) - count;
  } else {
    std::memcpy(o, digits, static_cast<std::size_t>(pointAfter));
    o += pointAfter;
    *o++ = '.';
    std::memcpy(o, digits + pointAfter, count - static_cast<std::size_t>(pointAfter));
    o += count - static_cast<std::size_t>(pointAfter);
  }
  return static_cast<std::size_t>(o - out);
}

std::string_view ClipBytes(std::string_view s, bool nulToo) {
  // With nulToo, a NUL among the blanks stops the eight-byte steps, and the single steps trim the
  // rest.
  std::size_t n = s.size();
  // Eight blanks at a time first: string fields often end in long runs of them.
  static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n >= 8 && std::memcmp(s.data() + n - 8, kBlanks, 8) == 0) n -= 8;
  while (n > 0 && (s[n - 1] == ' ' || (nulToo && s[n - 1] == '\0'))) --n;
  return s.substr(0, n);
}

}  // namespace vsk
