/*
 * Runs the scanner's grid over small generated files and checks how mapped fields become columns:
 * paging, hiding, order, widths, alignment, list formats and screen text. Many tests load a file
 * first so that its fields have dictionary definitions, change those, close the scan and open the
 * file again, so that the new grid starts from the changed dictionary. Two numberings meet here:
 * the grid's column 1 stands before the fields, so the first field is HeaderText(2), while
 * columns() counts fields from 0, so the same field is columns()[0].
 */
#include <string>
#include <vector>

#include "scanner_fixture.h"
#include "runtime/fixedtext.h"

namespace vsk::scantest {
namespace {

using fixture::DataFileSpec;
using Texts = std::vector<std::string>;

// Both ends are included, and numbers below ten get a zero: Names(9, 11) gives F09, F10, F11. A
// range that ends before it starts gives an empty list.
Texts Names(int from, int to) {
  Texts out;
  for (int f = from; f <= to; ++f) out.push_back((f < 10 ? "F0" : "F") + std::to_string(f));
  return out;
}

class ColumnsTest : public ScanTest {
 protected:
  // The first row's field cells up to the first blank one.
  Texts FirstRow() const {
    Texts out;
    // Field columns start at 2, hence the upper bound of kGridFields + 1. A blank cell in the
    // middle of a row would cut off the fields after it, so the test rows need text in every shown
    // field. Cells are trimmed, so leading blanks can't be checked through this.
    for (int c = 2; c <= kGridFields + 1 && !Trim(grid->CellText(1, c)).empty(); ++c)
      out.push_back(Trim(grid->CellText(1, c)));
    return out;
  }
  // Reads the dictionary again on each call, so a test sees what the grid has just stored. The
  // number is used as a position (field 3 is element 2), which fits only while no definition
  // before it is deleted. The reference points into defs and is dead after the next call.
  const FieldDef& Def(int field) {
    defs = dict.Fields(loaded.datnumb);
    return defs.at(static_cast<std::size_t>(field) - 1);
  }
  std::vector<FieldDef> defs;
};

TEST_F(ColumnsTest, TenFieldPagingFollowsTheFieldCount) {
  struct Case {
    int fields;
    bool right;      // ?RIGHT10 on the first page
    int lastOnPage2; // the last field shown after one step right
  };
  // Twenty fields still fit on one page; 21 is the first count that needs a second. A step moves
  // by ten, so page 2 starts at F11 and F11 to F20 are on both pages.
  for (const Case& c : std::vector<Case>{{10, false, 0}, {20, false, 0}, {21, true, 21}, {25, true, 25}}) {
    SCOPED_TRACE(c.fields);
    // The cases share the fixture's grid and scan, so each starts with the previous ones gone.
    grid.reset();
    scan.Close();
    Grid& g = Open(Write("WIDE" + std::to_string(c.fields) + ".DAT", WideFile(c.fields, 2)), 5);
    EXPECT_EQ(Headers(), Names(1, std::min(c.fields, 20)));
    EXPECT_FALSE(g.pageButtons().left10);
    EXPECT_EQ(g.pageButtons().right10, c.right);
    EXPECT_EQ(g.ScrollFieldsLeft(), false);
    EXPECT_EQ(g.ScrollFieldsRight(), c.right);
    // A refused step must leave the grid on page 1; the page 2 checks below don't apply.
    if (!c.right) {
      EXPECT_EQ(g.ColumnPage(), 1);
      continue;
    }
    EXPECT_EQ(g.ColumnPage(), 2);
    EXPECT_EQ(Headers(), Names(11, c.lastOnPage2));
    EXPECT_EQ(FirstRow().front(), "r1f11");
    // With 25 fields page 2 holds F11 to F25, 15 cells, so columns()[15] is the first unused
    // column.
    EXPECT_EQ(FirstRow().size(), static_cast<std::size_t>(c.lastOnPage2 - 10));
    EXPECT_EQ(g.columns()[static_cast<std::size_t>(c.lastOnPage2 - 10)].width, 0);  // blank columns after them
    EXPECT_TRUE(g.pageButtons().left10);
    EXPECT_FALSE(g.pageButtons().right10);
    EXPECT_FALSE(g.ScrollFieldsRight());
    EXPECT_TRUE(g.ScrollFieldsLeft());
    EXPECT_EQ(Headers(), Names(1, 20));
    EXPECT_EQ(FirstRow().back(), "r1f20");
  }
}

// The third of five mapped fields hidden: four columns, headers and cells aligned.
TEST_F(ColumnsTest, AHiddenFieldTakesNoColumn) {
  const std::string path = Write("HIDDEN.DAT", WideFile(5, 2));
  // The first load gives the field a definition that can be hidden before the grid is opened.
  Load(path);
  dict.SetShown(loaded.datnumb, 3, false);
  scan.Close();
  Grid& g = Open(path, 5);
  EXPECT_EQ(Headers(), (Texts{"F01", "F02", "F04", "F05"}));
  EXPECT_EQ(FirstRow(), (Texts{"r1f1", "r1f2", "r1f4", "r1f5"}));
  // Four fields fill columns 2 to 5, so column 6, which is columns()[4], is the first empty one.
  EXPECT_EQ(g.HeaderText(6), "");
  EXPECT_EQ(g.CellText(1, 6), "");
  EXPECT_EQ(g.columns()[4].width, 0);
  // A column remembers the field's number in the file, not its place on the screen.
  EXPECT_EQ(g.columns()[2].field, 4);
  Texts names;
  for (const EditField& f : g.BuildEditFieldList()) names.push_back(f.FldName);
  EXPECT_EQ(names, (Texts{"TST:F01", "TST:F02", "TST:F04", "TST:F05"}));

  // Shown again from the dictionary, as after the field list window.
  dict.SetShown(loaded.datnumb, 3, true);
  // The order matters: the field table takes over the dictionary's flags, the columns are laid out
  // from the table, and then the cells are filled for those columns.
  g.RefreshFieldTable();
  g.ColumnSetup();
  g.RefreshGrid();
  EXPECT_EQ(Headers(), Names(1, 5));
  EXPECT_EQ(FirstRow()[2], "r1f3");
}

// A field without a definition does not shift the definitions of the others.
TEST_F(ColumnsTest, TheFieldTableIsRefreshedByFieldNumber) {
  Load(Write("GAP.DAT", WideFile(3, 1)));
  dict.DeleteField(loaded.datnumb, 1);
  // With field 1's definition gone, field 2's comes first in the list. Matched by position, its
  // hidden flag would land on F01; matched by number, it hides F02, and F01 still shows without a
  // definition.
  dict.SetShown(loaded.datnumb, 2, false);
  // Built by hand on the scan already loaded, because another scan would register the deleted
  // field again.
  grid = std::make_unique<Grid>(scan, definitions, loaded.datnumb);
  grid->RebuildColumnMap();
  grid->RefreshFieldTable();
  grid->ColumnSetup();
  grid->ResetGrid();
  EXPECT_EQ(Headers(), (Texts{"F01", "F03"}));
  EXPECT_EQ(FirstRow(), (Texts{"r1f1", "r1f3"}));
}

// With every definition deleted the grid shows no field columns; the next
// scan registers the fields again and shows them.
TEST_F(ColumnsTest, NoFieldColumnsOnceEveryDefinitionIsDeleted) {
  const std::string path = Write("NONE.DAT", WideFile(3, 1));
  Grid& g = Open(path, 3);
  ASSERT_EQ(Headers(), (Texts{"F01", "F02", "F03"}));
  for (int f = 1; f <= 3; ++f) dict.DeleteField(loaded.datnumb, f);
  g.RefreshFieldTable();
  g.ColumnSetup();
  g.RefreshGrid();
  EXPECT_EQ(Headers(), Texts{});
  EXPECT_EQ(FirstRow(), Texts{});
  EXPECT_EQ(g.BuildEditFieldList().size(), 0u);
  scan.Close();
  Open(path, 3);
  EXPECT_EQ(Headers(), (Texts{"F01", "F02", "F03"}));
}

TEST_F(ColumnsTest, HeadersWidthsAndAlignment) {
  DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"),         fixture::String("TST:NAME", 10), fixture::OfType(0, "TST:ODD", 2),
                 fixture::Decimal("TST:AMT", 5, 2), fixture::OfType(14, "TST:X", 2), fixture::String("TST:CODE", 3),
                 fixture::Short("NOPREFIX")};
  fixture::Row row;
  row.values = {fixture::Value(1), fixture::Value("ALPHA")};
  spec.rows = {row};
  const std::string path = Write("HEAD.DAT", spec);
  Load(path);
  dict.SetDescription(loaded.datnumb, 2, "Customer name");
  // A header drops everything up to the colon and keeps twelve characters of the rest: "Long
  // descrip".
  dict.SetDescription(loaded.datnumb, 6, "Code:Long description text");
  dict.SetWidth(loaded.datnumb, 7, "55");
  scan.Close();
  Grid& g = Open(path, 3);
  EXPECT_EQ(Headers(), (Texts{"ID", "Customer name", "ODD", "AMT", "X", "Long descrip", "NOPREFIX"}));
  std::vector<int> widths;
  std::string aligns;
  for (int k = 0; k < 7; ++k) {
    widths.push_back(g.columns()[static_cast<std::size_t>(k)].width);
    // ODD follows the left-aligned NAME and gets L; X follows the right-aligned AMT and gets R.
    aligns += g.columns()[static_cast<std::size_t>(k)].align;
  }
  // A text is four units a character wide: 10 gives 40 and 3 gives 12. The two unknown types get
  // 40 although they are 2 bytes long, and a width stored in the dictionary, 55, goes before a
  // fitted one.
  EXPECT_EQ(widths, (std::vector<int>{40, 40, 40, 40, 40, 12, 55}));
  // Unknown types keep the alignment of the column before them.
  EXPECT_EQ(aligns, "RLLRRLR");
}

TEST_F(ColumnsTest, MovesAreRefusedAtTheEdges) {
  Grid& g = Open(Write("EDGES.DAT", WideFile(4, 1)), 3);
  struct Case {
    int column;
    bool left, right;
  };
  // Four fields fill columns 2 to 5. Column 1 and the empty column 6 can't move either way; 2 and
  // 5 can only move inwards.
  for (const Case& c : std::vector<Case>{{1, false, false}, {2, false, true}, {3, true, true}, {5, true, false},
                                         {6, false, false}}) {
    SCOPED_TRACE(c.column);
    g.SetSelectedColumn(c.column);
    EXPECT_EQ(g.fieldButtons().left, c.left);
    EXPECT_EQ(g.fieldButtons().right, c.right);
    // Only refused moves are tried, so the order stays the same from case to case.
    if (!c.left) {
      EXPECT_FALSE(g.MoveFieldLeft());
    }
    if (!c.right) {
      EXPECT_FALSE(g.MoveFieldRight());
    }
  }
  EXPECT_EQ(Headers(), Names(1, 4));
  for (int f = 1; f <= 4; ++f) EXPECT_EQ(Def(f).SEQNUMB, f);
}

TEST_F(ColumnsTest, AMoveStoresPlacesAndWidthsThatTheNextScanRestores) {
  const std::string path = Write("MOVE.DAT", WideFile(4, 2));
  Grid& g = Open(path, 3);
  g.SetColumnWidth(2, 30);
  g.SetColumnWidth(3, 50);
  g.SetSelectedColumn(3);  // F02
  ASSERT_TRUE(g.MoveFieldLeft());
  EXPECT_EQ(Headers(), (Texts{"F02", "F01", "F03", "F04"}));
  EXPECT_EQ(FirstRow(), (Texts{"r1f2", "r1f1", "r1f3", "r1f4"}));
  // The selection follows the moved field, and so do the widths: F02 brings its 50 along to column
  // 2.
  EXPECT_EQ(g.selectedColumn(), 2);
  EXPECT_EQ(g.columns()[0].width, 50);
  EXPECT_EQ(g.columns()[1].width, 30);
  EXPECT_EQ(Def(2).SEQNUMB, 1);
  EXPECT_EQ(Clip(Def(2).FLDCHOI), "50");
  EXPECT_EQ(Def(1).SEQNUMB, 2);
  EXPECT_EQ(Clip(Def(1).FLDCHOI), "30");
  // Only the two fields that change places are written; F03 keeps its number and has no stored
  // width.
  EXPECT_EQ(Def(3).SEQNUMB, 3);
  EXPECT_EQ(Clip(Def(3).FLDCHOI), "");

  grid.reset();
  scan.Close();
  Grid& again = Open(path, 3);
  EXPECT_EQ(Headers(), (Texts{"F02", "F01", "F03", "F04"}));
  EXPECT_EQ(again.columns()[0].width, 50);
  EXPECT_EQ(again.columns()[1].width, 30);
  EXPECT_EQ(again.columns()[2].width, 24);  // 4 x the length of a STRING(6)

  // Column 2 now holds F02, so this move undoes the first one.
  again.SetSelectedColumn(2);
  ASSERT_TRUE(again.MoveFieldRight());
  EXPECT_EQ(Headers(), Names(1, 4));
  EXPECT_EQ(again.selectedColumn(), 3);
  EXPECT_EQ(Def(1).SEQNUMB, 1);
  EXPECT_EQ(Def(2).SEQNUMB, 2);
}

// The field beside the selected one on the screen changes places with it; a
// hidden field between them in the column order stays where it is.
TEST_F(ColumnsTest, AMovePassesOverAHiddenField) {
  const std::string path = Write("PASS.DAT", WideFile(4, 1));
  Load(path);
  dict.SetShown(loaded.datnumb, 2, false);
  scan.Close();
  Grid& g = Open(path, 3);
  ASSERT_EQ(Headers(), (Texts{"F01", "F03", "F04"}));
  g.SetSelectedColumn(3);
  ASSERT_TRUE(g.MoveFieldLeft());
  EXPECT_EQ(Headers(), (Texts{"F03", "F01", "F04"}));
  // F03 and F01 exchange numbers 3 and 1, while the hidden F02 keeps 2.
  EXPECT_EQ(Def(3).SEQNUMB, 1);
  EXPECT_EQ(Def(2).SEQNUMB, 2);
  EXPECT_EQ(Def(1).SEQNUMB, 3);
}

TEST_F(ColumnsTest, AMoveOnTheSecondPageNumbersFromEleven) {
  Grid& g = Open(Write("PAGE2.DAT", WideFile(25, 1)), 3);
  ASSERT_TRUE(g.ScrollFieldsRight());
  g.SetSelectedColumn(3);  // F12
  ASSERT_TRUE(g.MoveFieldLeft());
  EXPECT_EQ(Headers().front(), "F12");
  EXPECT_EQ(Headers()[1], "F11");
  // Column 2 of this page is place 11 of the whole order, not place 1. Back on the first page,
  // places 11 and 12 are Headers()[10] and [11].
  EXPECT_EQ(Def(12).SEQNUMB, 11);
  EXPECT_EQ(Def(11).SEQNUMB, 12);
  ASSERT_TRUE(g.ScrollFieldsLeft());
  EXPECT_EQ(Headers()[10], "F12");
  EXPECT_EQ(Headers()[11], "F11");
}

TEST_F(ColumnsTest, SaveColumnWidthsWritesEveryShownColumn) {
  Grid& g = Open(Write("WIDTHS.DAT", WideFile(3, 1)), 3);
  // One width fewer than there are columns: the third column is stored as 0.
  const int widths[] = {33, 44};
  g.SaveColumnWidths(widths);
  EXPECT_EQ(Clip(Def(1).FLDCHOI), "33");
  EXPECT_EQ(Clip(Def(2).FLDCHOI), "44");
  EXPECT_EQ(Clip(Def(3).FLDCHOI), "0");  // never sized: fitted again next time
  // The open scan's own field table takes the width too, not just the dictionary.
  EXPECT_EQ(scan.tables.fields[1].width, 44);
  // Paging saves the widths as they stand.
  g.SetColumnWidth(4, 70);
  g.ScrollFieldsRight();  // refused: three fields
  // Without an argument the grid's own widths are stored, so the 70 set for column 4 replaces
  // F03's earlier 0.
  g.SaveColumnWidths();
  EXPECT_EQ(Clip(Def(3).FLDCHOI), "70");
}

TEST_F(ColumnsTest, TheEditFormGetsTheShownFieldsInColumnOrder) {
  const std::string path = Write("EDIT.DAT", WideFile(3, 1));
  Load(path);
  dict.SetDescription(loaded.datnumb, 3, "Third field");
  // A label is the first 16 characters of a description.
  dict.SetDescription(loaded.datnumb, 2, "Amount owed at the end of month");
  scan.Close();
  Grid& g = Open(path, 3);
  g.SetSelectedColumn(4);
  ASSERT_TRUE(g.MoveFieldLeft());
  const EditFieldList list = g.BuildEditFieldList();
  ASSERT_EQ(list.size(), 3u);
  // Without a description the label is the full name, prefix included, unlike the header, which
  // drops the prefix.
  EXPECT_EQ(list[0].FldName, "TST:F01");
  EXPECT_EQ(list[1].FldName, "Third field");
  EXPECT_EQ(list[2].FldName, "Amount owed at t");
  // The offset is the field's place in the record, which a move on the screen doesn't change: F01
  // and F02, six bytes each, stand before F03.
  EXPECT_EQ(list[1].FldOffset, 12);
  EXPECT_EQ(list[1].FldLength, 6);
  EXPECT_EQ(list[1].FldType, 3);
  EXPECT_EQ(Clip(list[1].Picture), "@S6");
}

TEST_F(ColumnsTest, ListFormats) {
  const std::string def = DefaultListFormat();
  EXPECT_EQ(def.substr(0, 48), "40L(2)|M~Del. Rec #~@s10@40L(2)|M~Field 01~@s50@");
  EXPECT_NE(def.find("~Field 20~@s50@"), std::string::npos);
  EXPECT_EQ(def.find("~Field 21~"), std::string::npos);

  Grid& g = Open(Write("FORMAT.DAT", WideFile(2, 1)), 3);
  g.SetColumnWidth(1, 36);
  g.SetColumnWidth(3, 60);
  // F01 was not sized and gets its fitted 4 x 6 = 24. Columns without a field stay in the format
  // with width 0.
  const std::string f = g.ListFormat();
  EXPECT_EQ(f.substr(0, 66), "36L(2)|M~Del. Rec #~@s10@24L(2)|M~F01~@s50@60L(2)|M~F02~@s50@0L(2)");
}

// Bytes become screen text through the file's code page; the row keeps the bytes.
TEST_F(ColumnsTest, ScreenTextGoesThroughTheCodePage) {
  DataFileSpec spec;
  spec.fields = {fixture::String("TST:NAME", 4)};
  fixture::Row row;
  row.values = {fixture::Value("\x82t\x82")};
  spec.rows = {row};
  const std::string path = Write("CP.DAT", spec);
  Load(path);
  // Descriptions hold bytes in the file's code page as well, so headers go through the same
  // conversion as cells.
  dict.SetDescription(loaded.datnumb, 1, "\x82l\x82ment");
  scan.Close();
  Grid& g = Open(path, 3);
  EXPECT_EQ(g.row(1).cells[0], "\x82t\x82");  // without the field's trailing blank
  EXPECT_EQ(g.CellText(1, 2), "\xC3\xA9t\xC3\xA9");  // "été"
  EXPECT_EQ(g.HeaderText(2), "\xC3\xA9l\xC3\xA9ment");
  // No refresh is needed, as the text is converted from the kept bytes when it is asked for. Byte
  // 82 is "é" in code page 437 but a low quotation mark in 1252.
  g.SetCodePage(CodePage::CP1252);
  EXPECT_EQ(g.CellText(1, 2), "\xE2\x80\x9At\xE2\x80\x9A");
}

// A text's own leading blanks stay in the cell and in copies; a number's
// picture blanks do not.
TEST_F(ColumnsTest, ATextKeepsItsOwnLeadingBlanks) {
  DataFileSpec spec;
  spec.fields = {fixture::String("TST:CODE", 8), fixture::Long("TST:COUNT")};
  fixture::Row row;
  row.values = {fixture::Value("   42"), fixture::Value(42)};
  spec.rows = {row};
  Grid& g = Open(Write("BLANKS.DAT", spec), 3);
  // Read straight from the row, since FirstRow would trim the blanks being checked.
  EXPECT_EQ(g.row(1).cells[0], "   42");
  EXPECT_EQ(g.row(1).cells[1], "42");
  g.Select(1);
  // In the copy a tab stands before each field, so the blanks after the first tab belong to CODE,
  // and COUNT follows its tab directly.
  const CopyText copied = g.CopyRange();
  EXPECT_NE(copied.text.find("\t   42\t42"), std::string::npos) << copied.text;
}

}  // namespace
}  // namespace vsk::scantest
