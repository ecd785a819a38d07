#pragma once
// Numbers as the user types them into a numeric entry. Unlike the run time's
// lenient TextToNumber ("12abc" is 12), this reading is strict: a text is a
// number or it is refused, so nothing the user typed turns silently into 0.
//
// Accepted: optional blanks, an optional sign, digits with an optional decimal
// point (".5", "5." and "5.25"), an optional exponent ("1e3", "2.5E-2"), then
// optional blanks. No digit grouping, no "inf" or "nan".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vsk {

// A typed number kept exactly, in decimal: value = ±digits × 10^exponent.
// digits has no leading or trailing zeros and is empty for zero.
struct DecimalNumber {
  bool negative = false;  // as typed; "-0" keeps it
  std::string digits;
  long exponent = 0;

  bool IsZero() const { return digits.empty(); }
  // Digits before the decimal point (0 for zero and for values below 1).
  long IntegerDigits() const;
  bool IsWhole() const { return exponent >= 0; }
};

std::optional<DecimalNumber> ParseNumberText(std::string_view text);

// For an entry's validator while the user types: Intermediate is a text that
// can still become a number ("", "-", "1.", "1e-"); Invalid can not ("1a").
enum class NumberEntry { Acceptable, Intermediate, Invalid };
NumberEntry CheckNumberEntry(std::string_view text);

// The whole value when it is a whole number within [low, high].
std::optional<std::int64_t> WholeNumberIn(const DecimalNumber& n, std::int64_t low, std::int64_t high);
// The nearest double; nullopt when the value is beyond (or too small for) a double.
std::optional<double> ToDouble(const DecimalNumber& n);

}  // namespace vsk
