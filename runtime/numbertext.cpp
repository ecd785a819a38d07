/*
 * Reads typed text strictly with one character-driven state machine and turns it into an exact
 * decimal, an integer or a double. The same scan serves the final reading, which needs a complete
 * number, and the check during typing, which also tells an unfinished number from a hopeless one.
 * The conversions work on the decimal digits as typed, so an integer's range is checked without
 * passing through a binary fraction.
 */
#include "runtime/numbertext.h"

#include <charconv>
#include <system_error>

namespace vsk {

namespace {

// Exponents beyond this are out of every field's range anyway; capping them
// keeps the arithmetic below far from overflow whatever the text holds.
constexpr long kExponentCap = 100000000L;

// Names what was read last. BarePoint is kept apart from Frac because "." alone is not a number,
// while "5." is one.
enum class Stage { Lead, Sign, Int, BarePoint, Frac, ExpMark, ExpSign, Exp, Trail, Bad };

struct Scan {
  Stage stage = Stage::Lead;
  bool negative = false;
  std::string intDigits;
  std::string fracDigits;
  bool expNegative = false;
  long exp = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Scan ScanNumber(std::string_view text) {
  Scan s;
  for (char c : text) {
    switch (s.stage) {
      case Stage::Lead:
        if (c == ' ') break;
        // Blanks are skipped only in Lead; after a sign they are refused, so " -5" passes and "-
        // 5" does not.
        if (c == '-' || c == '+') { s.negative = (c == '-'); s.stage = Stage::Sign; break; }
        [[fallthrough]];
      case Stage::Sign:
        if (IsDigit(c)) { s.intDigits += c; s.stage = Stage::Int; }
        else if (c == '.') s.stage = Stage::BarePoint;
        else s.stage = Stage::Bad;
        break;
      case Stage::Int:
        if (IsDigit(c)) s.intDigits += c;
        else if (c == '.') s.stage = Stage::Frac;
        else if (c == 'e' || c == 'E') s.stage = Stage::ExpMark;
        else if (c == ' ') s.stage = Stage::Trail;
        else s.stage = Stage::Bad;
        break;
      case Stage::BarePoint:
        if (IsDigit(c)) { s.fracDigits += c; s.stage = Stage::Frac; }
        else s.stage = Stage::Bad;
        break;
      case Stage::Frac:
        if (IsDigit(c)) s.fracDigits += c;
        else if (c == 'e' || c == 'E') s.stage = Stage::ExpMark;
        else if (c == ' ') s.stage = Stage::Trail;
        else s.stage = Stage::Bad;
        break;
      case Stage::ExpMark:
        if (c == '-' || c == '+') { s.expNegative = (c == '-'); s.stage = Stage::ExpSign; break; }
        [[fallthrough]];
      case Stage::ExpSign:
      case Stage::Exp:
        if (IsDigit(c)) {
          // The cap is tested before the multiplication, so exp can reach 999999999 at most, which
          // fits a 32-bit long. Further digits are still accepted but no longer counted.
          if (s.exp < kExponentCap) s.exp = s.exp * 10 + (c - '0');
          s.stage = Stage::Exp;
        } else if (c == ' ' && s.stage == Stage::Exp) {
          s.stage = Stage::Trail;
        } else {
          s.stage = Stage::Bad;
        }
        break;
      case Stage::Trail:
        if (c != ' ') s.stage = Stage::Bad;
        break;
      case Stage::Bad:
        break;
    }
    // Bad is final: no later character can repair the text, so the scan ends here.
    if (s.stage == Stage::Bad) break;
  }
  return s;
}

bool IsComplete(Stage st) {
  return st == Stage::Int || st == Stage::Frac || st == Stage::Exp || st == Stage::Trail;
}

}  // namespace

// The digits 123 with exponent 2 (12300) give 5; the digit 5 with exponent -2 (0.05) gives -1,
// returned as 0.
long DecimalNumber::IntegerDigits() const {
  if (digits.empty()) return 0;
  long n = static_cast<long>(digits.size()) + exponent;
  return n > 0 ? n : 0;
}

std::optional<DecimalNumber> ParseNumberText(std::string_view text) {
  Scan s = ScanNumber(text);
  if (!IsComplete(s.stage)) return std::nullopt;
  DecimalNumber n;
  n.negative = s.negative;
  std::string all = s.intDigits + s.fracDigits;
  // "12.50" gives all = "1250" and exponent -2. Dropping the one trailing zero below raises the
  // exponent to -1 and leaves the digits 125, which is 12.5.
  long exponent = (s.expNegative ? -s.exp : s.exp) - static_cast<long>(s.fracDigits.size());
  std::size_t first = all.find_first_not_of('0');
  // The exponent stays 0 here, so "0.00" and "0e-5" count as whole numbers.
  if (first == std::string::npos) return n;  // zero
  std::size_t last = all.find_last_not_of('0');
  exponent += static_cast<long>(all.size() - 1 - last);
  n.digits = all.substr(first, last - first + 1);
  n.exponent = exponent;
  return n;
}

NumberEntry CheckNumberEntry(std::string_view text) {
  Scan s = ScanNumber(text);
  if (s.stage == Stage::Bad) return NumberEntry::Invalid;
  return IsComplete(s.stage) ? NumberEntry::Acceptable : NumberEntry::Intermediate;
}

std::optional<std::int64_t> WholeNumberIn(const DecimalNumber& n, std::int64_t low, std::int64_t high) {
  std::int64_t v = 0;
  if (!n.IsZero()) {
    // 18 digits always fit in 64 bits; the fields here need at most 10.
    if (!n.IsWhole() || n.IntegerDigits() > 18) return std::nullopt;
    for (char c : n.digits) v = v * 10 + (c - '0');
    // The 18-digit limit above also bounds this loop: with at least one digit present, the
    // exponent is at most 17.
    for (long i = 0; i < n.exponent; ++i) v *= 10;
    if (n.negative) v = -v;
  }
  if (v < low || v > high) return std::nullopt;
  return v;
}

// Writes the value as digits and exponent, such as "125e-1" for 12.5, so that from_chars rounds
// once from the exact decimal. A typed "-0" becomes "-0e0" and keeps its sign.
std::optional<double> ToDouble(const DecimalNumber& n) {
  std::string t = n.negative ? "-" : "";
  t += n.IsZero() ? std::string("0") : n.digits;
  t += 'e';
  t += std::to_string(n.IsZero() ? 0 : n.exponent);
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace vsk
