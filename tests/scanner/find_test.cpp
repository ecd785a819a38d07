#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "scanner_fixture.h"
#include "scanner/find.h"
#include "tests/support/owned_writer.h"

namespace vsk::scantest {
namespace {

using fixture::DataFileSpec;
using Labels_t = std::vector<std::string>;
using namespace std::chrono_literals;

// Runs a job to its end in the smallest slices it takes.
JobState Finish(ScanJob& job) {
  JobState s = job.state();
  for (int i = 0; i < 10000 && s == JobState::Running; ++i) s = job.Run(0ms);
  return s;
}

// Ten records: an id and a name in Windows-1252, the last name unique.
DataFileSpec People() {
  DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 12), fixture::String("TST:CITY", 8)};
  const char* names[] = {"ANNA", "H\xE9L\xE8NE", "BOB", "anna-marie", "CARL", "Anna", "DORA", "h\xC9l\xC8ne", "EVE",
                         "ZO\xCB"};
  const char* cities[] = {"ROME", "PARIS", "ROME", "OSLO", "BERN", "ROME", "OSLO", "LYON", "ROME", "7"};
  for (int i = 0; i < 10; ++i) {
    fixture::Row row;
    row.values = {fixture::Value(i + 1), fixture::Value(names[i]), fixture::Value(cities[i])};
    spec.rows.push_back(row);
  }
  return spec;
}

class FindTest : public ScanTest {
 protected:
  // Finds from the selected row; the grid shows the match selected. Returns
  // the selected row's record label, or "" when nothing was found.
  std::string FindNext(const FindRequest& r) {
    auto job = grid->StartFind(r);
    if (!job) return "(no search)";
    if (Finish(*job) != JobState::Found) return "";
    grid->ShowAt(job->found());
    return Trim(grid->row(grid->selected()).label);
  }
};

TEST_F(FindTest, ForwardAndBackwardInOneFieldAndInAll) {
  Grid& g = Open(Write("PEOPLE.DAT", People()), 3);
  g.SetCodePage(CodePage::CP1252);
  FindRequest anna{"anna", 2};
  // From the first row (record 1) on: the row itself is passed over.
  EXPECT_EQ(FindNext(anna), "4");
  EXPECT_EQ(FindNext(anna), "6");
  EXPECT_EQ(FindNext(anna), "");  // no further match: the page stays where it was
  EXPECT_EQ(Trim(g.row(g.selected()).label), "6");
  anna.forward = false;
  EXPECT_EQ(FindNext(anna), "4");
  EXPECT_EQ(FindNext(anna), "1");
  EXPECT_EQ(FindNext(anna), "");

  // In every shown field: "7" is record 7's id and record 10's city.
  FindRequest seven{"7", 0};
  EXPECT_EQ(FindNext(seven), "7");
  EXPECT_EQ(FindNext(seven), "10");  // the last row: the page is filled from before it
  EXPECT_EQ(Labels(), (Labels_t{"8", "9", "10"}));
  EXPECT_EQ(g.selected(), 3);
  seven.field = 2;  // not in the names
  g.ScrollTop();
  EXPECT_EQ(FindNext(seven), "");
}

TEST_F(FindTest, CaseWholeFieldAndTheCodePage) {
  Grid& g = Open(Write("PEOPLE.DAT", People()), 4);
  struct Case { const char* what; FindRequest request; CodePage cp; std::string want; };
  const Case cases[] = {
      {"accents without regard to case", {"H\u00C9L\u00C8NE", 2}, CodePage::CP1252, "2"},
      {"the same bytes in CP437 are other letters", {"H\u00C9L", 2}, CodePage::CP437, ""},
      {"CP437 letters of those bytes", {"h\u0398l\u03A6ne", 2}, CodePage::CP437, "2"},
      {"exact case", {"h\u00C9l", 2, false, true}, CodePage::CP1252, "8"},
      {"whole field", {"anna", 2, true}, CodePage::CP1252, "6"},
      {"whole field, blanks around the text aside", {" zo\u00EB ", 2, true}, CodePage::CP1252, "10"},
      {"part of a value is not the whole field", {"ann", 2, true}, CodePage::CP1252, ""},
      {"a text with a character the code page lacks", {"\u20AC", 0}, CodePage::CP437, "(no search)"},
      {"an empty text", {"", 0}, CodePage::CP437, "(no search)"},
      {"a field the file does not have", {"anna", 9}, CodePage::CP437, "(no search)"},
  };
  for (const Case& c : cases) {
    g.SetCodePage(c.cp);
    g.ScrollTop();
    EXPECT_EQ(FindNext(c.request), c.want) << c.what;
  }
}

TEST_F(FindTest, InKeyOrderFromTheSelectedRow) {
  DataFileSpec spec = People();
  spec.keys = {{"TST:BY_NAME", {2}}};
  spec.rows[2].Deleted();  // BOB: no key entry
  const std::string path = Write("PEOPLE.DAT", spec);
  WriteKey(path, spec, 1, 3);
  Grid& g = Open(path, 3);
  g.SetCodePage(CodePage::CP1252);
  ASSERT_EQ(g.SelectOrder(1), 1);
  const Labels_t order = Labels();
  ASSERT_EQ(order.size(), 3u);
  // Forward over the key: every ROME after the first row, then none.
  Labels_t found;
  for (std::string r; !(r = FindNext({"rome", 3})).empty();) found.push_back(r);
  // ANNA(1) Anna(6) CARL(5) ... in the key's order of names; the deleted record 3 is not in it.
  for (const std::string& r : found) EXPECT_NE(r, "3");
  EXPECT_FALSE(found.empty());
  // Back again to the first match after the top.
  const std::string last = found.back();
  found.clear();
  for (std::string r; !(r = FindNext({"rome", 3, false, false, false})).empty();) found.push_back(r);
  EXPECT_FALSE(found.empty());
  EXPECT_NE(found.front(), last);
}

// Every record is met once, in the key's order, both ways: a key that follows
// the file (read in growing blocks) and one that runs beside it in short
// stretches and jumps (NAME1, NAME10, NAME100, NAME101, ...).
TEST_F(FindTest, EveryRecordOnceInKeyOrderBothWays) {
  DataFileSpec spec = NumberedFile(300);
  spec.keys = {{"TST:BY_ID", {1}}, {"TST:BY_NAME", {2}}};
  const std::string path = Write("KEYED.DAT", spec);
  WriteKey(path, spec, 1, 7);
  WriteKey(path, spec, 2, 7);
  std::vector<std::string> names;
  for (int i = 1; i <= 300; ++i) names.push_back("NAME" + std::to_string(i));
  std::vector<std::string> byName = names;
  std::sort(byName.begin(), byName.end());
  for (int key = 1; key <= 2; ++key) {
    Grid& g = Open(path, 10);
    ASSERT_EQ(g.SelectOrder(key), key);
    const std::vector<std::string>& order = key == 1 ? names : byName;
    Labels_t want;  // record numbers after the top row, in the key's order
    for (std::size_t i = 1; i < order.size(); ++i) want.push_back(order[i].substr(4));
    Labels_t found;
    for (std::string r; !(r = FindNext({"name", 2})).empty();) found.push_back(r);
    EXPECT_EQ(found, want) << "key " << key << " forward";
    found.clear();
    for (std::string r; !(r = FindNext({"name", 2, false, false, false})).empty();) found.push_back(r);
    want.clear();
    for (std::size_t i = order.size() - 1; i-- > 0;) want.push_back(order[i].substr(4));
    EXPECT_EQ(found, want) << "key " << key << " backward";
  }
}

// A text that starts with a byte no other byte folds to (a digit) is looked
// for by that byte; the rest still matches without regard to case.
TEST_F(FindTest, ATextStartingWithADigitIgnoresTheCaseOfTheRest) {
  DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:CODE", 8)};
  const char* codes[] = {"1abc", "x1ab", "21ABCD", "1AB"};
  for (int i = 0; i < 4; ++i) spec.rows.push_back(fixture::Row{fixture::Value(i + 1), fixture::Value(codes[i])});
  Open(Write("CODES.DAT", spec), 4);
  EXPECT_EQ(FindNext({"1aBc", 2}), "3");
  EXPECT_EQ(FindNext({"1aBc", 2}), "");
  EXPECT_EQ(FindNext({"1ab", 2, false, false, false}), "2");
  EXPECT_EQ(FindNext({"1AB", 2, false, true, false}), "");  // exact case: "1abc" and "x1ab" do not hold it
}

// Cells that are always shorter than the text are not looked at; the widest
// values still are.
TEST_F(FindTest, TheWidestValuesOfShortCellsAreFound) {
  DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::Short("TST:S"), fixture::Byte("TST:B")};
  spec.rows = {fixture::Row{fixture::Value(1), fixture::Value(1), fixture::Value(1)},
               fixture::Row{fixture::Value(-2147483647 - 1), fixture::Value(-32768), fixture::Value(255)}};
  Open(Write("WIDE.DAT", spec), 4);
  EXPECT_EQ(FindNext({"-2,147,483,648", 0}), "2");
  grid->Select(1);
  EXPECT_EQ(FindNext({"-32,768", 2, true}), "2");
  grid->Select(1);
  EXPECT_EQ(FindNext({"255", 3, true}), "2");
  grid->Select(1);
  EXPECT_EQ(FindNext({"-32,7681", 2}), "") << "longer than any SHORT's cell";
}

// A file of many batches: the rows are matched in ranges on several threads,
// and the match that comes first in the order wins, wherever it lies.
TEST_F(FindTest, TheFirstMatchInTheOrderWinsAcrossBatches) {
  DataFileSpec spec = NumberedFile(30000);
  spec.keys = {{"TST:BY_ID", {1}}, {"TST:BY_NAME", {2}}};
  const std::string path = Write("MANY.DAT", spec);
  WriteKey(path, spec, 2, 50, 8);
  // Record order: the names holding "999", many to a batch, each found once.
  Grid& g = Open(path, 10);
  Labels_t want;
  for (int i = 1; i <= 30000; ++i)
    if (std::to_string(i).find("999") != std::string::npos) want.push_back(std::to_string(i));
  Labels_t found;
  for (std::string r; !(r = FindNext({"999", 2})).empty();) found.push_back(r);
  EXPECT_EQ(found, want) << "record order forward";
  found.clear();
  for (std::string r; !(r = FindNext({"999", 2, false, false, false})).empty();) found.push_back(r);
  want.pop_back();
  std::reverse(want.begin(), want.end());
  EXPECT_EQ(found, want) << "record order backward";

  const FindRequest forward{"9999", 0}, backward{"9999", 0, false, false, false};
  // The key on the name: NAME19999, NAME29999, NAME9999.
  ASSERT_EQ(g.SelectOrder(2), 2);
  found.clear();
  for (std::string r; !(r = FindNext(forward)).empty();) found.push_back(r);
  EXPECT_EQ(found, (Labels_t{"19999", "29999", "9999"})) << "key order forward";
  found.clear();
  for (std::string r; !(r = FindNext(backward)).empty();) found.push_back(r);
  EXPECT_EQ(found, (Labels_t{"29999", "19999"})) << "key order backward";
}

// A header that counts more records than the file holds: the find reads what
// is there, both ways, and passes over the rest.
TEST_F(FindTest, RecordsTheFileDoesNotHoldArePassedOver) {
  DataFileSpec spec = NumberedFile(4);
  spec.numRecs = 6;
  Grid& g = Open(Write("SHORT.DAT", spec), 10);
  g.Select(6);
  EXPECT_EQ(FindNext({"name", 2, false, false, false}), "4");
  EXPECT_EQ(FindNext({"name", 2, false, false, false}), "3");
  EXPECT_EQ(FindNext({"name4", 2}), "4");
  EXPECT_EQ(FindNext({"name", 2}), "");
}

// An encrypted file's records are found through the same unscrambling the
// grid reads them with.
TEST_F(FindTest, AnEncryptedFileIsSearchedInItsPlainText) {
  const DataFileSpec spec = People();
  const std::string path = files.File("SECRET.DAT");
  fixture::WriteFileBytes(path, fixture::OwnDataFile(fixture::BuildDataFile(spec), spec, {0x5A, 0xC3}, true));
  Grid& g = Open(path, 3);
  g.SetCodePage(CodePage::CP1252);
  EXPECT_EQ(FindNext({"paris", 3}), "2");
  EXPECT_EQ(FindNext({"anna", 0}), "4");
  EXPECT_EQ(FindNext({"ROME", 3, true, true, false}), "3");
}

// A file whose path no longer opens (removed since the scan opened it) is
// searched through the scan's own data file, in record and in key order,
// and the record the grid last loaded stays in the scan's record buffer.
TEST_F(FindTest, AFileThatCannotBeOpenedAgainIsSearchedThroughTheScansOwn) {
  DataFileSpec spec = NumberedFile(5000);
  spec.keys = {{"TST:BY_NAME", {2}}};
  const std::string path = Write("GONE.DAT", spec);
  WriteKey(path, spec, 1, 20);
  Grid& g = Open(path, 10);
  ASSERT_EQ(scan.LoadRecord(2), kRecordLoaded);
  const std::size_t reclen = static_cast<std::size_t>(scan.head.cfh.RECLEN);
  const std::string loaded(reinterpret_cast<const char*>(scan.data().buffer()), reclen);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  auto find = [&](const FindRequest& r) -> std::int64_t {
    auto job = grid->StartFind(r);
    if (!job || Finish(*job) != JobState::Found) return 0;
    return job->found().record;
  };
  EXPECT_EQ(find({"NAME4999", 2}), 4999);
  EXPECT_EQ(find({"NAME5001", 2}), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(scan.data().buffer()), reclen), loaded);
  // The key by name jumps about the file: NAME1, NAME10, NAME100, NAME1000, NAME1001, ...
  ASSERT_EQ(g.SelectOrder(1), 1);
  EXPECT_EQ(find({"NAME1000", 2, true}), 1000);
  EXPECT_EQ(find({"NAME999", 2, true, false, true}), 999);
}

class GoToTest : public ScanTest {};

TEST_F(GoToTest, RecordOrder) {
  Grid& g = Open(Write("NUM.DAT", NumberedFile(10)), 3);
  struct Case { std::int64_t n; bool found; Labels_t page; int selected; };
  const Case cases[] = {
      {7, true, {"7", "8", "9"}, 1},
      {10, true, {"8", "9", "10"}, 3},
      {1, true, {"1", "2", "3"}, 1},
      {0, false, {"1", "2", "3"}, 1},
      {11, false, {"1", "2", "3"}, 1},
      {-5, false, {"1", "2", "3"}, 1},
  };
  for (const Case& c : cases) {
    GoToJob job = g.StartGoTo(c.n);
    ASSERT_EQ(Finish(job) == JobState::Found, c.found) << c.n;
    if (c.found) g.ShowAt(job.found());
    EXPECT_EQ(Labels(), c.page) << c.n;
    EXPECT_EQ(g.selected(), c.selected) << c.n;
    EXPECT_EQ(GoToRangeMessage(c.n, 10).empty(), c.n >= 1 && c.n <= 10);
  }
  EXPECT_EQ(GoToRangeMessage(11, 10), "There is no record 11: the file holds records 1 to 10.");
}

TEST_F(GoToTest, KeyOrderWalksTheKeyToTheRecordsPlace) {
  DataFileSpec spec = NumberedFile(9);
  for (int i = 0; i < 9; ++i) spec.rows[static_cast<std::size_t>(i)].values[1] = std::string(1, static_cast<char>('Z' - i));
  spec.rows[3].Deleted();  // record 4 has no key entry
  spec.keys = {{"TST:BY_NAME", {2}}};
  const std::string path = Write("KEYED.DAT", spec);
  WriteKey(path, spec, 1, 3);
  Grid& g = Open(path, 3);
  ASSERT_EQ(g.SelectOrder(1), 1);
  // The key's order: 9 8 7 6 5 3 2 1.
  GoToJob job = g.StartGoTo(6);
  EXPECT_EQ(job.state(), JobState::Running);
  ASSERT_EQ(Finish(job), JobState::Found);
  g.ShowAt(job.found());
  EXPECT_EQ(Labels(), (Labels_t{"6", "5", "3"}));
  EXPECT_EQ(g.selected(), 1);
  // Near the end of the key the page is filled from before.
  job = g.StartGoTo(2);
  ASSERT_EQ(Finish(job), JobState::Found);
  g.ShowAt(job.found());
  EXPECT_EQ(Labels(), (Labels_t{"3", "2", "1"}));
  EXPECT_EQ(g.selected(), 2);
  // The grid pages on from there as from the bottom page.
  g.PageUp();
  EXPECT_EQ(Labels(), (Labels_t{"7", "6", "5"}));
  // A deleted record is not in the key; a number outside the file is not either.
  for (std::int64_t n : {4, 0, 10}) {
    job = g.StartGoTo(n);
    EXPECT_EQ(Finish(job), JobState::NotFound) << n;
  }
  EXPECT_EQ(GoToNotInKeyMessage(4), "Record 4 is not in this key's order (it has no key entry).");
}

}  // namespace
}  // namespace vsk::scantest

namespace vsk::scantest {
namespace {

// Copy: a range of rows kept as positions across pages.
class CopyTest : public ScanTest {
 protected:
  std::string Copied(std::size_t max = kMaxCopyRows) {
    const CopyText t = grid->CopyRange(max);
    return t.refused ? "(refused)" : t.text;
  }
};

TEST_F(CopyTest, ARangeAcrossPagesInRecordOrder) {
  Grid& g = Open(Write("NUM.DAT", NumberedFile(10)), 3);
  // One row: the header and that row, without padding.
  EXPECT_EQ(Copied(), "Del. Rec #\tID\tNAME\n1\t1\tNAME1\n");
  // Shift+Down three times from row 2: rows 2 to 5, the anchor off the page.
  g.ScrollDown();
  g.SetExtending(true);
  for (int i = 0; i < 3; ++i) g.ScrollDown();
  EXPECT_EQ(Labels(), (Labels_t{"3", "4", "5"}));
  EXPECT_TRUE(g.HasRange());
  EXPECT_TRUE(g.InRange(1));
  EXPECT_TRUE(g.InRange(3));
  EXPECT_EQ(Copied(), "Del. Rec #\tID\tNAME\n2\t2\tNAME2\n3\t3\tNAME3\n4\t4\tNAME4\n5\t5\tNAME5\n");
  // Back up past the anchor: the selection now lies before it.
  g.PageUp();
  EXPECT_EQ(Labels(), (Labels_t{"1", "2", "3"}));
  EXPECT_EQ(g.selected(), 2);  // the anchor itself: one row
  EXPECT_FALSE(g.HasRange());
  g.ScrollUp();
  EXPECT_TRUE(g.InRange(1));
  EXPECT_TRUE(g.InRange(2));
  EXPECT_FALSE(g.InRange(3));
  EXPECT_EQ(Copied(), "Del. Rec #\tID\tNAME\n1\t1\tNAME1\n2\t2\tNAME2\n");
  // To the end and across the anchor.
  g.ScrollBottom();
  EXPECT_EQ(Copied().substr(0, 30), "Del. Rec #\tID\tNAME\n2\t2\tNAME2\n3");
  EXPECT_EQ(grid->CopyRange().rows, 9);
  EXPECT_EQ(Copied(8), "(refused)");  // more rows than allowed
  EXPECT_EQ(Copied(9).size(), Copied().size());
  // A move without Shift drops the range.
  g.SetExtending(false);
  g.ScrollUp();
  EXPECT_FALSE(g.HasRange());
  EXPECT_EQ(grid->CopyRange().rows, 1);
}

TEST_F(CopyTest, ARangeInKeyOrderFollowsTheKey) {
  DataFileSpec spec = NumberedFile(9);
  for (int i = 0; i < 9; ++i) spec.rows[static_cast<std::size_t>(i)].values[1] = std::string(1, static_cast<char>('Z' - i));
  spec.rows[3].Deleted();
  spec.keys = {{"TST:BY_NAME", {2}}};
  const std::string path = Write("KEYED.DAT", spec);
  WriteKey(path, spec, 1, 3);
  Grid& g = Open(path, 3);
  ASSERT_EQ(g.SelectOrder(1), 1);  // 9 8 7 | 6 5 3 | 2 1
  g.ScrollDown();                  // record 8
  g.SetExtending(true);
  g.PageDown();
  EXPECT_EQ(Trim(g.row(g.selected()).label), "5");
  const CopyText t = g.CopyRange();
  EXPECT_EQ(t.rows, 4);
  EXPECT_EQ(t.text, "Del. Rec #\tID\tNAME\n8\t8\tS\n7\t7\tT\n6\t6\tU\n5\t5\tV\n");
  EXPECT_EQ(g.CopyRange(3).refused, true);
  // A new order drops the range.
  g.SelectOrder(0);
  EXPECT_FALSE(g.HasRange());
}

}  // namespace
}  // namespace vsk::scantest
