#include "runtime/picture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

PictureInfo DescribePicture(std::string_view picture) {
  const Picture p = Parse(picture);
  PictureInfo info;
  info.width = p.width;
  info.decimals = p.decimals;
  info.grouped = p.kind == Kind::Number && p.fill == Fill::Blanks;
  info.style = p.style;
  switch (p.kind) {
    case Kind::None: info.kind = PictureKind::None; break;
    case Kind::Number: info.kind = PictureKind::Number; break;
    case Kind::Text: info.kind = PictureKind::Text; break;
    case Kind::Date: info.kind = PictureKind::Date; break;
    case Kind::Time: info.kind = PictureKind::Time; break;
  }
  return info;
}

bool PictureShowable(std::string_view picture) {
  if (Clip(picture).find_first_not_of('\0') == std::string::npos) return true;  // blank: plain numbers
  const PictureInfo info = DescribePicture(picture);
  switch (info.kind) {
    case PictureKind::Number:
    case PictureKind::Text: return true;
    case PictureKind::Date: return info.style == 1 || info.style == 2;
    case PictureKind::Time: return info.style == 3;
    case PictureKind::None: break;
  }
  return false;
}

std::string PictureRefusal(std::string_view picture) {
  if (PictureShowable(picture)) return {};
  std::string shown(picture);
  while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\0')) shown.pop_back();
  return "The picture \"" + shown +
         "\" cannot be shown. Use a number picture (@N9, @N-11.2), a text picture (@S10), a date (@D1, @D2) or a "
         "time (@T3), or leave it blank.";
}

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Splits s at each separator; every part must be digits.
bool DigitParts(std::string_view s, char separator, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(separator, start);
    std::string_view part = s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!AllDigits(part)) return false;
    parts.push_back(part);
    if (at == std::string_view::npos) return true;
    start = at + 1;
  }
}

// A plain number, signed or with a point: the strict reading decides on it.
bool PlainNumber(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  const std::size_t point = s.find('.');
  if (point == std::string_view::npos) return AllDigits(s);
  const std::string_view before = s.substr(0, point), after = s.substr(point + 1);
  return (before.empty() || AllDigits(before)) && (after.empty() || AllDigits(after)) && s.size() > 1;
}

int Value(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

std::optional<std::string> NumberText(std::string_view s) {
  // Grouping commas only where they group: 1 to 3 digits, then groups of 3.
  std::string out;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) out += s[i++];
  const std::size_t intEnd = std::min(s.find_first_of(".eE", i), s.size());
  const std::string_view whole = s.substr(i, intEnd - i);
  if (whole.find(',') != std::string_view::npos) {
    std::vector<std::string_view> groups;
    if (!DigitParts(whole, ',', groups) || groups.front().size() > 3) return std::nullopt;
    for (std::size_t g = 1; g < groups.size(); ++g)
      if (groups[g].size() != 3) return std::nullopt;
    for (std::string_view g : groups) out += g;
  } else {
    out += whole;
  }
  out += s.substr(intEnd);
  return out;
}

std::optional<std::string> DateText(std::string_view s, long today) {
  if (s.empty()) return std::string("0");
  if (PlainNumber(s)) return std::string(s);  // a day number
  std::vector<std::string_view> parts;
  int year = 0, month = 0, day = 0;
  bool shortYear = false;
  if (DigitParts(s, '-', parts) && parts.size() == 3 && parts[0].size() == 4 && parts[1].size() <= 2 &&
      parts[2].size() <= 2) {
    year = Value(parts[0]);
    month = Value(parts[1]);
    day = Value(parts[2]);
  } else if (DigitParts(s, '/', parts) && parts.size() == 3 && parts[0].size() <= 2 && parts[1].size() <= 2 &&
             (parts[2].size() == 2 || parts[2].size() == 4)) {
    month = Value(parts[0]);
    day = Value(parts[1]);
    year = Value(parts[2]);
    shortYear = parts[2].size() == 2;
  } else {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (shortYear) {
    int ty = 0, tm = 0, td = 0;
    if (!DateParts(today, ty, tm, td)) return std::nullopt;
    const long low = DateSerial(tm, td, ty - 80), high = DateSerial(tm, td, ty + 20);
    bool found = false;
    for (int century = (ty - 80) / 100 * 100; century <= ty + 20 && !found; century += 100) {
      const long serial = DateSerial(month, day, century + year);
      if (serial > low && serial <= high) {  // a century holds one such date
        year += century;
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  const long serial = DateSerial(month, day, year);
  int y = 0, m = 0, d = 0;
  // 2/30 would roll over into March: not a date.
  if (!DateParts(serial, y, m, d) || y != year || m != month || d != day) return std::nullopt;
  return std::to_string(serial);
}

std::optional<std::string> TimeText(std::string_view s) {
  if (s.empty()) return std::string("0");
  if (PlainNumber(s)) return std::string(s);  // hundredths of a second, plus one
  int half = 0;  // 1 AM, 2 PM
  if (s.size() >= 2) {
    const char a = UpperAscii(s[s.size() - 2]), m = UpperAscii(s.back());
    if ((a == 'A' || a == 'P') && m == 'M') {
      half = a == 'A' ? 1 : 2;
      s = Trimmed(s.substr(0, s.size() - 2));
    }
  }
  std::vector<std::string_view> parts;
  if (!DigitParts(s, ':', parts) || parts.size() < 2 || parts.size() > 3) return std::nullopt;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].size() > 2 || (i > 0 && parts[i].size() != 2)) return std::nullopt;
  int hour = Value(parts[0]);
  const int minute = Value(parts[1]);
  const int second = parts.size() == 3 ? Value(parts[2]) : 0;
  if (minute > 59 || second > 59) return std::nullopt;
  if (half != 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (half == 2 ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  return std::to_string(TimeSerial(hour, minute, second, 0));
}

}  // namespace

std::optional<std::string> PictureTextToNumberText(std::string_view text, std::string_view picture, long today) {
  const std::string_view s = Trimmed(text);
  const PictureInfo info = DescribePicture(picture);
  switch (info.kind) {
    case PictureKind::Number: return NumberText(s);
    case PictureKind::Date:
      if (info.style != 1 && info.style != 2) break;
      return DateText(s, today);
    case PictureKind::Time:
      if (info.style != 3) break;
      return TimeText(s);
    case PictureKind::Text:
    case PictureKind::None: break;
  }
  return std::string(text);
}

}  // namespace vsk
