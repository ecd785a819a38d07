/*
 * Formats numbers and texts under a picture, and turns typed text back into number text under the
 * same kind of picture. Parse reduces the picture string to a PictureInfo, and the append
 * functions branch on its kind, so a caller with many values can describe the picture once and
 * reuse the result. The way back trims the typed text and picks a number, date or time reader,
 * each of which returns nullopt for text it refuses. Values that a date or time picture cannot
 * express fall back to plain number text.
 */
#include "runtime/picture.h"

#include <algorithm>
#include <charconv>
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

using Kind = PictureKind;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at s[i...] into a bounded int.
int ReadCount(std::string_view s, std::size_t& i) {
  int v = 0;
  while (i < s.size() && IsDigit(s[i])) {
    v = v * 10 + (s[i] - '0');
    // Clamping after each digit keeps the next step at 2559 or less, so a long run of digits
    // cannot overflow. The digits are still consumed, which leaves i behind the whole number.
    if (v > kMaxWidth) v = kMaxWidth;
    ++i;
  }
  return v;
}

// Strips blanks and null characters at both ends and one optional '@', then reads the letter in
// either case. An empty or unknown picture returns the PictureInfo with its defaults.
PictureInfo Parse(std::string_view pic) {
  PictureInfo p;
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
      // Clamped while still 64 bits wide, before the cast: "@S-4" gives 0 and "@S99999" gives 255.
      p.width = static_cast<int>(w < 0 ? 0 : (w > kMaxWidth ? kMaxWidth : w));
      return p;
    }
    case 'N': {
      p.kind = Kind::Number;
      p.grouped = true;
      // Flags before the width: '-' (a leading minus, which every negative number
      // shows anyway), '_' blank fill without grouping, '0' zero fill.
      for (; i < rest.size(); ++i) {
        if (rest[i] == '-') continue;
        if (rest[i] == '_') { p.grouped = false; continue; }
        // A '0' ends the flags, so what follows is the width: "@N010.2" is zero filled, 10 wide,
        // with 2 decimals.
        if (rest[i] == '0') { p.zeros = true; p.grouped = false; ++i; }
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
      // Anything behind the style number turns the picture into None, so "@D2x" shows plain
      // numbers and is refused by PictureShowable.
      if (i != rest.size()) p.kind = Kind::None;
      return p;
    default:
      return p;
  }
}

// Digits with the picture's sign, fill, grouping and decimals, appended to
// out: whole digits w and fraction digits f (as many as the picture's
// decimals), negative unless they are all zeros.
void AppendDigits(std::string_view w, std::string_view f, bool negative, const PictureInfo& p, std::string& out) {
  const std::size_t width = static_cast<std::size_t>(std::max(p.width, 0));
  const std::size_t d = f.size();
  // Counts the sign, the digits, the commas and the point with its decimals. For -1234567.50 with
  // grouping that is 1 + 7 + 2 + 3 = 13, so a width of 14 leaves a fill of 1.
  const std::size_t used = (negative ? 1 : 0) + w.size() + (p.grouped && !w.empty() ? (w.size() - 1) / 3 : 0) +
                           (d > 0 ? d + 1 : 0);
  // Wider than the picture: shown in full, never cut.
  const std::size_t fill = used < width ? width - used : 0;
  // Written out in one piece: at most the width, or the longest number's
  // digits with their commas, point and decimals.
  char shown[kMaxWidth + kNumberTextMax * 4 / 3 + kMaxWidth + 4];
  char* o = shown;
  // Blanks go before the minus and zeros after it: -5 in a width of 5 is "   -5" or "-0005".
  if (!p.zeros) o = std::fill_n(o, fill, ' ');
  if (negative) *o++ = '-';
  if (p.zeros) o = std::fill_n(o, fill, '0');
  for (std::size_t j = 0; j < w.size(); ++j) {
    // A comma goes in where the digits still to come are a multiple of 3: in 1234567 before the 2
    // and before the 5. The zero fill is written outside this loop and gets no commas.
    if (p.grouped && j > 0 && (w.size() - j) % 3 == 0) *o++ = ',';
    *o++ = w[j];
  }
  if (d > 0) {
    *o++ = '.';
    o = std::copy(f.begin(), f.end(), o);
  }
  out.append(shown, static_cast<std::size_t>(o - shown));
}

// The number under a number picture, appended to out.
void AppendNumber(double v, const PictureInfo& p, std::string& out) {
  const std::size_t d = static_cast<std::size_t>(std::max(p.decimals, 0));
  // A whole number below 2^53 is its own digits: nothing to round.
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    char whole[24];
    const long long magnitude = static_cast<long long>(std::fabs(v));
    const std::size_t n = static_cast<std::size_t>(std::to_chars(whole, whole + sizeof whole, magnitude).ptr - whole);
    // Decimals read by Parse are at most 255, so this row is long enough to supply the whole
    // fraction.
    static const std::string zeros(kMaxWidth + 1, '0');
    return AppendDigits({whole, n}, std::string_view(zeros).substr(0, d), magnitude != 0 && v < 0, p, out);
  }
  char text[kNumberTextMax];
  // Only the magnitude is converted; the sign is decided after rounding, once it is known whether
  // any digit other than 0 is left.
  const std::size_t n = NumberToChars(std::fabs(v), text);
  const std::size_t width = static_cast<std::size_t>(std::max(p.width, 0));
  if (!std::isfinite(v)) {
    const std::string_view t = std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
    // Filled with blanks even under a zero-fill picture, so the words are never preceded by zeros.
    if (t.size() < width) out.append(width - t.size(), ' ');
    out += t;
    return;
  }
  // The magnitude rounded to D places, half away from zero, as whole digits
  // (after room for a carry) and fraction digits. It rounds the shortest
  // decimal form of the double, so 2.675 (stored as 2.67499...) gives 2.68 as
  // the user expects.
  const std::string_view t(text, n);
  // With no point in the text, find gives npos and min turns it into n, so all the digits are
  // whole ones, as for 1e20.
  const std::size_t point = std::min(t.find('.'), n);
  char whole[kNumberTextMax + 1];
  // Slot 0 is kept free for a carry out of the first digit; the number itself starts at index 1.
  whole[0] = '0';
  std::copy(text, text + point, whole + 1);
  std::size_t wholeFrom = 1;
  const std::size_t wholeEnd = point + 1;
  const std::string_view given = point < n ? t.substr(point + 1) : std::string_view();
  char frac[kMaxWidth + 1];
  for (std::size_t j = 0; j < d; ++j) frac[j] = j < given.size() ? given[j] : '0';
  // The first dropped digit alone decides. For 2.675 with 2 decimals, frac holds "67" and the next
  // digit is 5, so the carry makes it "68".
  bool carry = given.size() > d && given[d] >= '5';
  // Runs from the last decimal to the left: a 9 becomes 0 and passes the carry on, and any other
  // digit takes it and ends the loop. With no decimals the loop is skipped and the carry goes
  // straight to the whole digits.
  for (std::size_t j = d; carry && j-- > 0;) {
    if (frac[j] == '9') { frac[j] = '0'; } else { ++frac[j]; carry = false; }
  }
  // Stops at index 1, so the spare slot is left to the step below.
  for (std::size_t j = wholeEnd; carry && j-- > 1;) {
    if (whole[j] == '9') { whole[j] = '0'; } else { ++whole[j]; carry = false; }
  }
  // A carry is left only when every whole digit was 9: 9.995 with 2 decimals turns "9" and "99"
  // into "0" and "00", and the 1 put in front makes 10.00.
  if (carry) {
    whole[0] = '1';
    wholeFrom = 0;
  }
  const std::string_view w(whole + wholeFrom, wholeEnd - wholeFrom);
  const std::string_view f(frac, d);
  const bool allZero = w.find_first_not_of('0') == std::string_view::npos &&
                       f.find_first_not_of('0') == std::string_view::npos;
  // A value that rounds to zero shows no sign ("0.00", not "-0.00").
  const bool negative = v < 0 && !allZero;
  AppendDigits(w, f, negative, p, out);
}

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string FormatDate(double v, const PictureInfo& p) {
  const std::int64_t serial = NumberToInt(v);
  if (serial == 0) return {};  // no date
  int y = 0, m = 0, d = 0;
  // A style other than 1 or 2, or a day number that DateParts refuses, shows the number itself, so
  // the value stays visible.
  if (p.style < 1 || p.style > 2 || !DateParts(static_cast<long>(serial), y, m, d)) return NumberToText(v);
  const std::string md = TwoDigits(m) + "/" + TwoDigits(d) + "/";
  // The added 100 keeps the result within 0 to 99 even for a negative year, where % alone would
  // give a negative remainder.
  if (p.style == 1) return md + TwoDigits(((y % 100) + 100) % 100);
  return md + std::to_string(y);
}

std::string FormatTime(double v, const PictureInfo& p) {
  const std::int64_t t = NumberToInt(v);
  if (t == 0) return {};  // no time
  int h = 0, m = 0, s = 0, hs = 0;
  // A day has 8,640,000 hundredths of a second. The limit is tested before the cast, so a large
  // 64-bit value is never narrowed to a shorter long.
  if (p.style != 3 || t > 8'640'000 || !TimeParts(static_cast<long>(t), h, m, s, hs)) return NumberToText(v);
  // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  return std::to_string(h12) + ":" + TwoDigits(m) + (h < 12 ? "AM" : "PM");
}

}  // namespace

void AppendPicture(double value, const PictureInfo& p, std::string& out) {
  switch (p.kind) {
    case Kind::Number: return AppendNumber(value, p, out);
    case Kind::Text: {
      char text[kNumberTextMax];
      const std::size_t n = NumberToChars(value, text);
      const std::size_t width = static_cast<std::size_t>(std::max(p.width, 0));
      // Left-justified and cut to the width, unlike a number picture: 12345 is "123" under @S3 and
      // "12345" with two blanks under @S7.
      out.append(text, std::min(n, width));
      if (n < width) out.append(width - n, ' ');
      return;
    }
    case Kind::Date: out += FormatDate(value, p); return;
    case Kind::Time: out += FormatTime(value, p); return;
    case Kind::None: break;
  }
  char text[kNumberTextMax];
  out.append(text, NumberToChars(value, text));
}

void AppendTextPicture(std::string_view text, const PictureInfo& p, std::string& out) {
  switch (p.kind) {
    case Kind::Text: {
      const std::size_t width = static_cast<std::size_t>(std::max(p.width, 0));
      out.append(text.substr(0, width));
      if (text.size() < width) out.append(width - text.size(), ' ');
      return;
    }
    case Kind::None: out += text; return;
    // For number, date and time pictures the text counts only through its leading number: "12abc"
    // is formatted as 12, and a text without a number as 0.
    default: return AppendPicture(TextToNumber(text), p, out);
  }
}

std::string FormatPicture(double value, std::string_view picture) {
  std::string out;
  AppendPicture(value, Parse(picture), out);
  return out;
}

std::string FormatTextPicture(std::string_view text, std::string_view picture) {
  std::string out;
  AppendTextPicture(text, Parse(picture), out);
  return out;
}

PictureInfo DescribePicture(std::string_view picture) { return Parse(picture); }

bool PictureShowable(std::string_view picture) {
  if (Clip(picture).find_first_not_of('\0') == std::string::npos) return true;  // blank: plain numbers
  const PictureInfo info = DescribePicture(picture);
  switch (info.kind) {
    case PictureKind::Number:
    case PictureKind::Text: return true;
    // The styles accepted here and for times must stay the same as those that FormatDate,
    // FormatTime and PictureTextToNumberText handle; otherwise a picture could pass this check and
    // still show bare numbers.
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

// Refusing an empty text is what makes DigitParts reject "1//2" and "12:", since a missing part
// reaches it as an empty one.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Splits s at each separator; every part must be digits.
bool DigitParts(std::string_view s, char separator, std::vector<std::string_view>& parts) {
  // The parts are views into s and are valid only as long as its characters are. After a false
  // result the vector may hold the parts that came before the bad one.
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
  // The size test refuses a lone point, also behind a sign, while ".5" and "5." pass.
  return (before.empty() || AllDigits(before)) && (after.empty() || AllDigits(after)) && s.size() > 1;
}

// Has no overflow check of its own: callers test first that the part is all digits and at most
// four long.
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
  // The whole part ends at the point or at the exponent letter, and at the end of the text when
  // there is neither.
  const std::size_t intEnd = std::min(s.find_first_of(".eE", i), s.size());
  const std::string_view whole = s.substr(i, intEnd - i);
  if (whole.find(',') != std::string_view::npos) {
    std::vector<std::string_view> groups;
    // Only the placing of commas in the whole part is judged: "1,234.5" becomes "1234.5" and
    // "12,34" is refused. A text such as "abc" comes back unchanged, so a result is not yet proof
    // of a number.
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
  // An empty entry becomes 0, the value that FormatDate shows as an empty text, so clearing a date
  // works both ways.
  if (s.empty()) return std::string("0");
  if (PlainNumber(s)) return std::string(s);  // a day number
  std::vector<std::string_view> parts;
  int year = 0, month = 0, day = 0;
  bool shortYear = false;
  // Two forms are read: year-month-day with a four-digit year, and month/day/year with two or four
  // digits for the year. DigitParts clears the vector first, so the second attempt starts afresh.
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
    // A two-digit year is placed in the 100 years from 80 before today to 20 after, leaving out
    // the first day and including the last. With today 6/15/2024 the window runs from 6/16/1944 to
    // 6/15/2044.
    const long low = DateSerial(tm, td, ty - 80), high = DateSerial(tm, td, ty + 20);
    bool found = false;
    // Tries each century that the window touches. In that example "1/1/44" fails as 1944, which
    // lies before the window, and is taken as 2044; "12/1/44" is taken as 1944.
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
  // An empty entry becomes 0, which FormatTime shows as an empty text.
  if (s.empty()) return std::string("0");
  if (PlainNumber(s)) return std::string(s);  // hundredths of a second, plus one
  int half = 0;  // 1 AM, 2 PM
  if (s.size() >= 2) {
    const char a = UpperAscii(s[s.size() - 2]), m = UpperAscii(s.back());
    if ((a == 'A' || a == 'P') && m == 'M') {
      half = a == 'A' ? 1 : 2;
      // The suffix and any blanks before it are removed, so "3:05 pm" leaves "3:05". "PM" alone
      // leaves an empty text, which DigitParts refuses.
      s = Trimmed(s.substr(0, s.size() - 2));
    }
  }
  std::vector<std::string_view> parts;
  if (!DigitParts(s, ':', parts) || parts.size() < 2 || parts.size() > 3) return std::nullopt;
  // The hour may have one digit, but minutes and seconds need two: "9:05" is read, "9:5" is
  // refused.
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].size() > 2 || (i > 0 && parts[i].size() != 2)) return std::nullopt;
  int hour = Value(parts[0]);
  const int minute = Value(parts[1]);
  const int second = parts.size() == 3 ? Value(parts[2]) : 0;
  if (minute > 59 || second > 59) return std::nullopt;
  if (half != 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the half day is added: 12:30 AM is hour 0, 12:30 PM is
    // hour 12 and 1:30 PM is hour 13.
    hour = hour % 12 + (half == 2 ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  return std::to_string(TimeSerial(hour, minute, second, 0));
}

}  // namespace

// Returns number text, not a number; nullopt means that the entry does not fit the picture. The
// value today matters only for dates with a two-digit year.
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
  // Text pictures, unknown pictures and date or time styles without a reader end up here; the
  // entry goes back as typed, with its outer blanks.
  return std::string(text);
}

}  // namespace vsk
