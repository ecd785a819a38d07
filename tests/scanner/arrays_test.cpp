// The grid over dimensioned fields and long records, and edits through the
// grid's field list that change only the edited field's bytes, whatever the
// dictionary's definition holds.
#include <functional>
#include <string>
#include <vector>

#include "editing/slots.h"
#include "runtime/fixedtext.h"
#include "scanner_fixture.h"
#include "tests/support/array_fixture.h"
#include "tests/support/samples.h"

namespace vsk::scantest {
namespace {

using fixture::DataFileSpec;
using Texts = std::vector<std::string>;

// The Change path without its form: the selected row's record reloaded, the
// grid's edit fields filled, changed by `change`, stored and written back.
// Returns the write's result, or -1 when the slots were refused.
int Edit(ScanFile& scan, Grid& g, const std::function<void(std::vector<Slot>&)>& change) {
  if (g.LoadSelectedRecord() != kRecordLoaded) return -2;
  const std::string data = scan.clv.RECDATA.substr(0, static_cast<std::size_t>(scan.head.cfh.RECLEN) - 5);
  std::vector<Slot> slots = FillSlots(g.BuildEditFieldList(), data, CodePage::CP437);
  change(slots);
  const SlotsResult r = ApplySlots(data, slots, CodePage::CP437);
  if (!r.ok) return -1;
  scan.clv.RECDATA.replace(0, r.data.size(), r.data);
  return scan.SaveRecord();
}

class ArraysGridTest : public ScanTest {};

TEST_F(ArraysGridTest, ADimensionedFieldShowsItsElementsInItsOneColumn) {
  Grid& g = Open(Write("ARR.DAT", fixture::ArrayFile()), 5);
  ASSERT_EQ(g.rowCount(), 2);
  EXPECT_EQ(Headers(), (Texts{"ID", "Q", "CODE", "AMT", "R", "B", "TAIL"}));
  EXPECT_EQ(Column(3), (Texts{"10, -20, 30", "0, 0, 0"}));
  EXPECT_EQ(Column(4), (Texts{"a11, a12, a13, a21, a22, a23", ", , , , ,"}));
  EXPECT_EQ(Column(7), (Texts{"1, 2, 3, 255", "0, 0, 0, 0"}));
  EXPECT_EQ(g.CellTip(1, 3), "10, -20, 30");
  EXPECT_EQ(g.CellTip(1, 2), "") << "a plain field has no tip of its own";
  // As wide as the joined elements (ten characters a number) up to 40 characters.
  EXPECT_EQ(g.columns()[1].width, 4 * (3 * 10 + 2 * 2));
  EXPECT_EQ(g.columns()[2].width, 4 * (6 * 4 + 5 * 2));
  EXPECT_EQ(g.columns()[4].width, 4 * 22);
  const EditFieldList fields = g.BuildEditFieldList();
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[2].shape.dims, (std::vector<int>{2, 3}));
  EXPECT_EQ(fields[2].FldLength, 4);
}

TEST_F(ArraysGridTest, Answ1ShowsEveryElementAndChangesOnlyTheEditedOne) {
  VSK_REQUIRE_SAMPLES();
  const std::string path = fixture::CopyInto(fixture::SamplePath("ANSW1.DAT"), files, "ANSW1.DAT");
  const std::string before = fixture::ReadFileBytes(path);
  Grid& g = Open(path, 12);
  ASSERT_EQ(g.rowCount(), 12);
  const std::string tip = g.CellTip(12, 5);
  EXPECT_EQ(tip.rfind("1, 2, 3, 4, ", 0), 0u);
  EXPECT_EQ(tip.substr(tip.size() - 10), ", 565, 566");
  EXPECT_EQ(Trim(g.CellText(12, 5)), tip.substr(0, kCellSize - 1) + "\u2026");  // cut, and marked so
  EXPECT_EQ(g.CellWholeText(12, 5), tip);
  EXPECT_EQ(g.columns()[3].width, 4 * 40);
  EXPECT_EQ(g.columns()[4].width, 4 * 40);

  g.Select(12);
  ASSERT_EQ(Edit(scan, g, [](std::vector<Slot>& s) { s[4].elements[565].currentText = "9"; }), 0);
  std::string expected = before;
  const std::size_t record12 = static_cast<std::size_t>(scan.head.cfh.DATASTART) + 11 * 1716;
  expected[record12 + 5 + 1145 + 565] = '\x09';
  EXPECT_EQ(fixture::ReadFileBytes(path), expected);
  g.RefreshGrid();
  EXPECT_EQ(g.CellTip(12, 6).substr(g.CellTip(12, 6).size() - 3), ", 9");
}

TEST_F(ArraysGridTest, FieldsOfA5000ByteRecordShowAndEditTheirOwnBytes) {
  DataFileSpec spec;
  spec.fields = {fixture::String("LNG:HEAD", 4), fixture::String("LNG:MID", 4986), fixture::Long("LNG:NUM"),
                 fixture::Decimal("LNG:AMT", 5, 2), fixture::Short("LNG:LAST")};
  spec.rows = {fixture::Row{"one", std::string(4986, 'm'), 4096, "-7.25", 12345},
               fixture::Row{"two", "", -1, "0.01", -2}};
  const std::string path = Write("LONG.DAT", spec);
  const std::string before = fixture::ReadFileBytes(path);
  Grid& g = Open(path, 5);
  ASSERT_EQ(scan.head.cfh.RECLEN, 5005);
  EXPECT_EQ(Column(4), (Texts{"4,096", "-1"}));
  EXPECT_EQ(Column(5), (Texts{"-7.25", "0.01"}));
  EXPECT_EQ(Column(6), (Texts{"12,345", "-2"}));
  g.Select(2);
  ASSERT_EQ(Edit(scan, g, [](std::vector<Slot>& s) { s[4].currentText = "-3"; }), 0);
  std::string expected = before;
  const std::size_t last = static_cast<std::size_t>(scan.head.cfh.DATASTART) + 5005 + 5 + 4998;
  expected.replace(last, 2, "\xFD\xFF");
  EXPECT_EQ(fixture::ReadFileBytes(path), expected);
}

// Two files under one dictionary entry (same name and prefix, other folders)
// whose NAME fields differ in length: an edit in either changes only the
// bytes of its own NAME, and the user's description survives both scans.
TEST_F(ArraysGridTest, OneEntryTwoFilesAnEditChangesOnlyTheEditedField) {
  fixture::TempDir other;
  DataFileSpec wide;
  wide.fields = {fixture::String("TST:NAME", 20), fixture::Long("TST:AGE")};
  wide.rows = {fixture::Row{"WIDE NAME", 41}};
  DataFileSpec narrow;
  narrow.fields = {fixture::String("TST:NAME", 10), fixture::Long("TST:AGE")};
  narrow.rows = {fixture::Row{"NARROW", 42}};
  const std::string widePath = Write("SHARE.DAT", wide);
  const std::string narrowPath = other.File("SHARE.DAT");
  fixture::WriteDataFile(narrowPath, narrow);

  Grid& g = Open(widePath, 3);
  dict.SetDescription(loaded.datnumb, 1, "Customer name");
  ASSERT_EQ(dict.Fields(loaded.datnumb).at(0).FLDLENG, 20);

  // The narrow file registers under the same entry, which takes its length.
  ScanFile second;
  const LoadResult r = LoadHeader(second, narrowPath, ScanAccess(false), definitions);
  ASSERT_EQ(r.status, kScanOk);
  ASSERT_EQ(r.datnumb, loaded.datnumb);
  const FieldDef def = dict.Fields(r.datnumb).at(0);
  EXPECT_EQ(def.FLDLENG, 10);
  EXPECT_EQ(Clip(def.FLDDESC), "Customer name");
  Grid narrowGrid(second, definitions, r.datnumb);
  narrowGrid.RebuildColumnMap();
  narrowGrid.RefreshFieldTable();
  narrowGrid.ColumnSetup();
  narrowGrid.ResetGrid();
  ASSERT_EQ(narrowGrid.rowCount(), 1);
  EXPECT_EQ(narrowGrid.HeaderText(2), "Customer name");
  EXPECT_EQ(Trim(narrowGrid.CellText(1, 3)), "42");

  const std::string narrowBefore = fixture::ReadFileBytes(narrowPath);
  narrowGrid.Select(1);
  ASSERT_EQ(Edit(second, narrowGrid, [](std::vector<Slot>& s) { s[0].currentText = "0123456789"; }), 0);
  std::string expected = narrowBefore;
  expected.replace(static_cast<std::size_t>(second.head.cfh.DATASTART) + 5, 10, "0123456789");
  EXPECT_EQ(fixture::ReadFileBytes(narrowPath), expected) << "only NAME's ten bytes change; AGE keeps 42";
  // A longer text does not reach AGE either: it is refused.
  EXPECT_EQ(Edit(second, narrowGrid, [](std::vector<Slot>& s) { s[0].currentText = "0123456789AB"; }), -1);
  EXPECT_EQ(fixture::ReadFileBytes(narrowPath), expected);
  second.Close();

  // The wide file's open scan refreshes its field table from the entry that
  // now says 10, and still edits all 20 bytes of its own NAME.
  g.RefreshFieldTable();
  g.ColumnSetup();
  g.RefreshGrid();
  const std::string wideBefore = fixture::ReadFileBytes(widePath);
  g.Select(1);
  ASSERT_EQ(Edit(scan, g, [](std::vector<Slot>& s) { s[0].currentText = "ABCDEFGHIJKLMNOPQRST"; }), 0);
  expected = wideBefore;
  expected.replace(static_cast<std::size_t>(scan.head.cfh.DATASTART) + 5, 20, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(fixture::ReadFileBytes(widePath), expected);
  EXPECT_EQ(Trim(g.CellText(1, 3)), "41");
}

}  // namespace
}  // namespace vsk::scantest
