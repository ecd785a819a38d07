// Where windows go in the workspace: fitting inside, new windows off the
// corners of others, Cascade and Tile sizes.
#include <gtest/gtest.h>

#include "runtime/arrange.h"

namespace vsk {
namespace {

constexpr Extent kWorkspace{1000, 700};

TEST(ArrangeTest, FitInsideMovesAndShrinksIntoTheWorkspace) {
  struct Case {
    const char* what;
    Box in;
    Extent minimum;
    Box out;
  } cases[] = {
      {"inside already", {10, 20, 300, 200}, {}, {10, 20, 300, 200}},
      {"off the right and bottom", {900, 650, 300, 200}, {}, {700, 500, 300, 200}},
      {"off the left and top", {-400, -50, 300, 200}, {}, {0, 0, 300, 200}},
      {"larger than the workspace", {50, 50, 1500, 900}, {}, {0, 0, 1000, 700}},
      {"its minimum wins; the top-left stays inside", {600, 600, 1500, 900}, {1200, 800}, {0, 0, 1200, 800}},
      {"far away (a damaged stored placement)", {900000, 900000, 300, 200}, {}, {700, 500, 300, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitInside(c.in, kWorkspace, c.minimum), c.out) << c.what;
  // No workspace yet: left alone.
  EXPECT_EQ(FitInside({5, 5, 10, 10}, {0, 0}), (Box{5, 5, 10, 10}));
}

TEST(ArrangeTest, ANewWindowStepsOffTheCornersOfTheWindowsThere) {
  const Box first{0, 0, 600, 400};
  EXPECT_EQ(PlaceNewWindow(first, {}, kWorkspace, 24), first);
  // A second and third at the first one's place step down and right.
  const Box second = PlaceNewWindow(first, {first}, kWorkspace, 24);
  EXPECT_EQ(second, (Box{24, 24, 600, 400}));
  const Box third = PlaceNewWindow(first, {first, second}, kWorkspace, 24);
  EXPECT_EQ(third, (Box{48, 48, 600, 400}));
  // A corner a few pixels off counts as taken.
  EXPECT_EQ(PlaceNewWindow({3, 2, 600, 400}, {first}, kWorkspace, 24), (Box{27, 26, 600, 400}));
  // A stored placement outside is moved in first, then off the others.
  EXPECT_EQ(PlaceNewWindow({5000, 5000, 600, 400}, {{400, 300, 600, 400}}, kWorkspace, 24),
            (Box{424, 324, 576, 376}));
  // In a workspace hardly larger than the window, the next one steps off
  // anyway and is made smaller to stay inside, never below its minimum.
  const Extent small{650, 480};
  const Box big{0, 0, 640, 470};
  const Box next = PlaceNewWindow(big, {big}, small, 24, {300, 240});
  EXPECT_EQ(next, (Box{24, 24, 626, 456}));
  const Box after = PlaceNewWindow(big, {big, next}, small, 24, {300, 240});
  EXPECT_EQ(after, (Box{48, 48, 602, 432}));
  // When the steps run out of room they start again at the top-left, and
  // with every place taken the window still lands inside.
  std::vector<Box> many;
  for (int i = 0; i < 30; ++i) many.push_back({(i % 13) * 24, (i % 13) * 24, 600, 400});
  const Box last = PlaceNewWindow(first, many, kWorkspace, 24);
  EXPECT_EQ(FitInside(last, kWorkspace), last);
}

TEST(ArrangeTest, CascadeKeepsEveryWindowAtItsUsefulSizeInsideTheWorkspace) {
  // Three windows: each as large as the steps leave, the titles 30 apart.
  const std::vector<Box> three = CascadeBoxes({{400, 300}, {400, 300}, {400, 300}}, kWorkspace, 30);
  ASSERT_EQ(three.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three[i], (Box{30 * i, 30 * i, 940, 640})) << i;
  // Twenty windows: never below their useful size; the steps start again
  // at the top-left instead of leaving the workspace.
  const std::vector<Box> twenty = CascadeBoxes(std::vector<Extent>(20, {500, 400}), kWorkspace, 30);
  ASSERT_EQ(twenty.size(), 20u);
  for (const Box& b : twenty) {
    EXPECT_EQ(b.width, 500);
    EXPECT_EQ(b.height, 400);
    EXPECT_EQ(FitInside(b, kWorkspace), b);
  }
  EXPECT_EQ(twenty[0], (Box{0, 0, 500, 400}));
  // (700 - 400) / 30 = 10 steps fit below the first, then again from the top.
  EXPECT_EQ(twenty[10], (Box{300, 300, 500, 400}));
  EXPECT_EQ(twenty[11], (Box{0, 0, 500, 400}));
  EXPECT_TRUE(CascadeBoxes({}, kWorkspace, 30).empty());
}

TEST(ArrangeTest, TileFillsTheWorkspaceButNeverBelowUse) {
  const std::vector<Box> three = TileBoxes({{100, 100}, {100, 100}, {100, 100}}, kWorkspace);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], (Box{0, 0, 500, 350}));
  EXPECT_EQ(three[1], (Box{500, 0, 500, 350}));
  EXPECT_EQ(three[2], (Box{0, 350, 1000, 350}));  // the last row shares its width
  // Windows too large for their cells keep their useful size, inside the workspace.
  const std::vector<Box> big = TileBoxes(std::vector<Extent>(4, {600, 450}), kWorkspace);
  for (const Box& b : big) {
    EXPECT_EQ(b.width, 600);
    EXPECT_EQ(b.height, 450);
    EXPECT_EQ(FitInside(b, kWorkspace), b);
  }
}

}  // namespace
}  // namespace vsk
