#include <string>
#include <vector>

#include "scanner_fixture.h"
#include "runtime/fixedtext.h"

namespace vsk::scantest {
namespace {

using fixture::DataFileSpec;
using Labels_t = std::vector<std::string>;

Labels_t Numbers(int from, int to) {
  Labels_t out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

class GridTest : public ScanTest {};

TEST_F(GridTest, AFileShorterThanThePageShowsEveryRecordWithTheThumbAtTheTop) {
  Grid& g = Open(Write("SMALL.DAT", NumberedFile(3)), 5);
  EXPECT_EQ(Labels(), Numbers(1, 3));
  EXPECT_EQ(Column(3), (Labels_t{"NAME1", "NAME2", "NAME3"}));
  EXPECT_EQ(g.ScrollThumb(), 0);
  EXPECT_EQ(g.selected(), 1);

  g.PageDown();
  EXPECT_EQ(Labels(), Numbers(1, 3));
  EXPECT_EQ(g.selected(), 3);
  EXPECT_EQ(g.ScrollThumb(), 100);
  g.ScrollBottom();
  EXPECT_EQ(Labels(), Numbers(1, 3));
  EXPECT_EQ(g.ScrollThumb(), 0);  // fewer rows than a page
  g.PageUp();
  EXPECT_EQ(g.selected(), 1);
  EXPECT_EQ(g.ScrollThumb(), 0);
}

// A row whose read another program's lock refused (as a network file system
// refuses it) says so under the grid, and reads again once the lock is gone.
TEST_F(GridTest, ARowLockedByAnotherProgramSaysSo) {
  Open(Write("LOCKED.DAT", NumberedFile(3)), 5);
  scan.data().RefuseNextReads(1);
  grid->RefreshGrid();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_TRUE(grid->row(1).locked);
  grid->Select(1);
  EXPECT_EQ(grid->RecordStatus(), "Record 1 of 3 (locked by another program)");
  EXPECT_FALSE(grid->row(2).locked);
  grid->RefreshGrid();
  EXPECT_FALSE(grid->row(1).locked);
  EXPECT_EQ(grid->RecordStatus(), "Record 1 of 3");
}

TEST_F(GridTest, PagingDownToTheEndAndBack) {
  Grid& g = Open(Write("TWELVE.DAT", NumberedFile(12)), 5);
  EXPECT_EQ(Labels(), Numbers(1, 5));
  EXPECT_EQ(g.ScrollThumb(), 50);

  g.PageDown();  // a whole page: the selection keeps its place in the page
  EXPECT_EQ(Labels(), Numbers(6, 10));
  EXPECT_EQ(g.selected(), 1);
  EXPECT_EQ(g.ScrollThumb(), 50);

  g.PageDown();  // two records left: the page ends with the last one
  EXPECT_EQ(Labels(), Numbers(8, 12));
  EXPECT_EQ(g.selected(), 4);  // record 11, a page after record 6
  EXPECT_EQ(g.ScrollThumb(), 100);

  g.PageDown();  // on the last page: nothing added, the last row selected
  EXPECT_EQ(Labels(), Numbers(8, 12));
  EXPECT_EQ(g.selected(), 5);
  EXPECT_EQ(g.ScrollThumb(), 100);

  g.ScrollDown();  // on the last row of the last page
  EXPECT_EQ(Labels(), Numbers(8, 12));
  EXPECT_EQ(g.selected(), 5);
  EXPECT_EQ(g.ScrollThumb(), 100);

  g.PageUp();
  EXPECT_EQ(Labels(), Numbers(3, 7));
  EXPECT_EQ(g.selected(), 5);
  EXPECT_EQ(g.ScrollThumb(), 50);
  g.PageUp();  // two records before the page: the top
  EXPECT_EQ(Labels(), Numbers(1, 5));
  EXPECT_EQ(g.selected(), 2);  // record 2, a page before record 7
  EXPECT_EQ(g.ScrollThumb(), 0);
}

TEST_F(GridTest, ScrollingOneRowFetchesAtTheEdgesOnly) {
  Grid& g = Open(Write("SEVEN.DAT", NumberedFile(7)), 3);
  g.ScrollDown();
  g.ScrollDown();
  EXPECT_EQ(Labels(), Numbers(1, 3));
  EXPECT_EQ(g.selected(), 3);
  g.ScrollDown();
  EXPECT_EQ(Labels(), Numbers(2, 4));
  EXPECT_EQ(g.selected(), 3);
  EXPECT_EQ(g.ScrollThumb(), 50);
  g.ScrollUp();
  g.ScrollUp();
  EXPECT_EQ(g.selected(), 1);
  g.ScrollUp();
  EXPECT_EQ(Labels(), Numbers(1, 3));
  EXPECT_EQ(g.ScrollThumb(), 50);
  g.ScrollUp();  // at the top
  EXPECT_EQ(Labels(), Numbers(1, 3));
  EXPECT_EQ(g.selected(), 1);
  EXPECT_EQ(g.ScrollThumb(), 0);
}

TEST_F(GridTest, TopAndBottom) {
  Grid& g = Open(Write("TEN.DAT", NumberedFile(10)), 4);
  g.ScrollDown();
  g.ScrollBottom();
  EXPECT_EQ(Labels(), Numbers(7, 10));
  EXPECT_EQ(g.selected(), 4);
  EXPECT_EQ(g.ScrollThumb(), 100);
  g.ScrollTop();
  EXPECT_EQ(Labels(), Numbers(1, 4));
  EXPECT_EQ(g.selected(), 1);
  EXPECT_EQ(g.ScrollThumb(), 0);
}

TEST_F(GridTest, ARunOfScrollsAsksForOneNewSelection) {
  Grid& g = Open(Write("RUN.DAT", NumberedFile(10)), 4);
  g.ScrollDown();
  EXPECT_TRUE(g.TakeSelectionPost());
  g.ScrollDown();
  g.PageDown();
  EXPECT_FALSE(g.TakeSelectionPost());
  g.NewSelection();
  g.ScrollUp();
  EXPECT_TRUE(g.TakeSelectionPost());
}

TEST_F(GridTest, DeletedRecordsAreListedWithAStar) {
  DataFileSpec spec = NumberedFile(4);
  spec.rows[1].Deleted();
  Grid& g = Open(Write("DELETED.DAT", spec), 10);
  ASSERT_EQ(g.rowCount(), 4);
  EXPECT_EQ(Labels(), (Labels_t{"1", "2*", "3", "4"}));
  EXPECT_EQ(Column(3)[1], "NAME2");
}

// The header counts more records than the file holds: those rows are marked
// and empty, never filled with the record read before them.
TEST_F(GridTest, RecordsTheFileDoesNotHoldShowAsUnreadable) {
  DataFileSpec spec = NumberedFile(4);
  spec.numRecs = 6;
  Grid& g = Open(Write("SHORT.DAT", spec), 10);
  ASSERT_EQ(g.rowCount(), 6);
  EXPECT_EQ(Labels(), (Labels_t{"1", "2", "3", "4", "5?", "6?"}));
  for (int c = 2; c <= 3; ++c) {
    EXPECT_EQ(Trim(g.CellText(4, c)), c == 2 ? "4" : "NAME4");
    EXPECT_EQ(g.CellText(5, c), "");
    EXPECT_EQ(g.CellText(6, c), "");
  }
  EXPECT_TRUE(g.row(5).unreadable);
  EXPECT_FALSE(g.row(4).unreadable);
  g.Select(6);
  EXPECT_EQ(g.LoadSelectedRecord(), kRecordUnreadable);
}

TEST_F(GridTest, RefreshRereadsThePageFromItsFirstRecord) {
  const std::string path = Write("REFRESH.DAT", NumberedFile(9));
  Grid& g = Open(path, 3);
  g.PageDown();
  g.Select(2);
  ASSERT_EQ(Labels(), Numbers(4, 6));
  // Another program changes record 5's name.
  const fixture::Layout layout = fixture::LayOut(NumberedFile(9));
  fixture::PatchFile(path, layout.dataStart + 4 * layout.recordLength + 5 + layout.offsets[1], "CHANGED   ");
  g.RefreshGrid();
  EXPECT_EQ(Labels(), Numbers(4, 6));
  EXPECT_EQ(Column(3), (Labels_t{"NAME4", "CHANGED", "NAME6"}));
  EXPECT_EQ(g.selected(), 2);
  EXPECT_EQ(g.ScrollThumb(), 50);

  // From the first page too, and on the last page the page stays full.
  g.ScrollTop();
  g.RefreshGrid();
  EXPECT_EQ(Labels(), Numbers(1, 3));
  g.ScrollBottom();
  g.RefreshGrid();
  EXPECT_EQ(Labels(), Numbers(7, 9));
}

TEST_F(GridTest, AChangedPageSizeRebuildsThePage) {
  Grid& g = Open(Write("SIZE.DAT", NumberedFile(10)), 3);
  g.PageDown();
  g.SetPageSize(5);
  EXPECT_EQ(Labels(), Numbers(4, 8));
  g.SetPageSize(2);
  EXPECT_EQ(Labels(), Numbers(4, 5));
  g.ScrollBottom();
  g.SetPageSize(4);
  EXPECT_EQ(Labels(), Numbers(7, 10));  // filled from before at the end
}

// Key order: names that sort against the record numbers, one deleted record
// without a key entry, three leaves under a root.
class KeyOrderTest : public ScanTest {
 protected:
  void SetUp() override {
    spec = NumberedFile(9);
    for (int i = 0; i < 9; ++i) spec.rows[static_cast<std::size_t>(i)].values[1] = std::string(1, static_cast<char>('Z' - i));
    spec.rows[3].Deleted();  // record 4
    spec.keys = {{"TST:BY_NAME", {2}}, {"TST:BY_ID", {1}}};
    path = Write("KEYED.DAT", spec);
    layout = WriteKey(path, spec, 1, 3);  // no key file for key 2
    ASSERT_EQ(layout.levels, 2);
    ASSERT_EQ(layout.leaves().size(), 3u);
  }
  DataFileSpec spec;
  std::string path;
  fixture::KeyFileLayout layout;
};

TEST_F(KeyOrderTest, PagesAcrossTheLeavesBothWays) {
  Grid& g = Open(path, 3);
  EXPECT_EQ(g.SelectOrder(1), 1);
  EXPECT_EQ(Labels(), (Labels_t{"9", "8", "7"}));
  EXPECT_EQ(g.ScrollThumb(), 50);
  g.PageDown();
  EXPECT_EQ(Labels(), (Labels_t{"6", "5", "3"}));
  g.PageDown();
  EXPECT_EQ(Labels(), (Labels_t{"3", "2", "1"}));
  EXPECT_EQ(g.ScrollThumb(), 100);
  g.PageUp();
  EXPECT_EQ(Labels(), (Labels_t{"7", "6", "5"}));
  g.PageUp();
  EXPECT_EQ(Labels(), (Labels_t{"9", "8", "7"}));
  EXPECT_EQ(g.ScrollThumb(), 0);
  g.ScrollBottom();
  EXPECT_EQ(Labels(), (Labels_t{"3", "2", "1"}));
  g.ScrollTop();
  EXPECT_EQ(Labels(), (Labels_t{"9", "8", "7"}));
}

TEST_F(KeyOrderTest, ScrollsRowByRowThroughTheWholeKeyAndBack) {
  Grid& g = Open(path, 2);
  g.SelectOrder(1);
  Labels_t down{Trim(g.row(1).label)};
  for (int i = 0; i < 12; ++i) {
    g.ScrollDown();
    const std::string label = Trim(g.row(g.selected()).label);
    if (label != down.back()) down.push_back(label);
  }
  EXPECT_EQ(down, (Labels_t{"9", "8", "7", "6", "5", "3", "2", "1"}));
  EXPECT_EQ(g.ScrollThumb(), 100);
  Labels_t up{Trim(g.row(g.selected()).label)};
  for (int i = 0; i < 12; ++i) {
    g.ScrollUp();
    const std::string label = Trim(g.row(g.selected()).label);
    if (label != up.back()) up.push_back(label);
  }
  EXPECT_EQ(up, (Labels_t{"1", "2", "3", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(g.ScrollThumb(), 0);
}

TEST_F(KeyOrderTest, BackToRecordOrderShowsEveryRecordAgain) {
  Grid& g = Open(path, 10);
  g.SelectOrder(1);
  EXPECT_EQ(g.rowCount(), 8);
  EXPECT_EQ(g.SelectOrder(0), 0);
  EXPECT_EQ(Labels(), (Labels_t{"1", "2", "3", "4*", "5", "6", "7", "8", "9"}));
}

TEST_F(KeyOrderTest, AMissingKeyFileStaysInRecordOrder) {
  Grid& g = Open(path, 4);
  EXPECT_EQ(g.SelectOrder(2), 0);
  EXPECT_EQ(g.order(), 0);
  EXPECT_EQ(Labels(), (Labels_t{"1", "2", "3", "4*"}));
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(KeyOrderTest, AnEmptyKeyGivesAnEmptyGridThatIgnoresPaging) {
  fixture::KeyFileSpec key;
  key.keyLength = 10;
  fixture::WriteKeyFile(path.substr(0, path.rfind('.')) + ".K01", key);
  Grid& g = Open(path, 4);
  g.SelectOrder(1);
  EXPECT_TRUE(g.empty());
  EXPECT_EQ(g.selected(), 0);
  g.PageDown();
  g.ScrollDown();
  g.ScrollBottom();
  g.ScrollTop();
  EXPECT_TRUE(g.empty());
  EXPECT_EQ(g.LoadSelectedRecord(), kRecordOutOfRange);
}

TEST_F(KeyOrderTest, TheSelectedRowsRecordLoadsForTheChange) {
  Grid& g = Open(path, 3);
  g.SelectOrder(1);
  g.PageDown();
  g.Select(3);  // record 3
  ASSERT_EQ(g.LoadSelectedRecord(), kRecordLoaded);
  EXPECT_EQ(scan.clv.RECNUMB, 3);
  EXPECT_EQ(scan.clv.RECDATA.substr(4, 1), "X");
}

// An entry naming a record the file does not hold ends the walk there, and
// the grid names the damage for the status line.
TEST_F(KeyOrderTest, AnEntryNamingNoRecordEndsTheKeyOrderAsDamage) {
  fixture::KeyFileSpec key;
  key.keyLength = 10;
  key.entries = fixture::KeyEntriesFor(spec, 1);
  key.entries[2].record = 999;
  fixture::WriteKeyFile(path.substr(0, path.rfind('.')) + ".K01", key);
  Grid& g = Open(path, 6);
  EXPECT_EQ(g.SelectOrder(1), 1);
  EXPECT_EQ(Labels(), (Labels_t{"9", "8"}));
  const std::string damage = g.TakeKeyDamage();
  EXPECT_NE(damage.find("names record 999, which the data file does not hold"), std::string::npos) << damage;
}

}  // namespace
}  // namespace vsk::scantest
