#include "runtime/picture.h"

#include "runtime/datetime.h"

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


// --------------------------------------------------------------- reading texts

struct ReadCase {
  const char* picture;
  const char* text;
  const char* want;  // plain number text; nullptr: the picture cannot read the text
};

// Today for the two-digit year window: 15 June 2026.
const long kToday = DateSerial(6, 15, 2026);

void CheckReads(const ReadCase* begin, const ReadCase* end) {
  for (const ReadCase* c = begin; c != end; ++c) {
    const auto got = PictureTextToNumberText(c->text, c->picture, kToday);
    if (c->want == nullptr)
      EXPECT_FALSE(got.has_value()) << "picture \"" << c->picture << "\" text \"" << c->text << "\" gave " << *got;
    else
      EXPECT_EQ(got.value_or("<refused>"), c->want) << "picture \"" << c->picture << "\" text \"" << c->text << "\"";
  }
}

std::string Serial(int m, int d, int y) { return std::to_string(DateSerial(m, d, y)); }

TEST(PictureReading, DatesInEveryWrittenFormAndTheTwoDigitYearWindow) {
  const std::string d2003 = Serial(3, 29, 2003), d1950 = Serial(1, 1, 1950), d2046 = Serial(6, 15, 2046),
                    d1946 = Serial(6, 16, 1946), d2000 = Serial(2, 29, 2000);
  const ReadCase cases[] = {
      {"@D1", "03/29/03", d2003.c_str()},
      {"@D1", "3/29/2003", d2003.c_str()},
      {"@D1", "2003-03-29", d2003.c_str()},
      {"@D2", " 03/29/2003 ", d2003.c_str()},  // blanks around
      {"@D1", "01/01/50", d1950.c_str()},      // 76 years back: the last century
      {"@D1", "06/15/46", d2046.c_str()},      // exactly 20 years ahead
      {"@D1", "06/16/46", d1946.c_str()},      // one day further: 80 years back
      {"@D1", "02/29/00", d2000.c_str()},
      {"@D1", "74105", "74105"},               // a plain day number
      {"@D1", "", "0"},                        // no date
      {"@D1", "02/30/03", nullptr},            // no such day
      {"@D1", "13/01/03", nullptr},
      {"@D1", "3/29", nullptr},
      {"@D1", "3/29/203", nullptr},
      {"@D1", "March 29", nullptr},
      {"@D1", "2003-3-29-1", nullptr},
  };
  CheckReads(std::begin(cases), std::end(cases));
}

TEST(PictureReading, TimesOnBothClocks) {
  const std::string t1617 = std::to_string(TimeSerial(16, 17, 0, 0)), noon = std::to_string(TimeSerial(12, 0, 0, 0));
  const ReadCase cases[] = {
      {"@T3", "4:17PM", t1617.c_str()},
      {"@T3", "4:17 pm", t1617.c_str()},
      {"@T3", "16:17", t1617.c_str()},
      {"@T3", "16:17:00", t1617.c_str()},
      {"@T3", "12:00AM", "1"},                 // midnight
      {"@T3", "12:00PM", noon.c_str()},
      {"@T3", "360001", "360001"},             // a plain time number
      {"@T3", "", "0"},
      {"@T3", "13:00PM", nullptr},
      {"@T3", "24:00", nullptr},
      {"@T3", "4:60", nullptr},
      {"@T3", "4:7", nullptr},
      {"@T3", "teatime", nullptr},
  };
  CheckReads(std::begin(cases), std::end(cases));
}

TEST(PictureReading, NumbersGroupedOrPlain) {
  const ReadCase cases[] = {
      {"@N-11.2", "1,234.50", "1234.50"},
      {"@N-11.2", "-222,222,222.22", "-222222222.22"},
      {"@N9", "1234", "1234"},
      {"@N9", "  42 ", "42"},
      {"@N9", "1,23", nullptr},        // commas only where they group
      {"@N9", "12,3456", nullptr},
      {"@N9", "1234,567", nullptr},
      {"@S10", "as typed", "as typed"},  // other pictures: unchanged
  };
  CheckReads(std::begin(cases), std::end(cases));
}

TEST(PictureReading, OnlyPicturesTheRunTimeShowsAreShowable) {
  for (const char* good : {"", "   ", "@N9", "@n-11.2", "@S10", "s14", "@D1", "@D2", "d1", "@T3", "t3", "n02"})
    EXPECT_TRUE(PictureShowable(good)) << good;
  for (const char* bad : {"zzz", "@D9", "@T1", "@Q", "@", "@X9", "@D1x"}) EXPECT_FALSE(PictureShowable(bad)) << bad;
}

}  // namespace
}  // namespace vsk
