#include "runtime/stops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vsk {
namespace {

std::vector<std::string> TextStops(const std::string& low, const std::string& high, int width) {
  SetTextStops(low, high, width);
  std::vector<std::string> stops;
  for (int i = 0; i < 100; ++i) stops.push_back(NextTextStop());
  return stops;
}

TEST(NumberStops, EvenlySpacedFromLowToHigh) {
  SetNumberStops(10, 208);
  EXPECT_EQ(NextNumberStop(), 10);
  EXPECT_EQ(NextNumberStop(), 12);
  for (int n = 3; n < 100; ++n) EXPECT_DOUBLE_EQ(NextNumberStop(), 10 + (n - 1) * 2.0);
  EXPECT_EQ(NextNumberStop(), 208);
  EXPECT_EQ(NextNumberStop(), 208);  // asked once too often: stays at the end

  SetNumberStops(-1, 0.25);  // a new set-up starts again from stop 1
  EXPECT_EQ(NextNumberStop(), -1);
  for (int n = 2; n < 100; ++n) NextNumberStop();
  EXPECT_EQ(NextNumberStop(), 0.25);  // exactly high, whatever the rounding of the steps
}

TEST(TextStops, AdamsToBaker) {
  const std::vector<std::string> stops = TextStops("ADAMS", "BAKER", 8);
  EXPECT_EQ(stops.front(), "ADAM");  // no common prefix
  EXPECT_EQ(stops.back(), "BAKE");
  bool innerBlank = false;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    EXPECT_LT(stops[i - 1], stops[i]) << "stop " << i << " and " << i + 1;
    EXPECT_EQ(stops[i].size(), 4u);
    const std::size_t blank = stops[i].find(' ');
    innerBlank = innerBlank || (blank != std::string::npos && stops[i].find_first_not_of(' ', blank) != std::string::npos);
  }
  // Some stop values have a 0 digit inside the tail ("B WO"): it stays a blank
  // in its place, so that stop still sorts between its neighbours.
  EXPECT_TRUE(innerBlank);
}

TEST(TextStops, SmithToSmythe) {
  const std::vector<std::string> stops = TextStops("SMITH", "SMYTHE", 8);
  for (const std::string& s : stops) EXPECT_EQ(s.substr(0, 2), "SM") << s;
  EXPECT_EQ(stops.front(), "SMITH ");
  EXPECT_EQ(stops.back(), "SMYTHE");
  for (std::size_t i = 1; i < stops.size(); ++i) EXPECT_LE(stops[i - 1], stops[i]) << i;
}

TEST(TextStops, ShortHighNameReachesTheEndOfTheAlphabet) {
  // "B" shorter than the width is filled with Z: the stops run up to BZZZ.
  const std::vector<std::string> stops = TextStops("A", "B", 6);
  EXPECT_EQ(stops.front(), "A   ");
  EXPECT_EQ(stops.back(), "BZZZ");
  // Lower-case names give upper-case tails.
  EXPECT_EQ(TextStops("adams", "baker", 8).back(), "BAKE");
}

TEST(TextStops, EqualFullWidthNamesGiveOneStop) {
  const std::vector<std::string> stops = TextStops("ABCDEFGH", "ABCDEFGH", 8);
  for (const std::string& s : stops) EXPECT_EQ(s, "ABCDEFGH    ");
}

}  // namespace
}  // namespace vsk
