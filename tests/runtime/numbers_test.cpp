/*
 * Checks the conversions between numbers and text, the fixed-length text helpers and the
 * last-error record. Reading is lenient and takes the number a text begins with, while writing
 * gives the shortest plain decimal, so that what is written reads back as the same double. The
 * text helpers count positions from 1 and cut requests down to the part that lies inside the text.
 * The error functions share one current error, which each new error replaces as a whole.
 */
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/errors.h"
#include "runtime/fixedtext.h"

namespace vsk {
namespace {

// Reading stops at the first character that can't continue the number, and a text without leading
// digits gives 0. An exponent is not read, so "1e5" gives 1, and "1.2.3" ends at the second point
// with 1.2.
TEST(TextToNumber, TakesTheLeadingNumber) {
  struct Case { const char* text; double want; };
  const Case cases[] = {
      {"12abc", 12},   {" -3.5", -3.5}, {"abc", 0},      {"", 0},         {"   ", 0},
      {"+7", 7},       {".5", 0.5},     {"5.", 5},       {"-", 0},        {"-.", 0},
      {"1e5", 1},      {"1.2.3", 1.2},  {"  42  ", 42},  {"\t9", 9},      {"007", 7},
      {"- 3", 0},      {"inf", 0},      {"nan", 0},      {"0.1", 0.1},    {"-0", 0},
      {"123456789012", 123456789012.0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNumber(c.text), c.want) << '"' << c.text << '"';
  // Needs its own check, because -0.0 == 0.0 holds and the table above would not notice a negative
  // zero.
  EXPECT_FALSE(std::signbit(TextToNumber("-0.000")));
}

TEST(TextToNumber, ManyDigitsStayBounded) {
  std::string huge(400, '9');
  // 400 nines exceed the largest double, about 1.8e308, and become infinity.
  EXPECT_TRUE(std::isinf(TextToNumber(huge)));
  // This is 1e-401, below the smallest positive double of about 4.9e-324, so it becomes 0.
  EXPECT_DOUBLE_EQ(TextToNumber("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(NumberToText, PlainShortestDecimal) {
  struct Case { double v; const char* want; };
  const Case cases[] = {
      {0.1, "0.1"},
      {1, "1"},
      {-22222, "-22222"},
      {222222222.22, "222222222.22"},
      {-333333333.33, "-333333333.33"},
      {0, "0"},
      {-0.0, "0"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123.456, "123.456"},
      {100, "100"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberToText(c.v), c.want);
}

TEST(NumberToText, ReadsBackAsTheSameDouble) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  // Random bit patterns, not random values, so that very large, very small and negative numbers
  // all turn up.
  std::uniform_int_distribution<std::uint64_t> bits;
  int checked = 0;
  while (checked < 20000) {
    std::uint64_t b = bits(rng);
    double v;
    static_assert(sizeof v == sizeof b);
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    ++checked;
    const std::string t = NumberToText(v);
    // TextToNumber stops at an 'e', so a text such as "1e21" would read back as 1.
    ASSERT_EQ(t.find('e'), std::string::npos) << t;
    ASSERT_EQ(TextToNumber(t), v == 0 ? 0.0 : v) << t;
  }
}

TEST(NumberToInt, TruncatesTowardZeroAndClamps) {
  EXPECT_EQ(NumberToInt(2.9), 2);
  EXPECT_EQ(NumberToInt(-2.9), -2);
  EXPECT_EQ(NumberToInt(-0.5), 0);
  EXPECT_EQ(NumberToInt(std::numeric_limits<double>::quiet_NaN()), 0);
  // Converting a double outside the range of the integer type is undefined in C++, so the limits
  // have to be applied before the cast.
  EXPECT_EQ(NumberToInt(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(NumberToInt(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(NumberToInt(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::min());
  // 2^53 + 1 has no double of its own. The literal is already rounded to 9007199254740992 before
  // the call.
  EXPECT_EQ(NumberToInt(9007199254740993.0), 9007199254740992);
}

TEST(FixedText, ClipPadUpperSubInStr) {
  EXPECT_EQ(Clip("AB  "), "AB");
  EXPECT_EQ(Clip("  "), "");
  EXPECT_EQ(Clip(" A B "), " A B");
  EXPECT_EQ(Pad("AB", 5), "AB   ");
  EXPECT_EQ(Pad("ABCDEF", 3), "ABC");
  EXPECT_EQ(Upper("abz\xe4-1"), "ABZ\xe4-1");  // only ASCII letters change

  EXPECT_EQ(Sub("ABCDEF", 2, 3), "BCD");
  EXPECT_EQ(Sub("ABCDEF", 5, 10), "EF");
  EXPECT_EQ(Sub("ABCDEF", 0, 2), "A");  // position 0 lies outside the text
  // Positions -3 to 1 are asked for and only position 1 exists, so the length is used up partly
  // before the text begins.
  EXPECT_EQ(Sub("ABCDEF", -3, 5), "A");
  EXPECT_EQ(Sub("ABCDEF", 7, 1), "");
  EXPECT_EQ(Sub("ABCDEF", 2, 0), "");
  EXPECT_EQ(Sub("ABCDEF", 2, -1), "");
  // Adding this length to the start would overflow a long, so it has to be limited to what remains
  // of the text.
  EXPECT_EQ(Sub("ABCDEF", 3, std::numeric_limits<long>::max()), "CDEF");

  EXPECT_EQ(InStr(".", "ORDERS.DAT"), 7);
  EXPECT_EQ(InStr("X", "ORDERS.DAT"), 0);
  // The search starts at position 4 and skips the D at 3, but the result still counts from the
  // start of the text. A start below 1 searches from 1.
  EXPECT_EQ(InStr("D", "ORDERS.DAT", 4), 8);
  EXPECT_EQ(InStr("D", "ORDERS.DAT", 99), 0);
  EXPECT_EQ(InStr("O", "ORDERS.DAT", -5), 1);
}

TEST(FixedText, UpperLetterTestIsTheSameSetEveryTime) {
  int count = 0;
  for (int c = 0; c < 256; ++c) count += IsUpperLetter(static_cast<unsigned char>(c));
  EXPECT_EQ(count, 26);
  EXPECT_TRUE(IsUpperLetter('A'));
  EXPECT_TRUE(IsUpperLetter('Z'));
  EXPECT_FALSE(IsUpperLetter('a'));
  EXPECT_FALSE(IsUpperLetter('@'));
}

TEST(Errors, LastErrorAndTexts) {
  SetLastError(kFileNotFound, "x.dat: No such file");
  EXPECT_EQ(LastError().code, 2);
  EXPECT_EQ(LastError().detail, "x.dat: No such file");
  SetDriverError("disk I/O error", "10");
  EXPECT_EQ(LastError().code, kDriverError);
  EXPECT_EQ(LastError().driverText, "disk I/O error");
  EXPECT_EQ(LastError().driverCode, "10");
  SetLastError(kAccessDenied);
  EXPECT_EQ(LastError().driverText, "");  // a new error does not keep the old driver text
  ClearLastError();
  EXPECT_EQ(LastError().code, 0);

  struct Case { int code; const char* text; };
  const Case cases[] = {
      {2, "File Not Found"},          {5, "Access Denied"},
      {33, "Record Not Available"},   {35, "Record Not Found"},
      {40, "Creates Duplicate Key"},  {46, "Key Files Must Be Rebuilt"},
      {47, "Invalid Record Declaration"}, {52, "File Already Open"},
      {89, "Record Changed By Another Station"}, {90, "File System Error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code), c.text);
  // A code without a text of its own must still give something to show.
  EXPECT_FALSE(ErrorText(1234).empty());
}

}  // namespace
}  // namespace vsk
