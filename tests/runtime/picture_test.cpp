#include "runtime/picture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>

namespace vsk {
namespace {

double T(int h, int m, int s = 0, int hs = 0) { return ((h * 60L + m) * 60 + s) * 100 + hs + 1; }

struct Case {
  const char* picture;
  double value;
  const char* want;
};

void Check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(FormatPicture(c->value, c->picture), c->want)
        << "picture \"" << c->picture << "\" value " << c->value;
  }
}

TEST(Picture, NumbersGroupingWidthAndDecimals) {
  const Case cases[] = {
      {"@N9", 1234567, "1,234,567"},
      {"@N9", 0, "        0"},
      {"@N9", 12, "       12"},
      {"@n6", 42, "    42"},            // case does not matter
      {"@N9   ", 42, "       42"},      // a stored picture is blank-padded
      {"@N11.2", 1234.5, "   1,234.50"},
      {"@N11.2", 0.5, "       0.50"},
      {"@N", 1234, "1,234"},            // no width: no padding
      {"@N4", 999, " 999"},
      {"@N5", 1000, "1,000"},
      {"@N3", 7, "  7"},
      {"n13", 1234567, "    1,234,567"},
      {"n10", 0, "         0"},
      {"n10", 123456789, "123,456,789"},  // 11 positions: shown in full
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Picture, NumbersRoundHalfAwayFromZero) {
  const Case cases[] = {
      {"@N6.2", 2.675, "  2.68"},   // the double is 2.67499...; its decimal form rounds up
      {"@N6.2", 0.125, "  0.13"},
      {"@N6.2", -0.125, " -0.13"},
      {"@N4", 2.5, "   3"},
      {"@N4", -2.5, "  -3"},
      {"@N4", 2.4999, "   2"},
      {"@N4", 9.5, "  10"},
      {"@N7.1", 999.95, "1,000.0"},
      {"@N6.1", 99.96, " 100.0"},
      {"@N8.3", 1, "   1.000"},
      {"@N6.2", -0.001, "  0.00"},  // rounds to zero: no minus on a zero
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Picture, NumbersNeverHideTheSignOrDigits) {
  const Case cases[] = {
      {"@N9", -5, "       -5"},                       // no '-' in the picture, still shown
      {"@N-9", -5, "       -5"},
      {"@N-11.2", -1234.5, "  -1,234.50"},
      {"@N11.2", -1234.5, "  -1,234.50"},
      {"@N9", 1234567890, "1,234,567,890"},           // wider than 9: in full
      {"@N9", -123456789, "-123,456,789"},
      {"@N11.2", 222222222.22, "222,222,222.22"},
      {"@N11.2", -333333333.33, "-333,333,333.33"},
      {"@N4", 2147483647, "2,147,483,647"},
      {"@N_4", 123456, "123456"},
      {"n02", 123, "123"},
      {"n02", -5, "-5"},
      {"@N9", std::numeric_limits<double>::quiet_NaN(), "      nan"},
      {"@N9", -std::numeric_limits<double>::infinity(), "     -inf"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Picture, NumberFills) {
  const Case cases[] = {
      {"n_6", 12, "    12"},       // the record label: leading blanks,
      {"n_6", 1234, "  1234"},     // no grouping
      {"n_6", 1234567, "1234567"},
      {"@N_9.2", 1234.5, "  1234.50"},
      {"n02", 5, "05"},            // key file extension digits
      {"n02", 12, "12"},
      {"N02", 0, "00"},
      {"@N06", 1234, "001234"},    // zero fill: no grouping
      {"@N06.2", -3.5, "-03.50"},  // the sign leads the zeros
      {"n03", -5, "-05"},
      {"@N-06", -12, "-00012"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Picture, Dates) {
  const Case cases[] = {
      {"@D1", 74105, "11/19/03"},
      {"d1", 74105, "11/19/03"},
      {"@d1", 4, "01/01/01"},
      {"@D1", 36163, "01/01/00"},  // 1 January 1900
      {"@D1", 72746, "02/29/00"},
      {"@D1", 109211, "12/31/99"},
      {"@D1", 74105.7, "11/19/03"},  // a REAL date: its whole days
      {"@D2", 74105, "11/19/2003"},
      {"@D1", 0, ""},                // no date
      {"@D1", -3, "-3"},             // not a date: the number itself
      {"@D9", 74105, "74105"},       // a style not known here: the number
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Picture, Times) {
  const Case cases[] = {
      {"t3", T(13, 5), "1:05PM"},
      {"@T3", T(13, 5), "1:05PM"},
      {"t3", T(0, 0), "12:00AM"},           // midnight
      {"t3", T(0, 0, 59, 99), "12:00AM"},   // seconds do not round up
      {"t3", T(0, 59), "12:59AM"},
      {"t3", T(9, 30), "9:30AM"},
      {"t3", T(11, 59, 59, 99), "11:59AM"},
      {"t3", T(12, 0), "12:00PM"},          // noon
      {"T3", T(23, 59, 59, 99), "11:59PM"}, // 8640000, the last time of a day
      {"t3", 0, ""},                        // no time
      {"t3", 8640001, "8640001"},           // past the day: the number
      {"t3", -5, "-5"},
      {"@T1", T(1, 0), "360001"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(Picture, TextPictures) {
  EXPECT_EQ(FormatTextPicture("ABCDEFG", "@S5"), "ABCDE");
  EXPECT_EQ(FormatTextPicture("AB", "@S10"), "AB        ");
  EXPECT_EQ(FormatTextPicture("AB", "@s3"), "AB ");
  EXPECT_EQ(FormatTextPicture("ADV3.DAT", "s14"), "ADV3.DAT      ");
  EXPECT_EQ(FormatTextPicture("ABC", "@S"), "");            // a bare @S shows nothing
  EXPECT_EQ(FormatTextPicture("ABC", "@S20      "), "ABC" + std::string(17, ' '));
  EXPECT_EQ(FormatTextPicture(std::string("A\0B", 3), "@S3"), std::string("A\0B", 3));  // raw bytes kept
  EXPECT_EQ(FormatTextPicture("  42abc", "@N9"), "       42");  // a text under a number picture
  EXPECT_EQ(FormatTextPicture("ABC", "@N9"), "        0");
  EXPECT_EQ(FormatTextPicture("as is", ""), "as is");
  EXPECT_EQ(FormatPicture(12.5, "@S6"), "12.5  ");
  EXPECT_EQ(FormatPicture(12.5, "@S2"), "12");
}

TEST(Picture, UnknownPicturesShowThePlainNumber) {
  EXPECT_EQ(FormatPicture(1.5, ""), "1.5");
  EXPECT_EQ(FormatPicture(-22222, "@X9"), "-22222");
  EXPECT_EQ(FormatPicture(3, "@"), "3");
}

}  // namespace
}  // namespace vsk
