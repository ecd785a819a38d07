// Key files and the scan position: key order across leaves and levels, the ends
// of the order, row positions, key file names and damaged key files.
#include <gtest/gtest.h>

#include <algorithm>

#include "format/keyfile.h"
#include "format/paths.h"
#include "tests/format/format_fixture.h"
#include "tests/support/keyfile_writer.h"

namespace vsk {
namespace {

using namespace fixture;

// A customer file whose names are not in record order; every third row deleted.
DataFileSpec Customers(int n) {
  // Fourteen names, shared out in turn. The number added after them, i / 14, keeps the keys
  // distinct in longer files: record 1 is MILLER0, record 15 is MILLER1.
  static const char* kNames[] = {"MILLER", "ADAMS", "YOUNG", "BAKER", "SMITH", "CLARK", "TURNER",
                                 "EVANS", "HILL",   "DAVIS", "WHITE", "GREEN", "KING",  "LEWIS"};
  DataFileSpec spec;
  spec.fields = {Long("CUS:ID"), String("CUS:NAME", 8)};
  // Key 1, and with it the .K01 file, is by name; key 2 is by ID.
  spec.keys = {{"CUS:BY_NAME", {2}}, {"CUS:BY_ID", {1}}};
  for (int i = 0; i < n; ++i) {
    Row row{i + 1, std::string(kNames[i % 14]) + std::to_string(i / 14)};
    // Records 3, 6, 9 and so on. They still count in NUMRECS but get no key entries, so key order
    // is shorter than record order.
    if (i % 3 == 2) row.Deleted();
    spec.rows.push_back(row);
  }
  return spec;
}

std::vector<std::int64_t> Records(const std::vector<KeyFileEntry>& entries) {
  std::vector<std::int64_t> r;
  for (const KeyFileEntry& e : entries) r.push_back(e.record);
  return r;
}

// The records NxtRec visits from the top, bounded so a fault cannot hang the test.
std::vector<std::int64_t> Forward(ScanFile& scan) {
  // GoTop stands before the first entry, so a step comes before the first look. The end is tested
  // before the push, which keeps the NUMRECS + 1 of that position out of the list.
  std::vector<std::int64_t> seen;
  scan.GoTop();
  for (int guard = 0; guard < 10000; ++guard) {
    scan.NxtRec();
    if (scan.position.at == ScanAt::PastEnd) break;
    seen.push_back(scan.position.current);
  }
  return seen;
}

// Mirror image of Forward: it starts past the last entry and steps back until the scan stands
// before the first.
std::vector<std::int64_t> Backward(ScanFile& scan) {
  std::vector<std::int64_t> seen;
  scan.GoEnd();
  for (int guard = 0; guard < 10000; ++guard) {
    scan.PreRec();
    if (scan.position.at == ScanAt::BeforeFirst) break;
    seen.push_back(scan.position.current);
  }
  return seen;
}

struct TreeCase {
  int rows;
  int leafCapacity, nodeCapacity;
  int levels;  // what the tree comes to
  bool reversePages;
};

class KeyOrderTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(KeyOrderTest, WalksEveryEntryInKeyOrderBothWays) {
  const TreeCase& c = GetParam();
  TempDir dir;
  const DataFileSpec spec = Customers(c.rows);
  WriteDataFile(dir.File("CUSTOMER.DAT"), spec);
  KeyFileSpec key;
  key.keyLength = 8;
  key.entries = KeyEntriesFor(spec, 1);
  key.leafCapacity = c.leafCapacity;
  key.nodeCapacity = c.nodeCapacity;
  key.reversePages = c.reversePages;
  const KeyFileLayout tree = WriteKeyFile(dir.File("CUSTOMER.K01"), key);
  // Checked before the walk, so a change in the fixture cannot quietly turn a deep tree into a
  // flat one that tests less.
  ASSERT_EQ(tree.levels, c.levels);

  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  ASSERT_EQ(scan.position.order, ScanOrder::Key);
  EXPECT_EQ(scan.position.levels, c.levels);
  EXPECT_EQ(scan.position.root, tree.root);

  const std::vector<std::int64_t> expected = Records(key.entries);
  // Two empty lists would agree as well.
  ASSERT_GT(expected.size(), 0u);
  EXPECT_EQ(Forward(scan), expected);
  std::vector<std::int64_t> reversed(expected.rbegin(), expected.rend());
  EXPECT_EQ(Backward(scan), reversed);
  EXPECT_EQ(scan.position.fault, KeyFault::None);
}

// Depth follows from the rows that are not deleted. 40 rows leave 27 entries; at two a page that
// is 14 leaves, then 7, 4 and 2 nodes and the root, five levels.
INSTANTIATE_TEST_SUITE_P(Trees, KeyOrderTest,
                         ::testing::Values(TreeCase{4, 4, 4, 1, false},    // the root is the only leaf
                                           TreeCase{10, 3, 3, 2, false},   // 3 leaves under the root
                                           TreeCase{10, 3, 3, 2, true},
                                           TreeCase{15, 2, 3, 3, false},   // 5 leaves, 2 nodes, the root
                                           TreeCase{15, 2, 3, 3, true},
                                           TreeCase{40, 2, 2, 5, true}));

TEST(KeyOrderTest, EndsOfTheOrder) {
  TempDir dir;
  const DataFileSpec spec = Customers(10);
  WriteDataFile(dir.File("CUSTOMER.DAT"), spec);
  KeyFileSpec key;
  key.keyLength = 8;
  key.entries = KeyEntriesFor(spec, 1);
  key.leafCapacity = 2;
  key.nodeCapacity = 2;
  WriteKeyFile(dir.File("CUSTOMER.K01"), key);
  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  // NUMRECS counts deleted records too, so the position past the end is 11 although the key has
  // seven entries.
  const std::int64_t numrecs = scan.head.cfh.NUMRECS;
  // ADAMS0, record 2, comes first and TURNER0, record 7, last. Neither is an end of the file
  // itself, so record order cannot pass for key order here.
  const std::int64_t first = key.entries.front().record, last = key.entries.back().record;

  // Past the last entry of the last leaf: NUMRECS + 1, and it stays there.
  scan.GoEnd();
  EXPECT_EQ(scan.position.current, numrecs + 1);
  scan.PreRec();
  EXPECT_EQ(scan.position.current, last);
  scan.NxtRec();
  EXPECT_EQ(scan.position.current, numrecs + 1);
  scan.NxtRec();
  EXPECT_EQ(scan.position.current, numrecs + 1);
  EXPECT_EQ(scan.position.at, ScanAt::PastEnd);
  scan.PreRec();
  EXPECT_EQ(scan.position.current, last);

  // Before the first entry of the first leaf: 0, and it stays there.
  scan.GoTop();
  EXPECT_EQ(scan.position.current, 0);
  scan.NxtRec();
  EXPECT_EQ(scan.position.current, first);
  scan.PreRec();
  EXPECT_EQ(scan.position.current, 0);
  scan.PreRec();
  EXPECT_EQ(scan.position.current, 0);
  EXPECT_EQ(scan.position.at, ScanAt::BeforeFirst);
  scan.NxtRec();
  EXPECT_EQ(scan.position.current, first);
}

TEST(KeyOrderTest, RowPositionsRestoreAcrossPages) {
  TempDir dir;
  const DataFileSpec spec = Customers(12);
  WriteDataFile(dir.File("CUSTOMER.DAT"), spec);
  KeyFileSpec key;
  key.keyLength = 8;
  key.entries = KeyEntriesFor(spec, 1);
  key.leafCapacity = 2;
  key.nodeCapacity = 2;
  key.reversePages = true;
  WriteKeyFile(dir.File("CUSTOMER.K01"), key);
  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  // Twelve rows leave eight entries on four leaves: records 2 and 4, 10 and 8, 1 and 5, 7 and 11.
  const std::vector<std::int64_t> order = Records(key.entries);

  scan.GoTop();
  for (int i = 0; i < 4; ++i) scan.NxtRec();
  // The row position carries the record, its leaf page and its place on that page, counted from
  // one.
  const RowPosition row = scan.PutKeyPos();
  EXPECT_EQ(row.record, order[3]);
  EXPECT_EQ(row.keyPos, 2);  // second entry of the second leaf
  // Three steps reach the fourth leaf, so GetKeyPos has to bring back the second one before the
  // scan can step on from there.
  for (int i = 0; i < 3; ++i) scan.NxtRec();
  scan.GetKeyPos(row);
  EXPECT_EQ(scan.position.current, order[3]);
  EXPECT_EQ(scan.position.page.number, row.keyPage);
  scan.NxtRec();  // across the page boundary
  EXPECT_EQ(scan.position.current, order[4]);
  scan.GetKeyPos(row);
  // The first step stays on the leaf, at order[2]; the second follows the link to the leaf before
  // it.
  scan.PreRec();
  scan.PreRec();  // back across the boundary
  EXPECT_EQ(scan.position.current, order[1]);
}

TEST(KeyOrderTest, RecordOrderShowsEveryRecordDeletedOnesIncluded) {
  TempDir dir;
  const DataFileSpec spec = Customers(7);
  WriteDataFile(dir.File("CUSTOMER.DAT"), spec);
  KeyFileSpec key;
  key.entries = KeyEntriesFor(spec, 2);
  WriteKeyFile(dir.File("CUSTOMER.K02"), key);
  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  const std::vector<std::int64_t> all = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Forward(scan), all);
  ASSERT_EQ(scan.SelectOrder(2), 0);
  EXPECT_EQ(Forward(scan), (std::vector<std::int64_t>{1, 2, 4, 5, 7}));  // deleted rows have no entries
  // "Record #" again closes the key file and shows all records.
  ASSERT_EQ(scan.SelectOrder(0), 0);
  EXPECT_FALSE(scan.keyFile().IsOpen());
  EXPECT_EQ(scan.position.order, ScanOrder::Record);
  EXPECT_EQ(Forward(scan), all);
  EXPECT_EQ(Backward(scan), (std::vector<std::int64_t>{7, 6, 5, 4, 3, 2, 1}));
  // Record order's ends.
  scan.GoEnd();
  EXPECT_EQ(scan.position.current, 8);
  scan.NxtRec();
  EXPECT_EQ(scan.position.current, 8);
  scan.GoTop();
  scan.PreRec();
  EXPECT_EQ(scan.position.current, 0);
  // In record order the record number alone restores the row; the key page and position are 0.
  scan.GetKeyPos(RowPosition{5, 0, 0});
  scan.NxtRec();
  EXPECT_EQ(scan.position.current, 6);
}

TEST(KeyOrderTest, MissingOrEmptyKeyFileLeavesRecordOrder) {
  TempDir dir;
  WriteDataFile(dir.File("CUSTOMER.DAT"), Customers(5));
  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  // A failed SelectOrder must leave a scan that can still be walked: record order, with all five
  // records, the deleted one included.
  EXPECT_EQ(scan.SelectOrder(1), kFileNotFound);
  EXPECT_EQ(scan.position.order, ScanOrder::Record);
  EXPECT_EQ(Forward(scan).size(), 5u);
  EXPECT_EQ(scan.SelectOrder(3), kFileNotFound) << "the file has two keys";
  WriteFileBytes(dir.File("CUSTOMER.K02"), "");
  // The file exists but holds no header. Which error comes back is left open; what counts is that
  // it is not 0 and that the key file is closed again.
  EXPECT_NE(scan.SelectOrder(2), 0);
  EXPECT_FALSE(scan.keyFile().IsOpen());
  EXPECT_EQ(Forward(scan).size(), 5u);
}

TEST(KeyOrderTest, KeyWithoutEntries) {
  TempDir dir;
  WriteDataFile(dir.File("CUSTOMER.DAT"), Customers(3));
  WriteKeyFile(dir.File("CUSTOMER.K01"), KeyFileSpec{8, {}});
  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  // A key without entries is valid, not a fault: the order is selected, and each walk ends at its
  // first step.
  ASSERT_EQ(scan.SelectOrder(1), 0);
  EXPECT_TRUE(Forward(scan).empty());
  EXPECT_TRUE(Backward(scan).empty());
}

TEST(KeyFileNameTest, NamesAreBuiltFromTheDataFilesOwnName) {
  struct Case { const char* data; int k; const char* key; };
  // The key number becomes two hex digits: 10 gives 0A, 16 gives 10, 255 gives FF. The file name
  // is cut at its first dot, so ARCH.V2.DAT becomes ARCH, while dots in folder names stay. Blanks
  // at the end are dropped.
  const Case cases[] = {
      {"C:\\DATA\\CUSTOMER.DAT", 1, "C:\\DATA\\CUSTOMER.K01"},
      {"/home/u/data.2024/orders.dat", 2, "/home/u/data.2024/orders.K02"},
      {"/home/u/data.2024/NOEXT", 1, "/home/u/data.2024/NOEXT.K01"},
      {"ORDERS.DAT  ", 9, "ORDERS.K09"},
      {"ORDERS.DAT", 10, "ORDERS.K0A"},
      {"ORDERS.DAT", 11, "ORDERS.K0B"},
      {"ORDERS.DAT", 16, "ORDERS.K10"},
      {"ORDERS.DAT", 255, "ORDERS.KFF"},
      {"A:ARCH.V2.DAT", 1, "A:ARCH.K01"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyFilePath(c.data, c.k), c.key) << c.data;
}

TEST(KeyFileNameTest, KeyFileIsFoundInAnyCase) {
  TempDir dir;
  const DataFileSpec spec = Customers(4);
  WriteDataFile(dir.File("cust.dat"), spec);
  KeyFileSpec key;
  key.keyLength = 8;
  key.entries = KeyEntriesFor(spec, 1);
  WriteKeyFile(dir.File("CUST.k01"), key);
  ScanFile scan;
  OpenScan(scan, dir.File("cust.dat"));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  // The path is the name found on disk, not the cust.K01 that the data file's name leads to.
  EXPECT_EQ(scan.keyFile().path(), dir.File("CUST.k01"));
  EXPECT_EQ(Forward(scan), Records(key.entries));
}

// A key file written page by page: header, then the given pages.
std::string KeyFileOf(std::int32_t root, int levels, const std::vector<std::string>& pages) {
  // The header takes 512 bytes, the size of one page, so the first page passed in is page 1. Root
  // and levels are written as single bytes, at offsets 0 and 33, which is enough for the small
  // numbers used here.
  std::string header(512, '\0');
  header[0] = static_cast<char>(root);
  header[33] = static_cast<char>(levels);
  std::string file = header;
  for (const std::string& p : pages) file += p;
  return file;
}

TEST(DamagedKeyFileTest, EntryCountsAreCutToThePage) {
  TempDir dir;
  std::vector<KeyFileEntry> entries;
  for (int i = 1; i <= 62; ++i) entries.push_back(KeyFileEntry{"k", i});
  // A count of 200 where 62 four-byte keys fit (13 + 62 x 8 = 509 bytes).
  WriteFileBytes(dir.File("K.K01"), KeyFileOf(1, 1, {KeyPageBytes(4, entries, 0, 0, 200)}));
  BinFile file(kKeyPageSize);
  ASSERT_EQ(file.Open(dir.File("K.K01"), Access::ReadOnlyDenyNone), 0);
  KeyPage page;
  ASSERT_EQ(ReadKeyPage(file, 1, 4, page), 0);
  // The header keeps the stored count as it is, while the entries stop at the end of the page:
  // (512 - 13) / 8 is 62.
  EXPECT_EQ(page.header.count, 200);
  ASSERT_EQ(page.entries.size(), 62u);
  EXPECT_EQ(page.entries.back().value, 62);
  // A key too long for any entry gives none.
  ASSERT_EQ(ReadKeyPage(file, 1, 600, page), 0);
  // (512 - 13) / 604 is 0. The page object is used again, so the 62 entries of the read before
  // must be gone.
  EXPECT_TRUE(page.entries.empty());
}

TEST(DamagedKeyFileTest, PageOutsideTheFileReadsEmpty) {
  TempDir dir;
  const std::vector<KeyFileEntry> entries = {{"a", 1}, {"b", 2}};
  WriteFileBytes(dir.File("K.K01"), KeyFileOf(1, 1, {KeyPageBytes(4, entries, 0, 0)}));
  BinFile file(kKeyPageSize);
  ASSERT_EQ(file.Open(dir.File("K.K01"), Access::ReadOnlyDenyNone), 0);
  KeyPage page;
  // A good read comes first, so the checks below also prove that a failed read clears what the
  // page held.
  ASSERT_EQ(ReadKeyPage(file, 1, 4, page), 0);
  ASSERT_EQ(page.entries.size(), 2u);
  // The file ends after page 1, so 2 is the first number outside it. 0x7FFFFFFF times 512 does not
  // fit in 32 bits, which tries the offset arithmetic.
  for (std::int32_t p : {2, 99, -1, 0x7FFFFFFF}) {
    EXPECT_NE(ReadKeyPage(file, p, 4, page), 0);
    EXPECT_TRUE(page.entries.empty()) << p;
    EXPECT_FALSE(page.inFile);
    EXPECT_EQ(page.header.next, 0);
  }
}

TEST(DamagedKeyFileTest, LinksToPagesOutsideTheFileEndTheWalk) {
  TempDir dir;
  WriteDataFile(dir.File("CUSTOMER.DAT"), Customers(5));
  const std::vector<KeyFileEntry> leaf = {{"a", 1}, {"b", 2}};
  // Root page 1 points at leaf 2, whose next link names page 40.
  const std::vector<KeyFileEntry> root = {{"b", 2}};
  // In the root the number beside a key is the child page, in a leaf it is the record. The third
  // and fourth arguments of KeyPageBytes are the next and previous links.
  WriteFileBytes(dir.File("CUSTOMER.K01"),
                 KeyFileOf(1, 2, {KeyPageBytes(8, root, 0, 0), KeyPageBytes(8, leaf, 40, 0)}));
  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  EXPECT_EQ(Forward(scan), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(scan.position.fault, KeyFault::PageOutsideFile);
  EXPECT_EQ(scan.position.faultPage, 40);
  // A root outside the file cannot be right: record order, and the reason.
  WriteFileBytes(dir.File("CUSTOMER.K01"), KeyFileOf(7, 3, {}));
  // The header names root 7 but no pages follow it. The scan was in key order until now and must
  // fall back to record order, deleted record 3 included.
  EXPECT_EQ(scan.SelectOrder(1), kRecordNotAvailable);
  EXPECT_NE(scan.keyFile().error().detail.find("root page 7"), std::string::npos) << scan.keyFile().error().detail;
  EXPECT_EQ(scan.position.order, ScanOrder::Record);
  EXPECT_EQ(Forward(scan), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST(DamagedKeyFileTest, LeavesLinkedInACycleDoNotHang) {
  TempDir dir;
  WriteDataFile(dir.File("CUSTOMER.DAT"), Customers(5));
  // Leaves 1 -> 2 -> 3 -> 1 and back the other way; the root is leaf 1.
  const std::vector<KeyFileEntry> a = {{"a", 1}}, b = {{"b", 2}}, c = {{"c", 3}};
  WriteFileBytes(dir.File("CUSTOMER.K01"),
                 KeyFileOf(1, 1, {KeyPageBytes(8, a, 2, 3), KeyPageBytes(8, b, 3, 1), KeyPageBytes(8, c, 1, 2)}));
  ScanFile scan;
  OpenScan(scan, dir.File("CUSTOMER.DAT"));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  const std::vector<std::int64_t> forward = Forward(scan);
  // A walk may not give more entries than the file has records. The test holds to that bound and
  // leaves open where in the cycle the walk stops.
  EXPECT_LE(forward.size(), 5u);
  EXPECT_EQ(scan.position.at, ScanAt::PastEnd);
  EXPECT_EQ(scan.position.fault, KeyFault::Cycle);
  const std::vector<std::int64_t> backward = Backward(scan);
  EXPECT_LE(backward.size(), 5u);
  EXPECT_EQ(scan.position.fault, KeyFault::Cycle);
  // Empty pages linked in a cycle: one NxtRec call must end as well.
  const std::vector<KeyFileEntry> none;
  // Two empty pages that name each other offer no entry to stop at, so the search for one would go
  // round inside a single call, where the guard in Forward could not end it.
  WriteFileBytes(dir.File("CUSTOMER.K01"), KeyFileOf(1, 1, {KeyPageBytes(8, none, 2, 2), KeyPageBytes(8, none, 1, 1)}));
  ASSERT_EQ(scan.SelectOrder(1), 0);
  scan.NxtRec();
  EXPECT_EQ(scan.position.at, ScanAt::PastEnd);
  scan.GoEnd();
  scan.PreRec();
  EXPECT_EQ(scan.position.at, ScanAt::BeforeFirst);
}

TEST(DamagedKeyFileTest, AnEntryNamingNoRecordOfTheFileEndsTheWalk) {
  TempDir dir;
  WriteDataFile(dir.File("CUSTOMER.DAT"), Customers(40));
  struct Case {
    const char* what;
    std::int32_t bad;
  };
  // 41 and 0 are the trickiest: they are the very numbers position.current takes past the end and
  // before the first entry, so a bad entry could pass for a regular end of the order.
  for (const Case& c : {Case{"past NUMRECS", 999}, Case{"NUMRECS + 1", 41}, Case{"zero", 0}, Case{"negative", -5}}) {
    // Two linked leaves under a root; the bad entry is the second of the first leaf.
    const std::vector<KeyFileEntry> left = {{"a", 38}, {"b", c.bad}, {"c", 18}}, right = {{"d", 39}, {"e", 2}};
    const std::vector<KeyFileEntry> root = {{"c", 2}, {"e", 3}};
    WriteFileBytes(dir.File("CUSTOMER.K01"),
                   KeyFileOf(1, 2, {KeyPageBytes(8, root, 0, 0), KeyPageBytes(8, left, 3, 0), KeyPageBytes(8, right, 0, 2)}));
    ScanFile scan;
    OpenScan(scan, dir.File("CUSTOMER.DAT"));
    ASSERT_EQ(scan.SelectOrder(1), 0) << c.what;
    // 38 lies ahead of the bad entry on page 2, and the walk stops there instead of skipping on to
    // 18.
    EXPECT_EQ(Forward(scan), (std::vector<std::int64_t>{38})) << c.what;
    EXPECT_EQ(scan.position.at, ScanAt::PastEnd);
    EXPECT_EQ(scan.position.fault, KeyFault::RecordOutsideFile) << c.what;
    EXPECT_EQ(KeyFaultText(scan.position),
              "page 2 entry 2 names record " + std::to_string(c.bad) + ", which the data file does not hold");
    // A further step changes nothing.
    scan.NxtRec();
    EXPECT_EQ(scan.position.at, ScanAt::PastEnd);
    // Going back gives 2 and 39 from page 3, then 18 from page 2, and stops at the bad entry from
    // the other side, so 38 is out of reach.
    EXPECT_EQ(Backward(scan), (std::vector<std::int64_t>{2, 39, 18})) << c.what;
    EXPECT_EQ(scan.position.at, ScanAt::BeforeFirst);
    EXPECT_EQ(scan.position.fault, KeyFault::RecordOutsideFile) << c.what;
  }
}

}  // namespace
}  // namespace vsk
