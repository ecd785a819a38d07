/*
 * Checks the strict reading of typed numbers. A text is first parsed into sign, digits and a power
 * of ten, which keeps it exact, and only then turned into a whole number within limits or into a
 * double. A separate check judges unfinished input while it is being typed. A text or number that
 * doesn't fit gives no value, not a nearby one.
 */
#include "runtime/numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace vsk {
namespace {

// The value is digits * 10^exponent, with the sign held apart.
struct ParseCase {
  const char* text;
  bool negative;
  const char* digits;
  long exponent;
};

// Zeros at both ends are dropped from the digits and the exponent makes up for them: "12.50"
// becomes 125 * 10^-1 and "1200" becomes 12 * 10^2. Zero has no digits at all but keeps its sign.
TEST(ParseNumberText, ReadsTypedNumbersExactly) {
  const ParseCase cases[] = {
      {"12345", false, "12345", 0},
      {"  -12.50 ", true, "125", -1},
      {".5", false, "5", -1},
      {"5.", false, "5", 0},
      {"+7", false, "7", 0},
      {"1e3", false, "1", 3},
      {"2.5E-2", false, "25", -3},
      {"1200", false, "12", 2},
      {"0.010", false, "1", -2},
      {"0", false, "", 0},
      {"-0.000", true, "", 0},
      {"00012.3400", false, "1234", -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto n = ParseNumberText(c.text);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->negative, c.negative);
    EXPECT_EQ(n->digits, c.digits);
    EXPECT_EQ(n->exponent, c.exponent);
  }
}

// Unlike TextToNumber, the whole text must be a number, so "12a" is refused instead of giving 12.
// Blanks around it are accepted, a tab is not.
TEST(ParseNumberText, RefusesWhatIsNotANumber) {
  for (const char* text : {"", " ", "-", ".", "-.", "abc", "12a", "a12", "1,234", "1 2", "--1", "1e", "1e-",
                           "e5", "inf", "nan", "0x10", "1.2.3", "1e5.5", "\t1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseNumberText(text).has_value());
  }
}

// Intermediate means that more typing can still make it a number, as with "1e-". Nothing typed
// after "1-" can, so that is Invalid.
TEST(CheckNumberEntry, LetsANumberBeTypedAndNothingElse) {
  struct Case {
    const char* text;
    NumberEntry state;
  };
  const Case cases[] = {
      {"", NumberEntry::Intermediate},   {"-", NumberEntry::Intermediate},
      {".", NumberEntry::Intermediate},  {"1e", NumberEntry::Intermediate},
      {"1e-", NumberEntry::Intermediate}, {" ", NumberEntry::Intermediate},
      {"1", NumberEntry::Acceptable},    {"1.", NumberEntry::Acceptable},
      {"-12.5 ", NumberEntry::Acceptable}, {"1e5", NumberEntry::Acceptable},
      {"a", NumberEntry::Invalid},       {"1a", NumberEntry::Invalid},
      {"1,", NumberEntry::Invalid},      {"1 2", NumberEntry::Invalid},
      {"1-", NumberEntry::Invalid},      {"1e5e", NumberEntry::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CheckNumberEntry(c.text), c.state);
  }
}

TEST(WholeNumberIn, TakesOnlyWholeNumbersInsideTheRange) {
  // Dereferences the parse result unchecked, so it may only be given texts that parse.
  auto whole = [](const char* t, std::int64_t lo, std::int64_t hi) { return WholeNumberIn(*ParseNumberText(t), lo, hi); };
  EXPECT_EQ(whole("255", 0, 255), 255);
  EXPECT_EQ(whole("0", 0, 255), 0);
  EXPECT_EQ(whole("-0", 0, 255), 0);
  EXPECT_EQ(whole("12.0", 0, 255), 12);
  // The exponent counts: one digit and 10^3 give 1000. "12.0" is whole because its zero is
  // dropped, while "12.5" is refused and not rounded.
  EXPECT_EQ(whole("1e3", 0, 5000), 1000);
  EXPECT_EQ(whole("-2147483648", INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_FALSE(whole("256", 0, 255));
  EXPECT_FALSE(whole("-1", 0, 255));
  EXPECT_FALSE(whole("12.5", 0, 255));
  EXPECT_FALSE(whole("2147483648", INT32_MIN, INT32_MAX));
  EXPECT_FALSE(whole("99999999999999999999999", INT32_MIN, INT32_MAX));
  EXPECT_FALSE(whole("1e99999999999", INT32_MIN, INT32_MAX));
}

TEST(ToDouble, GivesTheNearestDouble) {
  EXPECT_EQ(*ToDouble(*ParseNumberText("0.1")), 0.1);
  EXPECT_EQ(*ToDouble(*ParseNumberText("0.3333333333333333")), 1.0 / 3.0);
  EXPECT_EQ(*ToDouble(*ParseNumberText("-2.5e2")), -250.0);
  EXPECT_TRUE(std::signbit(*ToDouble(*ParseNumberText("-0"))));
  // Too large for a double: no value, where TextToNumber gives infinity.
  EXPECT_FALSE(ToDouble(*ParseNumberText("1e400")).has_value());
}

}  // namespace
}  // namespace vsk
