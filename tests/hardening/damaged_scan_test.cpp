// The loader and the grid over every damaged file: the loader either loads
// (and the grid shows what is readable, a record the file does not hold as
// its number and "?") or fails with a status and nothing left open; the grid
// pages to the bottom and back to the top, in record order and in key order,
// without crashing or hanging.
#include <gtest/gtest.h>

#include "damaged_files.h"
#include "scan_dictionary.h"
#include "scanner/grid.h"
#include "scanner/loader.h"
#include "scanner/session.h"
#include "tests/support/samples.h"

namespace vsk::hardening {
namespace {

constexpr int kPage = 4;
constexpr int kMostMoves = 60;  // pages of any of these files, with room to spare

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

void CheckPage(const Grid& g) {
  ASSERT_LE(g.rowCount(), kPage);
  if (g.empty()) return;
  EXPECT_GE(g.selected(), 1);
  EXPECT_LE(g.selected(), g.rowCount());
  for (int i = 1; i <= g.rowCount(); ++i) {
    const GridRow& row = g.row(i);
    EXPECT_FALSE(Trim(row.label).empty());
    if (row.unreadable) {
      EXPECT_EQ(row.label.back(), '?') << row.label;
    }
    for (int col = 1; col <= kGridFields + 1; ++col) EXPECT_LE(g.CellText(i, col).size(), 4 * kCellSize);
  }
}

// Page Down until the bottom, Ctrl+End, Page Up until the top, Ctrl+Home, and
// a few single rows each way. ends: paging reaches the bottom and the top.
void PageThrough(Grid& g, bool ends, const char* order) {
  SCOPED_TRACE(order);
  CheckPage(g);
  int moves = 0;
  while (g.ScrollThumb() != 100 && moves++ < kMostMoves && !g.empty()) {
    g.PageDown();
    CheckPage(g);
  }
  if (ends && !g.empty()) {
    EXPECT_EQ(g.ScrollThumb(), 100) << "Page Down does not reach the bottom";
  }
  g.ScrollBottom();
  CheckPage(g);
  moves = 0;
  while (g.ScrollThumb() != 0 && moves++ < kMostMoves && !g.empty()) {
    g.PageUp();
    CheckPage(g);
  }
  if (ends && !g.empty()) {
    EXPECT_EQ(g.ScrollThumb(), 0) << "Page Up does not reach the top";
  }
  g.ScrollTop();
  CheckPage(g);
  for (int i = 0; i < kPage + 2; ++i) g.ScrollDown();
  CheckPage(g);
  for (int i = 0; i < kPage + 2; ++i) g.ScrollUp();
  CheckPage(g);
}

class DamagedScanTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedScanTest, LoadsWhatIsReadableOrFailsWithAStatus) {
  const DamagedCase& c = GetParam();
  if (c.readsSamples) VSK_REQUIRE_SAMPLES();
  fixture::TempDir dir;
  const SoundFiles sound = WriteSoundFiles(dir);
  const std::string path = c.make(dir, sound);
  ScanDictionary dict;
  ScanSession session(dict.dictionary(), dict.profile());

  const LoadResult r = session.Start(path, false);
  ASSERT_EQ(r.status, c.loadStatus) << LoadFailureLine(session.shortName(), r);
  if (r.status != kScanOk) {
    EXPECT_FALSE(session.loaded());
    EXPECT_FALSE(session.file().data().IsOpen());
    EXPECT_FALSE(session.file().memo().IsOpen());
    EXPECT_FALSE(ScanStatusText(r.status).empty());
    return;
  }
  session.Open(kPage);
  Grid& g = session.grid();
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(Trim(g.row(1).label), c.firstLabel);
  PageThrough(g, true, "record order");

  if (g.SelectOrder(1) == 1) PageThrough(g, c.keyOrderEnds, "key order");
  EXPECT_EQ(g.SelectOrder(0), 0);
  EXPECT_EQ(Trim(g.row(1).label), c.firstLabel);
  EXPECT_TRUE(session.Close());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedScanTest, ::testing::ValuesIn(DamagedCases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vsk::hardening
