#include "format/packeddecimal.h"

#include <gtest/gtest.h>

#include "tests/support/testbytes.h"

namespace vsk {
namespace {

using test::Hex;
using test::ToHex;

TEST(PackedDecimalSize, IsHalfTheDigitsPlusOne) {
  EXPECT_EQ(PackedDecimalSize(3, 2), 3u);  // DECIMAL(5,2)
  EXPECT_EQ(PackedDecimalSize(9, 2), 6u);  // DECIMAL(11,2)
  EXPECT_EQ(PackedDecimalSize(2, 2), 3u);  // DECIMAL(4,2): one spare nibble
  EXPECT_EQ(PackedDecimalSize(4, 2), 4u);
  EXPECT_EQ(PackedDecimalSize(0, 0), 1u);
}

struct DecodeCase {
  int sig, dec;
  const char* bytes;
  const char* text;
};

TEST(PackedDecimalText, DecodesEveryDigitExactly) {
  const DecodeCase cases[] = {
      {3, 2, "01 23 45", "123.45"},
      {3, 2, "F1 23 45", "-123.45"},  // any non-zero sign nibble is negative
      {3, 2, "80 12 50", "-12.5"},
      {3, 2, "00 01 01", "1.01"},
      {3, 2, "80 00 00", "0"},  // negative zero shows as 0
      {9, 2, "80 00 00 00 00 01", "-0.01"},
      {9, 2, "02 22 22 22 22 22", "222222222.22"},
      {2, 2, "01 23 40", "12.34"},  // even digit count: the last nibble is spare
      {2, 0, "0F A0", "160"},       // nibbles above 9 count with their value
      {0, 0, "00", "0"},
      {3, 0, "01 23", "123"},
      {0, 2, "05 00", "0.5"},
      {15, 0, "01 23 45 67 89 01 23 45", "123456789012345"},
      // Digits past the field's bytes come from the blanks that pad it (2, 0).
      {3, 2, "01", "120.2"},
      {5, 2, "01 23", "12320.2"},
      {6, 0, "81", "-120202"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(PackedDecimalText(Hex(c.bytes), c.sig, c.dec), c.text);
  }
}

TEST(PackedDecimalText, DigitsPastTheFieldAreReadFromBlanksEveryWay) {
  // S = 5, D = 2 in two bytes: the text, the exact text and the number agree.
  const std::string bytes = Hex("01 23");
  EXPECT_EQ(PackedDecimalText(bytes, 5, 2), "12320.2");
  std::string exact;
  AppendDecimalText(exact, bytes, 5, 2);
  EXPECT_EQ(exact, "12320.20");
  EXPECT_DOUBLE_EQ(DecodeDecimal(bytes, 5, 2), 12320.20);
  // Without any byte even the sign nibble is a blank's: 2, so negative.
  EXPECT_DOUBLE_EQ(DecodeDecimal("", 3, 0), -20.0);
}

struct EncodeCase {
  int sig, dec;
  const char* text;
  const char* bytes;  // nullptr: out of range
};

TEST(PackDecimal, WritesSignEightAndRoundsTheFraction) {
  const EncodeCase cases[] = {
      {3, 2, "-12.5", "80 12 50"},
      {9, 2, "-0.01", "80 00 00 00 00 01"},
      {9, 2, "-333333333.33", "83 33 33 33 33 33"},
      {3, 2, "123.45", "01 23 45"},
      {3, 2, "1.15", "00 01 15"},  // no binary fraction can turn this into 1.14
      {3, 2, "1.005", "00 01 01"},  // rounded to D places, halves away from zero
      {3, 2, "-1.004", "80 01 00"},
      {3, 2, "-0.004", "00 00 00"},  // rounds to zero, which is never negative
      {3, 2, "999.994", "09 99 99"},
      {3, 2, "1e2", "01 00 00"},
      {2, 2, "12.34", "01 23 40"},
      {2, 2, "-1.5", "80 15 00"},
      {0, 0, "0.4", "00"},
      {3, 0, "12.5", "00 13"},
      {3, 2, "999.995", nullptr},  // rounds up to 1000.00
      {3, 2, "1000", nullptr},
      {3, 2, "-1000", nullptr},
      {0, 0, "1", nullptr},
      {3, 2, "1e99999999", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string bytes = "untouched";
    PackStatus st = PackDecimal(*ParseNumberText(c.text), c.sig, c.dec, bytes);
    if (c.bytes) {
      ASSERT_EQ(st, PackStatus::Ok);
      EXPECT_EQ(ToHex(bytes), ToHex(Hex(c.bytes)));
    } else {
      EXPECT_EQ(st, PackStatus::OutOfRange);
      EXPECT_EQ(bytes, "untouched");
    }
  }
}

// Every value a field can hold comes back with the same bytes after being shown
// and stored again, for odd and even digit counts.
TEST(PackDecimal, StoresTheShownTextOfEveryValueAsItsOwnBytes) {
  for (auto [sig, dec] : {std::pair{3, 2}, std::pair{2, 2}, std::pair{1, 2}}) {
    const int digits = sig + dec;
    int limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    for (int sign : {0, 8}) {
      for (int v = (sign ? 1 : 0); v < limit; ++v) {
        // Nibbles: sign, the digits of v, then a spare 0 when needed.
        std::string nibbles(1, static_cast<char>(sign));
        for (int i = digits - 1, p = limit / 10; i >= 0; --i, p /= 10) nibbles += static_cast<char>((v / p) % 10);
        if (nibbles.size() % 2) nibbles += '\0';
        std::string bytes;
        for (std::size_t i = 0; i < nibbles.size(); i += 2) bytes += static_cast<char>(nibbles[i] * 16 + nibbles[i + 1]);
        std::string text = PackedDecimalText(bytes, sig, dec);
        std::string back;
        ASSERT_EQ(PackDecimal(*ParseNumberText(text), sig, dec, back), PackStatus::Ok) << text;
        ASSERT_EQ(ToHex(back), ToHex(bytes)) << text;
      }
    }
  }
}

TEST(PackedDecimalLimitText, NamesTheLargestValue) {
  EXPECT_EQ(PackedDecimalLimitText(3, 2), "999.99");
  EXPECT_EQ(PackedDecimalLimitText(0, 2), "0.99");
  EXPECT_EQ(PackedDecimalLimitText(4, 0), "9999");
  EXPECT_EQ(PackedDecimalLimitText(0, 0), "0");
}

}  // namespace
}  // namespace vsk
