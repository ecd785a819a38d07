/*
 * Checks that dates and times turn into serial numbers and back without loss. Known dates pin the
 * day count in both directions, a long sweep then proves that the two date functions undo each
 * other, and the time test does the same for hundredths of a second. Serials outside the valid
 * range must be refused.
 */
#include "runtime/datetime.h"

#include <gtest/gtest.h>

namespace vsk {
namespace {

TEST(Dates, DaysSince28December1800) {
  struct Case { int month, day, year; long serial; };
  const Case cases[] = {
      {1, 1, 1801, 4},      {11, 19, 2003, 74105}, {12, 29, 1800, 1},
      {1, 1, 1900, 36163},  {2, 28, 1900, 36221},  {3, 1, 1900, 36222},  // 1900 is no leap year
      {2, 29, 2000, 72746}, {12, 31, 2099, 109211},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateSerial(c.month, c.day, c.year), c.serial) << c.month << "/" << c.day << "/" << c.year;
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(DateParts(c.serial, y, m, d));
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

TEST(Dates, OutOfRangePartsRollOver) {
  EXPECT_EQ(DateSerial(13, 1, 2002), DateSerial(1, 1, 2003));
  EXPECT_EQ(DateSerial(0, 1, 2003), DateSerial(12, 1, 2002));
  EXPECT_EQ(DateSerial(-11, 1, 2003), DateSerial(1, 1, 2002));
  EXPECT_EQ(DateSerial(3, 0, 2000), DateSerial(2, 29, 2000));
  EXPECT_EQ(DateSerial(1, 32, 2003), DateSerial(2, 1, 2003));
  EXPECT_EQ(DateSerial(1, 366, 2003), DateSerial(1, 1, 2004));
}

TEST(Dates, RoundTripOverTheWholeRange) {
  // 109211 is 12/31/2099, so the extra 400 days run into February 2101 and cross 2100, which is no
  // leap year.
  for (long serial = 1; serial <= 109211 + 400; ++serial) {
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(DateParts(serial, y, m, d)) << serial;
    ASSERT_EQ(DateSerial(m, d, y), serial);
    ASSERT_GE(m, 1);
    ASSERT_LE(m, 12);
    ASSERT_GE(d, 1);
    ASSERT_LE(d, 31);
  }
  int y = 0, m = 0, d = 0;
  EXPECT_FALSE(DateParts(0, y, m, d));
  EXPECT_FALSE(DateParts(-5, y, m, d));
  // So many days give a year far beyond what an int holds, so the call must refuse instead of
  // wrapping.
  EXPECT_FALSE(DateParts(9'000'000'000'000'000'000L, y, m, d));
}

TEST(Times, HundredthsSinceMidnightPlusOne) {
  EXPECT_EQ(TimeSerial(0, 0, 0, 0), 1);
  EXPECT_EQ(TimeSerial(23, 59, 59, 99), 8'640'000);
  // (13 * 60 + 5) minutes * 6000 hundredths + 1 = 4710001.
  EXPECT_EQ(TimeSerial(13, 5, 0, 0), 4'710'001);
  int h, m, s, hs;
  // 1234 hundredths are 12.34 seconds after 13:05.
  ASSERT_TRUE(TimeParts(4'710'001 + 1234, h, m, s, hs));
  EXPECT_EQ(h, 13);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(s, 12);
  EXPECT_EQ(hs, 34);
  EXPECT_FALSE(TimeParts(0, h, m, s, hs));
  EXPECT_FALSE(TimeParts(8'640'001, h, m, s, hs));
}

}  // namespace
}  // namespace vsk
