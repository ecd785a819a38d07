/*
 * Pins down how stored field bytes become values and back, mainly by round trips: bytes are
 * decoded and encoded again, values encoded and decoded again. Fixed byte strings stand beside
 * them, since a round trip alone would also pass with two mistakes that cancel out, such as a
 * swapped byte order on both sides. Random input comes from generators with fixed seeds, so a
 * failing run repeats with the same bytes. The last test asks for known values through
 * FieldNumber.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format/fieldcodec.h"
#include "format/values.h"

namespace vsk {
namespace {

// Takes the generator by reference, so successive calls go on along one sequence instead of
// repeating the same bytes.
std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string b(n, '\0');
  for (char& c : b) c = static_cast<char>(rng() & 0xFF);
  return b;
}

// Every whole-number type: its ends, values around zero, and every value's
// bytes back as they were.
TEST(FieldCodec, WholeNumbersRoundTripEveryWayAndRefuseWhatTheTypeCannotHold) {
  struct Case {
    FieldTypeCode type;
    std::size_t size;
    // Held in 64 bits so that min - 1 and max + 1 can be formed for the 32-bit types without
    // overflow.
    std::int64_t min, max;
  };
  const Case cases[] = {
      {kTypeLong, 4, INT32_MIN, INT32_MAX},
      {kTypeDBaseMemo, 4, INT32_MIN, INT32_MAX},
      {kTypeShort, 2, INT16_MIN, INT16_MAX},
      {kTypeByte, 1, 0, 255},
  };
  std::mt19937 rng(24);
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.type});
    const IntegerCodec* codec = IntegerCodecOf(c.type);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->size, c.size);
    for (std::int64_t x : {c.min, c.min + 1, std::int64_t{0}, std::int64_t{1}, c.max - 1, c.max}) {
      const std::optional<std::string> b = EncodeInteger(c.type, x);
      ASSERT_TRUE(b) << x;
      EXPECT_EQ(b->size(), c.size);
      EXPECT_EQ(DecodeInteger(c.type, *b), x);
    }
    // For the one-byte type these two are -1 and 256, for SHORT -32769 and 32768: refused, not
    // wrapped.
    EXPECT_FALSE(EncodeInteger(c.type, c.min - 1));
    EXPECT_FALSE(EncodeInteger(c.type, c.max + 1));
    // Any bit pattern of the right size is a valid whole number, so decoding and encoding must
    // give back the same bytes.
    for (int i = 0; i < 1000; ++i) {
      const std::string b = RandomBytes(rng, c.size);
      EXPECT_EQ(EncodeInteger(c.type, DecodeInteger(c.type, b)), b);
    }
  }
  EXPECT_EQ(EncodeInteger(kTypeLong, -2), std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(EncodeInteger(kTypeShort, 0x1234), std::string("\x34\x12", 2));
  for (FieldTypeCode other : {kTypeReal, kTypeString, kTypeGroup, kTypeDecimal}) {
    EXPECT_EQ(IntegerCodecOf(other), nullptr);
    EXPECT_FALSE(EncodeInteger(other, 1));
  }
}

// A field shorter than its type reads as a blank-padded copy holds it.
TEST(FieldCodec, ShortFieldsReadAsBlankPadded) {
  // The low byte comes first: 01 20 20 20 reads as 0x20202001, the three blanks filling the high
  // bytes.
  EXPECT_EQ(DecodeInteger(kTypeLong, std::string("\x01", 1)), 0x20202001);
  EXPECT_EQ(DecodeInteger(kTypeShort, ""), 0x2020);
  EXPECT_EQ(DecodeInteger(kTypeByte, ""), 0x20);
  const double padded = DecodeReal(std::string("\0\0\0\0", 4));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(padded), 0x2020202000000000u);
}

// Every bit of a REAL is kept: signed zeros, infinities, NaNs with their
// payload, the smallest and largest numbers.
TEST(FieldCodec, RealsKeepEveryBit) {
  using L = std::numeric_limits<double>;
  const double values[] = {0.0,          -0.0,        1.0 / 3,      -1e300,   L::infinity(), -L::infinity(),
                           L::quiet_NaN(), L::signaling_NaN(), L::denorm_min(), L::min(), L::max(), L::lowest(),
                           L::epsilon(),   123456789.125, std::bit_cast<double>(std::uint64_t{0x7FF8DEADBEEF0001})};
  for (double x : values) {
    const std::string b = EncodeReal(x);
    ASSERT_EQ(b.size(), 8u);
    // Compared as bit patterns because NaN equals nothing, itself included, and 0.0 == -0.0 would
    // hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(DecodeReal(b)), std::bit_cast<std::uint64_t>(x)) << x;
  }
  std::mt19937 rng(8);
  for (int i = 0; i < 2000; ++i) {
    const std::string b = RandomBytes(rng, 8);
    EXPECT_EQ(EncodeReal(DecodeReal(b)), b);
  }
  EXPECT_EQ(EncodeReal(1.0), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
}

// Canonical packed bytes, as the editor writes them: digits 0 to 9, sign
// nibble 8 for a value below zero and 0 otherwise, the spare nibble 0.
std::string CanonicalDecimal(std::mt19937& rng, int sig, int dec) {
  // Nibble 0 is the sign and the digits fill nibbles 1 to sig + dec. With 2 and 2 digits, 3 bytes
  // hold six nibbles: sign, four digits, and the last one spare.
  const std::size_t size = PackedDecimalSize(sig, dec);
  std::vector<int> nibbles(2 * size, 0);
  bool nonZero = false;
  for (int i = 1; i <= sig + dec; ++i) {
    nibbles[static_cast<std::size_t>(i)] = static_cast<int>(rng() % 10);
    nonZero = nonZero || nibbles[static_cast<std::size_t>(i)] != 0;
  }
  // Zero keeps sign nibble 0, since it is not below zero and the test wants identical bytes back.
  if (nonZero && rng() % 2) nibbles[0] = 8;
  std::string b(size, '\0');
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<char>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  return b;
}

// Every DECIMAL size from 1 to 16 bytes, with every split of its digits
// between the whole part and the fraction, both parities of the digit count.
TEST(FieldCodec, DecimalsOfEverySizeRoundTripTheirDigits) {
  std::mt19937 rng(16);
  for (std::size_t size = 1; size <= 16; ++size) {
    // 3 bytes, for example, hold 5 digits beside the sign, or 4 and a spare nibble. 1 byte gives 1
    // or 0, and 0 digits is skipped.
    for (int digits : {static_cast<int>(2 * size) - 1, static_cast<int>(2 * size) - 2}) {
      if (digits < 1) continue;
      for (int dec = 0; dec <= digits; ++dec) {
        const int sig = digits - dec;
        SCOPED_TRACE(std::to_string(sig) + "," + std::to_string(dec));
        ASSERT_EQ(PackedDecimalSize(sig, dec), size);
        for (int i = 0; i < 40; ++i) {
          const std::string b = CanonicalDecimal(rng, sig, dec);
          const std::string text = DecodeDecimalText(b, sig, dec);
          EXPECT_EQ(EncodeDecimal(text, sig, dec), b) << text;
        }
        // The limits, both signs, and zero.
        const std::string limit = PackedDecimalLimitText(sig, dec);
        for (const std::string& x : {limit, "-" + limit, std::string("0")}) {
          const std::optional<std::string> b = EncodeDecimal(x, sig, dec);
          ASSERT_TRUE(b) << x;
          const std::optional<std::string> again = EncodeDecimal(DecodeDecimalText(*b, sig, dec), sig, dec);
          EXPECT_EQ(again, b) << x;
        }
        // A one followed by sig zeros has one whole digit too many: 1000 for sig 3. 16 bytes hold
        // 31 digits at most, and that single case is left out.
        if (sig < 31) {
          EXPECT_FALSE(EncodeDecimal("1" + std::string(static_cast<std::size_t>(sig), '0'), sig, dec));
        }
      }
    }
  }
  EXPECT_EQ(EncodeDecimal("-0.01", 9, 2), std::string("\x80\x00\x00\x00\x00\x01", 6));
  EXPECT_EQ(DecodeDecimalText(std::string("\x00\x01\x23\x45", 4), 5, 2), "123.45");
  EXPECT_FALSE(EncodeDecimal("twelve", 5, 2));
}

// The number a picture formats comes from the same codecs, for every type.
TEST(FieldCodec, FieldNumbersOfEveryTypeAreTheCodecsValues) {
  const std::string longBytes = *EncodeInteger(kTypeLong, -123456);
  EXPECT_EQ(FieldNumber(kTypeLong, FieldRaw(longBytes, 0, 4), 0, 0, 4), -123456);
  EXPECT_EQ(FieldNumber(kTypeShort, FieldRaw(*EncodeInteger(kTypeShort, -2), 0, 2), 0, 0, 2), -2);
  EXPECT_EQ(FieldNumber(kTypeByte, FieldRaw(*EncodeInteger(kTypeByte, 200), 0, 1), 0, 0, 1), 200);
  EXPECT_EQ(FieldNumber(kTypeReal, FieldRaw(EncodeReal(2.5), 0, 8), 0, 0, 8), 2.5);
  const std::string dec = *EncodeDecimal("-12.34", 5, 2);
  // -12.34 has no exact binary form, so it is compared with a tolerance, unlike the whole numbers
  // and 2.5, which a double holds exactly.
  EXPECT_DOUBLE_EQ(*FieldNumber(kTypeDecimal, FieldRaw(dec, 0, dec.size()), 5, 2, dec.size()), -12.34);
  EXPECT_EQ(FieldNumber(kTypeString, FieldRaw("  42", 0, 4), 0, 0, 4), 42);
  EXPECT_FALSE(FieldNumber(kTypeGroup, FieldRaw("", 0, 0), 0, 0, 0));
}

}  // namespace
}  // namespace vsk
