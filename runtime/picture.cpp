#include "runtime/picture.h"

#include <cmath>
#include <string>

#include "runtime/datetime.h"
#include "runtime/fixedtext.h"
#include "runtime/numbers.h"

namespace vsk {

namespace {

// Texts in this system are at most 255 characters; a wider picture would only
// add blanks.
constexpr int kMaxWidth = 255;

enum class Kind { None, Number, Text, Date, Time };

enum class Fill { Blanks, BlanksNoGrouping, Zeros };

struct Picture {
  Kind kind = Kind::None;
  Fill fill = Fill::Blanks;
  int width = 0;
  int decimals = 0;
  int style = 0;  // the number after D or T
};

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at s[i...] into a bounded int.
int ReadCount(std::string_view s, std::size_t& i) {
  int v = 0;
  while (i < s.size() && IsDigit(s[i])) {
    v = v * 10 + (s[i] - '0');
    if (v > kMaxWidth) v = kMaxWidth;
    ++i;
  }
  return v;
}

Picture Parse(std::string_view pic) {
  Picture p;
  std::size_t b = 0, e = pic.size();
  while (b < e && (pic[b] == ' ' || pic[b] == '\0')) ++b;
  while (e > b && (pic[e - 1] == ' ' || pic[e - 1] == '\0')) --e;
  std::string_view s = pic.substr(b, e - b);
  if (!s.empty() && s.front() == '@') s.remove_prefix(1);
  if (s.empty()) return p;
  const char k = UpperAscii(s.front());
  std::string_view rest = s.substr(1);
  std::size_t i = 0;
  switch (k) {
    case 'S': {
      p.kind = Kind::Text;
      // The width is the number in the next five characters, as the run time reads it.
      const std::int64_t w = NumberToInt(TextToNumber(rest.substr(0, 5)));
      p.width = static_cast<int>(w < 0 ? 0 : (w > kMaxWidth ? kMaxWidth : w));
      return p;
    }
    case 'N': {
      p.kind = Kind::Number;
      // Flags before the width: '-' (a leading minus, which every negative number
      // shows anyway), '_' blank fill without grouping, '0' zero fill.
      for (; i < rest.size(); ++i) {
        if (rest[i] == '-') continue;
        if (rest[i] == '_') { p.fill = Fill::BlanksNoGrouping; continue; }
        if (rest[i] == '0') { p.fill = Fill::Zeros; ++i; }
        break;
      }
      p.width = ReadCount(rest, i);
      if (i < rest.size() && rest[i] == '.') {
        ++i;
        p.decimals = ReadCount(rest, i);
      }
      return p;  // anything after (a trailing '-') changes nothing
    }
    case 'D':
    case 'T':
      p.kind = k == 'D' ? Kind::Date : Kind::Time;
      p.style = ReadCount(rest, i);
      if (i != rest.size()) p.kind = Kind::None;
      return p;
    default:
      return p;
  }
}

std::string RightAlign(std::string s, int width) {
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// The magnitude of v rounded to `decimals` places, half away from zero, as
// whole digits and fraction digits. Rounds the shortest decimal form of the
// double, so 2.675 (stored as 2.67499...) gives 2.68 as the user expects.
void RoundedDigits(double magnitude, int decimals, std::string& whole, std::string& frac) {
  const std::string text = NumberToText(magnitude);
  const std::size_t point = text.find('.');
  whole = point == std::string::npos ? text : text.substr(0, point);
  frac = point == std::string::npos ? std::string() : text.substr(point + 1);
  const std::size_t d = static_cast<std::size_t>(decimals);
  bool carry = frac.size() > d && frac[d] >= '5';
  if (frac.size() > d) frac.resize(d);
  frac.append(d - frac.size(), '0');
  for (std::size_t j = frac.size(); carry && j-- > 0;) {
    if (frac[j] == '9') { frac[j] = '0'; } else { ++frac[j]; carry = false; }
  }
  for (std::size_t j = whole.size(); carry && j-- > 0;) {
    if (whole[j] == '9') { whole[j] = '0'; } else { ++whole[j]; carry = false; }
  }
  if (carry) whole.insert(whole.begin(), '1');
}

std::string Group(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t j = 0; j < n; ++j) {
    if (j > 0 && (n - j) % 3 == 0) out += ',';
    out += digits[j];
  }
  return out;
}

std::string FormatNumber(double v, const Picture& p) {
  if (!std::isfinite(v)) return RightAlign(NumberToText(v), p.width);
  std::string whole, frac;
  RoundedDigits(std::fabs(v), p.decimals, whole, frac);
  const bool allZero = whole.find_first_not_of('0') == std::string::npos &&
                       frac.find_first_not_of('0') == std::string::npos;
  // A value that rounds to zero shows no sign ("0.00", not "-0.00").
  const bool negative = v < 0 && !allZero;
  std::string body = p.fill == Fill::Blanks ? Group(whole) : whole;
  if (p.decimals > 0) body += '.' + frac;
  const std::string sign = negative ? "-" : "";
  if (p.fill == Fill::Zeros) {
    const std::size_t used = sign.size() + body.size();
    if (used < static_cast<std::size_t>(p.width)) body.insert(0, static_cast<std::size_t>(p.width) - used, '0');
    return sign + body;
  }
  // Wider than the picture: shown in full, never cut.
  return RightAlign(sign + body, p.width);
}

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string FormatDate(double v, const Picture& p) {
  const std::int64_t serial = NumberToInt(v);
  if (serial == 0) return {};  // no date
  int y = 0, m = 0, d = 0;
  if (p.style < 1 || p.style > 2 || !DateParts(static_cast<long>(serial), y, m, d)) return NumberToText(v);
  const std::string md = TwoDigits(m) + "/" + TwoDigits(d) + "/";
  if (p.style == 1) return md + TwoDigits(((y % 100) + 100) % 100);
  return md + std::to_string(y);
}

std::string FormatTime(double v, const Picture& p) {
  const std::int64_t t = NumberToInt(v);
  if (t == 0) return {};  // no time
  int h = 0, m = 0, s = 0, hs = 0;
  if (p.style != 3 || t > 8'640'000 || !TimeParts(static_cast<long>(t), h, m, s, hs)) return NumberToText(v);
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  return std::to_string(h12) + ":" + TwoDigits(m) + (h < 12 ? "AM" : "PM");
}

}  // namespace

std::string FormatPicture(double value, std::string_view picture) {
  const Picture p = Parse(picture);
  switch (p.kind) {
    case Kind::Number: return FormatNumber(value, p);
    case Kind::Text: return Pad(NumberToText(value), static_cast<std::size_t>(p.width));
    case Kind::Date: return FormatDate(value, p);
    case Kind::Time: return FormatTime(value, p);
    case Kind::None: break;
  }
  return NumberToText(value);
}

std::string FormatTextPicture(std::string_view text, std::string_view picture) {
  const Picture p = Parse(picture);
  switch (p.kind) {
    case Kind::Text: return Pad(text, static_cast<std::size_t>(p.width));
    case Kind::None: return std::string(text);
    default: return FormatPicture(TextToNumber(text), picture);
  }
}

}  // namespace vsk
