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

// No two boxes share a pixel.
bool Overlap(const std::vector<Box>& boxes) {
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const Box& a = boxes[i];
      const Box& b = boxes[j];
      if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height) return true;
    }
  return false;
}

TEST(ArrangeTest, TileFillsTheWorkspaceWithoutOverlap) {
  const std::vector<Box> three = TileBoxes({{100, 100}, {100, 100}, {100, 100}}, kWorkspace);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], (Box{0, 0, 500, 350}));
  EXPECT_EQ(three[1], (Box{500, 0, 500, 350}));
  EXPECT_EQ(three[2], (Box{0, 350, 1000, 350}));  // the last row shares its width

  struct Case {
    const char* what;
    std::vector<Extent> useful;
    std::vector<Box> expected;
  };
  const Case cases[] = {
      // Three scanners taller than half the workspace: side by side, full height.
      {"three tall windows", std::vector<Extent>(3, {300, 400}),
       {{0, 0, 333, 700}, {333, 0, 333, 700}, {666, 0, 333, 700}}},
      // Three wide ones: one above another, full width.
      {"three wide windows", std::vector<Extent>(3, {600, 200}),
       {{0, 0, 1000, 233}, {0, 233, 1000, 233}, {0, 466, 1000, 233}}},
      // Too large for any shape: cells smaller than use, still side by side,
      // as tall as the windows need when a shape gives that.
      {"four too large", std::vector<Extent>(4, {600, 450}),
       {{0, 0, 250, 700}, {250, 0, 250, 700}, {500, 0, 250, 700}, {750, 0, 250, 700}}},
      // Taller than the workspace: as tall as it is.
      {"four taller than the workspace", std::vector<Extent>(4, {1200, 800}),
       {{0, 0, 250, 700}, {250, 0, 250, 700}, {500, 0, 250, 700}, {750, 0, 250, 700}}},
      // Small windows keep the square shape.
      {"four small", std::vector<Extent>(4, {100, 100}),
       {{0, 0, 500, 350}, {500, 0, 500, 350}, {0, 350, 500, 350}, {500, 350, 500, 350}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Box> boxes = TileBoxes(c.useful, kWorkspace);
    EXPECT_EQ(boxes, c.expected);
    EXPECT_FALSE(Overlap(boxes));
    for (const Box& b : boxes) EXPECT_EQ(FitInside(b, kWorkspace), b);
  }
}

}  // namespace
}  // namespace vsk
