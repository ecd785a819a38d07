#include "runtime/storage/keyedtable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "tests/support/storage_env.h"

namespace vsk {
namespace {

namespace fs = std::filesystem;

// A table of items: number, name (8), code (2), quantity, flag.
enum { NUM, NAME, CODE, QTY, FLAG };
enum { ITM_KEY1, ITM_KEY2, ITM_KEY3 };

TableDesc ItemsDesc() {
  return {"Items",
          {{"NUM", ColumnType::Long, 0},
           {"NAME", ColumnType::String, 8},
           {"CODE", ColumnType::String, 2},
           {"QTY", ColumnType::Short, 0},
           {"FLAG", ColumnType::Byte, 0}},
          {{"ITM_KEY1", {"NUM"}, true, false},
           {"ITM_KEY2", {"NAME", "NUM"}, false, false},
           {"ITM_KEY3", {"CODE"}, true, true}}};
}

using testing::OtherStation;

class KeyedTableTest : public testing::StorageDirTest {
 protected:
  KeyedTableTest() : StorageDirTest("vsk_keyed_") {}

  static Row Item(long num, std::string name, std::string code, long qty = 0, long flag = 0) {
    return {{num, {}}, {0, std::move(name)}, {0, std::move(code)}, {qty, {}}, {flag, {}}};
  }
  static void Add(KeyedTable& t, long num, std::string name, std::string code) {
    t.SetRow(Item(num, std::move(name), std::move(code)));
    ASSERT_EQ(t.Add(), kNoError) << LastError().detail;
  }
  // Numbers of the records read forward from the current position.
  static std::vector<long> ReadForward(KeyedTable& t) {
    std::vector<long> nums;
    while (t.Next() == kNoError) nums.push_back(static_cast<long>(t.CurrentRow()[NUM].number));
    EXPECT_EQ(LastError().code, kRecordNotAvailable);
    return nums;
  }
  void Filled(KeyedTable& t) {
    ASSERT_EQ(t.Create(), kNoError);
    ASSERT_EQ(t.Open(), kNoError);
    Add(t, 3, "carter", "c3");
    Add(t, 1, "ADAMS", "a1");
    Add(t, 2, "Baker", "b2");
    Add(t, 4, "adams", "A1");
  }
  // The storage file with those four items, the table closed again.
  void MakeFilled() {
    KeyedTable t(ItemsDesc(), dir);
    Filled(t);
  }
};

TEST_F(KeyedTableTest, OpenCreateAndAlreadyOpen) {
  KeyedTable t(ItemsDesc(), dir, "somewhere/!Items");
  EXPECT_EQ(t.name(), "somewhere/!Items");
  EXPECT_EQ(t.Open(), kFileNotFound);  // no storage file yet
  EXPECT_FALSE(fs::exists(StoragePath(dir)));  // and opening made none
  EXPECT_FALSE(t.IsOpen());

  ASSERT_EQ(t.Create(), kNoError);
  ASSERT_EQ(t.Open(), kNoError);
  EXPECT_EQ(t.Open(), kAlreadyOpen);
  EXPECT_TRUE(t.IsOpen());
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM sqlite_schema WHERE type = 'index'"), 3);
  // Several copies share the file through the WAL journal.
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'wal'"), 1);

  // A second table in the same storage file is missing until created.
  TableDesc other = ItemsDesc();
  other.name = "Other";
  for (auto& k : other.keys) k.name = "OTH" + k.name.substr(3);
  KeyedTable o(other, dir);
  EXPECT_EQ(o.Open(), kFileNotFound);
  EXPECT_NE(LastError().detail.find("Other"), std::string::npos);
  ASSERT_EQ(o.Create(), kNoError);
  EXPECT_EQ(o.Open(), kNoError);
}

TEST_F(KeyedTableTest, CreateInMissingDirectoryFails) {
  KeyedTable t(ItemsDesc(), dir + "/no/such/dir");
  EXPECT_EQ(t.Create(), kFileNotFound);
  EXPECT_EQ(t.Open(), kFileNotFound);
}

TEST_F(KeyedTableTest, GetFindsByKeyAndLeavesBufferWhenNotFound) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);

  t.SetRow(Item(2, "", ""));
  ASSERT_EQ(t.Get(ITM_KEY1), kNoError);
  EXPECT_EQ(t.CurrentRow()[NAME].text, "Baker   ");  // texts are blank-padded to their width

  // Names compare without case; of equal keys the first in key order is read.
  t.SetRow(Item(1, "adams", ""));
  ASSERT_EQ(t.Get(ITM_KEY2), kNoError);
  EXPECT_EQ(t.CurrentRow()[CODE].text, "a1");

  // The code key compares case: "a1" and "A1" are different records.
  t.SetRow(Item(0, "", "A1"));
  ASSERT_EQ(t.Get(ITM_KEY3), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 4);

  t.SetRow(Item(99, "nobody", "zz"));
  EXPECT_EQ(t.Get(ITM_KEY1), kRecordNotFound);
  EXPECT_EQ(t.CurrentRow()[NAME].text, "nobody  ");
}

TEST_F(KeyedTableTest, NextAndPreviousFollowKeyOrder) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);

  ASSERT_EQ(t.SetOrder(ITM_KEY2), kNoError);
  EXPECT_EQ(ReadForward(t), (std::vector<long>{1, 4, 2, 3}));  // ADAMS, adams, Baker, carter
  EXPECT_EQ(t.Next(), kRecordNotAvailable);                   // stays at the end
  EXPECT_EQ(t.CurrentRow()[NUM].number, 3);                   // buffer keeps the last record

  ASSERT_EQ(t.SetOrder(ITM_KEY2), kNoError);
  std::vector<long> back;
  while (t.Previous() == kNoError) back.push_back(static_cast<long>(t.CurrentRow()[NUM].number));
  EXPECT_EQ(LastError().code, kRecordNotAvailable);
  EXPECT_EQ(back, (std::vector<long>{3, 2, 4, 1}));

  // Case-sensitive order: "A1" < "a1" < "b2" < "c3".
  ASSERT_EQ(t.SetOrder(ITM_KEY3), kNoError);
  EXPECT_EQ(ReadForward(t), (std::vector<long>{4, 1, 2, 3}));

  // Turning round reads the neighbour, not the same record again.
  ASSERT_EQ(t.SetOrder(ITM_KEY1), kNoError);
  ASSERT_EQ(t.Next(), kNoError);
  ASSERT_EQ(t.Next(), kNoError);
  ASSERT_EQ(t.Next(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 3);
  ASSERT_EQ(t.Previous(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 2);

  // Next without any order set has nothing to read.
  KeyedTable u(ItemsDesc(), dir);
  ASSERT_EQ(u.Open(), kNoError);
  EXPECT_EQ(u.Next(), kRecordNotAvailable);
}

TEST_F(KeyedTableTest, SetPositionsAtOrAfterPartialKeyValues) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);
  const ColumnDesc& num = t.desc().columns[NUM];

  struct Case {
    std::string name;
    Value num;
    bool forward;
    long expect;  // 0: end of table
  };
  const std::vector<Case> cases = {
      {"b", LowestValue(num), true, 2},          // first name at or after "b": Baker
      {"BAKER", HighestValue(num), true, 3},     // after every BAKER: carter
      {"BAKER", HighestValue(num), false, 2},    // last at or before: Baker itself
      {"adams", LowestValue(num), false, 0},     // nothing before the first ADAMS
      {"adams", {1, {}}, true, 1},               // ADAMS 1 itself
      {"adams", {2, {}}, true, 4},               // adams 4 after it
      {"zz", LowestValue(num), true, 0},
      {"zz", LowestValue(num), false, 3},
  };
  for (const Case& c : cases) {
    Row r = Item(0, c.name, "");
    r[NUM] = c.num;
    t.SetRow(r);
    ASSERT_EQ(t.Set(ITM_KEY2), kNoError);
    int rc = c.forward ? t.Next() : t.Previous();
    if (c.expect == 0) {
      EXPECT_EQ(rc, kRecordNotAvailable) << c.name;
    } else {
      ASSERT_EQ(rc, kNoError) << c.name;
      EXPECT_EQ(t.CurrentRow()[NUM].number, c.expect) << c.name << (c.forward ? " next" : " previous");
    }
  }

  // Reading backwards from 99999 in number order finds the highest number below it.
  Add(t, 100000, "big", "zz");
  t.SetRow(Item(99999, "", ""));
  ASSERT_EQ(t.Set(ITM_KEY1), kNoError);
  ASSERT_EQ(t.Previous(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 4);
}

TEST_F(KeyedTableTest, DuplicateKeysAreRefusedWith40) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);
  std::int64_t n = 0;

  t.SetRow(Item(2, "again", "x9"));  // number 2 exists
  EXPECT_EQ(t.Add(), kDuplicateKey);
  EXPECT_NE(LastError().detail.find("UNIQUE"), std::string::npos) << LastError().detail;
  ASSERT_EQ(t.Records(n), kNoError);
  EXPECT_EQ(n, 4);

  t.SetRow(Item(5, "other", "a1"));  // code "a1" exists; "A1" too, as another key value
  EXPECT_EQ(t.Add(), kDuplicateKey);
  t.SetRow(Item(5, "other", "B2"));  // "B2" differs from "b2" by case only: allowed
  EXPECT_EQ(t.Add(), kNoError);

  // Rewriting a record onto another's unique key fails and changes nothing.
  t.SetRow(Item(3, "", ""));
  ASSERT_EQ(t.Get(ITM_KEY1), kNoError);
  Row r = t.CurrentRow();
  r[NUM].number = 1;
  t.SetRow(r);
  EXPECT_EQ(t.Put(), kDuplicateKey);
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM Items WHERE NUM = 3"), 1);
}

TEST_F(KeyedTableTest, RowChangedThroughAnotherConnectionGives89) {
  KeyedTable a(ItemsDesc(), dir);
  Filled(a);
  KeyedTable b(ItemsDesc(), dir);  // a second station
  ASSERT_EQ(b.Open(), kNoError);

  a.SetRow(Item(2, "", ""));
  ASSERT_EQ(a.Get(ITM_KEY1), kNoError);
  b.SetRow(Item(2, "", ""));
  ASSERT_EQ(b.Get(ITM_KEY1), kNoError);

  Row rb = b.CurrentRow();
  rb[QTY].number = 7;
  b.SetRow(rb);
  ASSERT_EQ(b.Put(), kNoError);

  Row ra = a.CurrentRow();
  ra[NAME].text = "mine";
  a.SetRow(ra);
  EXPECT_EQ(a.Put(), kChangedByOther);
  OtherStation raw(dir);
  EXPECT_EQ(raw.Number("SELECT QTY FROM Items WHERE NUM = 2"), 7);
  EXPECT_EQ(raw.Number("SELECT count(*) FROM Items WHERE NAME = 'mine'"), 0);

  // Read again, the write goes through; a put of the same row twice is fine.
  ASSERT_EQ(a.Get(ITM_KEY1), kNoError);
  ra = a.CurrentRow();
  ra[NAME].text = "mine";
  a.SetRow(ra);
  EXPECT_EQ(a.Put(), kNoError);
  EXPECT_EQ(a.Put(), kNoError);
  EXPECT_EQ(raw.Number("SELECT QTY FROM Items WHERE NAME = 'mine    '"), 7);

  // A record deleted by the other station counts as changed.
  b.SetRow(Item(2, "", ""));
  ASSERT_EQ(b.Get(ITM_KEY1), kNoError);
  ASSERT_EQ(b.Delete(), kNoError);
  EXPECT_EQ(a.Put(), kChangedByOther);

  // Writing back with no record read.
  KeyedTable c(ItemsDesc(), dir);
  ASSERT_EQ(c.Open(), kNoError);
  EXPECT_EQ(c.Put(), kRecordNotAvailable);
  EXPECT_EQ(c.Delete(), kRecordNotAvailable);
}

TEST_F(KeyedTableTest, ReadOnlyOrLockedStorageGives5) {
  MakeFilled();
  // Opened read only: reading works, every write is refused by SQLite.
  KeyedTable ro(ItemsDesc(), dir);
  ASSERT_EQ(ro.Open(TableAccess::ReadOnlyShared), kNoError);
  ro.SetRow(Item(1, "", ""));
  ASSERT_EQ(ro.Get(ITM_KEY1), kNoError);
  EXPECT_EQ(ro.Put(), kAccessDenied);
  EXPECT_EQ(ro.Delete(), kAccessDenied);
  ro.SetRow(Item(9, "new", "n9"));
  EXPECT_EQ(ro.Add(), kAccessDenied);
  EXPECT_NE(LastError().detail.find("readonly"), std::string::npos) << LastError().detail;
  ro.Close();

  // Another copy in the middle of a write: a write here waits, then fails with 5.
  {
    KeyedTable t(ItemsDesc(), dir);
    ASSERT_EQ(t.Open(), kNoError);
    OtherStation other(dir);
    other.Exec("BEGIN IMMEDIATE");
    t.SetRow(Item(9, "new", "n9"));
    EXPECT_EQ(t.Add(), kAccessDenied);
    EXPECT_NE(LastError().detail.find("locked"), std::string::npos) << LastError().detail;
    EXPECT_EQ(t.Begin(), kAccessDenied);
    other.Exec("ROLLBACK");
    EXPECT_EQ(t.Add(), kNoError);
  }

  // Another program holding the storage exclusively: the open fails with 5.
  {
    OtherStation other(dir);
    other.Exec("PRAGMA locking_mode=EXCLUSIVE");
    other.Exec("BEGIN EXCLUSIVE");
    other.Exec("COMMIT");
    KeyedTable t(ItemsDesc(), dir);
    EXPECT_EQ(t.Open(), kAccessDenied);
    EXPECT_FALSE(t.IsOpen());
  }
}

TEST_F(KeyedTableTest, ReadOnlyStorageFileGives5) {
  MakeFilled();
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  ASSERT_EQ(chmod(StoragePath(dir).c_str(), 0444), 0);
  KeyedTable t(ItemsDesc(), dir);
  EXPECT_EQ(t.Open(), kAccessDenied);
  EXPECT_FALSE(t.IsOpen());
}

TEST_F(KeyedTableTest, DamagedIndexGives46AndRebuildRepairsIt) {
  MakeFilled();
  // Damage: the schema of ITM_KEY1 and ITM_KEY2 is swapped onto each other's
  // b-tree, so each index holds the other one's entries.
  {
    OtherStation raw(dir);
    long long r1 = raw.Number("SELECT rootpage FROM sqlite_schema WHERE name = 'ITM_KEY1'");
    long long r2 = raw.Number("SELECT rootpage FROM sqlite_schema WHERE name = 'ITM_KEY2'");
    raw.Exec("PRAGMA writable_schema=ON");
    raw.Exec("UPDATE sqlite_schema SET rootpage = CASE name WHEN 'ITM_KEY1' THEN " + std::to_string(r2) +
             " ELSE " + std::to_string(r1) + " END WHERE name IN ('ITM_KEY1', 'ITM_KEY2')");
  }
  const std::string problems = "SELECT count(*) FROM pragma_integrity_check('Items') WHERE integrity_check <> 'ok'";
  KeyedTable t(ItemsDesc(), dir);
  EXPECT_EQ(t.Open(), kKeysNeedRebuild);
  EXPECT_NE(LastError().detail.find("missing from index"), std::string::npos) << LastError().detail;
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(OtherStation(dir).Number(problems) > 0, true);

  ASSERT_EQ(t.BuildKeys(), kNoError);
  ASSERT_EQ(t.Open(), kNoError);
  EXPECT_EQ(OtherStation(dir).Number(problems), 0);
  ASSERT_EQ(t.SetOrder(ITM_KEY2), kNoError);
  EXPECT_EQ(ReadForward(t), (std::vector<long>{1, 4, 2, 3}));
}

TEST_F(KeyedTableTest, MissingOrRedefinedIndexGives46) {
  MakeFilled();
  OtherStation(dir).Exec("DROP INDEX ITM_KEY2");
  KeyedTable t(ItemsDesc(), dir);
  EXPECT_EQ(t.Open(), kKeysNeedRebuild);
  ASSERT_EQ(t.BuildKeys(), kNoError);
  EXPECT_EQ(t.Open(), kNoError);
  t.Close();

  // Declared with case where the key compares without it.
  OtherStation(dir).Exec("DROP INDEX ITM_KEY2; CREATE INDEX ITM_KEY2 ON Items(NAME COLLATE BINARY, NUM)");
  EXPECT_EQ(t.Open(), kKeysNeedRebuild);
  ASSERT_EQ(t.BuildKeys(), kNoError);
  ASSERT_EQ(t.Open(), kNoError);
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%ITM_KEY2%COLLATE NOCASE%'"),
            1);
  t.Close();

  // A unique key whose index went missing while duplicates came in cannot be rebuilt.
  OtherStation(dir).Exec("DROP INDEX ITM_KEY1; INSERT INTO Items VALUES (1, 'twin    ', 'tw', 0, 0)");
  EXPECT_EQ(t.Open(), kKeysNeedRebuild);
  EXPECT_EQ(t.BuildKeys(), kDuplicateKey);
  EXPECT_EQ(t.Open(), kKeysNeedRebuild);
}

TEST_F(KeyedTableTest, TableWhoseColumnsDifferGives47) {
  struct Case {
    const char* what;
    const char* sql;
  };
  const std::vector<Case> cases = {
      {"a column missing", "CREATE TABLE Items (NUM INT32 NOT NULL, NAME CHAR(8) NOT NULL COLLATE NOCASE, CODE CHAR(2) NOT NULL, QTY INT16 NOT NULL)"},
      {"a text of another width", "CREATE TABLE Items (NUM INT32 NOT NULL, NAME CHAR(9) NOT NULL COLLATE NOCASE, CODE CHAR(2) NOT NULL, QTY INT16 NOT NULL, FLAG UINT8 NOT NULL)"},
      {"another name", "CREATE TABLE Items (NUM INT32 NOT NULL, NAM CHAR(8) NOT NULL COLLATE NOCASE, CODE CHAR(2) NOT NULL, QTY INT16 NOT NULL, FLAG UINT8 NOT NULL)"},
      {"a LONG as SHORT", "CREATE TABLE Items (NUM INT16 NOT NULL, NAME CHAR(8) NOT NULL COLLATE NOCASE, CODE CHAR(2) NOT NULL, QTY INT16 NOT NULL, FLAG UINT8 NOT NULL)"},
      {"text compared with case", "CREATE TABLE Items (NUM INT32 NOT NULL, NAME CHAR(8) NOT NULL, CODE CHAR(2) NOT NULL, QTY INT16 NOT NULL, FLAG UINT8 NOT NULL)"},
  };
  for (const Case& c : cases) {
    fs::remove(StoragePath(dir));
    OtherStation(dir).Exec(c.sql);
    KeyedTable t(ItemsDesc(), dir);
    EXPECT_EQ(t.Open(), kTableMismatch) << c.what;
    EXPECT_FALSE(t.IsOpen()) << c.what;
    EXPECT_EQ(t.Create(), kNoError) << c.what;  // an existing table is left as it is
    EXPECT_EQ(t.Open(), kTableMismatch) << c.what;
  }
}

TEST_F(KeyedTableTest, PositionsReadAndResetRecords) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);
  t.SetRow(Item(4, "", ""));
  ASSERT_EQ(t.Get(ITM_KEY1), kNoError);  // adams
  const std::string pos = t.Position(ITM_KEY2);
  ASSERT_FALSE(pos.empty());

  t.SetRow(Item(3, "", ""));
  ASSERT_EQ(t.Get(ITM_KEY1), kNoError);
  ASSERT_EQ(t.Reget(pos), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 4);

  // Reset: both directions read the positioned record first.
  ASSERT_EQ(t.Reset(ITM_KEY2, pos), kNoError);
  ASSERT_EQ(t.Next(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 4);
  ASSERT_EQ(t.Next(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 2);
  ASSERT_EQ(t.Reset(ITM_KEY2, pos), kNoError);
  ASSERT_EQ(t.Previous(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 4);
  ASSERT_EQ(t.Previous(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 1);

  // A position taken in one key's order serves another key.
  ASSERT_EQ(t.Reset(ITM_KEY1, pos), kNoError);
  ASSERT_EQ(t.Next(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 4);

  // The record gone: Reget fails, Reset still lands between its neighbours.
  t.SetRow(Item(4, "", ""));
  ASSERT_EQ(t.Get(ITM_KEY1), kNoError);
  ASSERT_EQ(t.Delete(), kNoError);
  EXPECT_EQ(t.Reget(pos), kRecordNotFound);
  ASSERT_EQ(t.Reset(ITM_KEY2, pos), kNoError);
  ASSERT_EQ(t.Next(), kNoError);
  EXPECT_EQ(t.CurrentRow()[NUM].number, 2);

  for (const char* bad : {"", "K", "K1;R", "K9;R1;", "K1;R1;T99:abc", "K1;R1;N5;", "garbage"})
    EXPECT_EQ(t.Reget(bad), kRecordNotFound) << bad;
  EXPECT_EQ(t.Reset(ITM_KEY2, "K0;R1;"), kRecordNotFound);  // no number where KEY1 has one
}

// Another copy deleted the record of a position and added one in its place:
// the position does not come to name the new record.
TEST_F(KeyedTableTest, APositionNeverNamesARecordAddedLater) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);
  std::int64_t count = 0;
  ASSERT_EQ(t.Records(count), kNoError);
  t.SetOrder(ITM_KEY1);
  ASSERT_EQ(t.Previous(), kNoError);  // the last added, with the highest row number
  const std::string pos = t.Position(ITM_KEY1);
  const long num = static_cast<long>(t.CurrentRow()[NUM].number);
  {
    OtherStation other(dir);
    other.Exec("DELETE FROM Items WHERE NUM = " + std::to_string(num));
  }
  KeyedTable third(ItemsDesc(), dir);
  ASSERT_EQ(third.Open(), kNoError);
  third.SetRow(Item(num, "newcomer", "nw"));  // even with the same key value
  ASSERT_EQ(third.Add(), kNoError);
  EXPECT_NE(third.Position(ITM_KEY1), pos);
  EXPECT_EQ(t.Reget(pos), kRecordNotFound);
  EXPECT_EQ(t.Reset(ITM_KEY1, pos), kNoError);  // a walk from there still finds its neighbours

  // A row whose key values were changed under the position is not taken for it.
  t.SetRow(Item(1, "", ""));
  ASSERT_EQ(t.Get(ITM_KEY1), kNoError);
  const std::string first = t.Position(ITM_KEY2);
  OtherStation(dir).Exec("UPDATE Items SET NAME = 'renamed ' WHERE NUM = 1");
  EXPECT_EQ(t.Reget(first), kRecordNotFound);
  ASSERT_EQ(t.Reget(t.Position(ITM_KEY1)), kNoError);  // by number it is still the same record
  EXPECT_EQ(t.CurrentRow()[NAME].text, "renamed ");
}

// Rows written by another program with values that do not fit their columns
// (a number beyond 32 bits, a text longer than its width, a text in a number
// column): every walk reads each row once and ends.
TEST_F(KeyedTableTest, WalksOverValuesThatDoNotFitTheirColumnsEnd) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);
  OtherStation(dir).Exec(
      "INSERT INTO Items VALUES (4294967301, 'far     ', 'f1', 0, 0), (7, 'a name much longer than eight', 'f2', 0, 0),"
      " ('text', 'texted  ', 'f3', 0, 0), (8, 'zz      ', 'f4', 99999, 300)");
  std::int64_t count = 0;
  ASSERT_EQ(t.Records(count), kNoError);
  for (int key : {ITM_KEY1, ITM_KEY2, ITM_KEY3}) {
    for (bool forward : {true, false}) {
      ASSERT_EQ(t.SetOrder(key), kNoError);
      std::int64_t n = 0;
      while ((forward ? t.Next() : t.Previous()) == kNoError && n <= count) ++n;
      EXPECT_EQ(n, count) << "key " << key << (forward ? " forward" : " back");
    }
  }
  // The values come out fitted to their columns.
  t.SetOrder(ITM_KEY3);
  std::vector<Row> rows;
  while (t.Next() == kNoError) rows.push_back(t.CurrentRow());
  bool sawLong = false;
  for (const Row& r : rows) {
    EXPECT_EQ(r[NAME].text.size(), 8u);
    if (r[CODE].text == "f2") sawLong = r[NAME].text == "a name m";
    if (r[CODE].text == "f1") {
      EXPECT_EQ(r[NUM].number, 5);  // the low 32 bits
    }
  }
  EXPECT_TRUE(sawLong);
}

TEST_F(KeyedTableTest, DeleteWhileReadingForwardGoesOn) {
  KeyedTable t(ItemsDesc(), dir);
  Filled(t);
  t.SetRow(Item(2, "", ""));
  ASSERT_EQ(t.Set(ITM_KEY1), kNoError);
  while (t.Next() == kNoError) ASSERT_EQ(t.Delete(), kNoError);
  EXPECT_EQ(LastError().code, kRecordNotAvailable);
  std::int64_t n = 0;
  ASSERT_EQ(t.Records(n), kNoError);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(t.Delete(), kRecordNotAvailable);  // no current record any more
}

TEST_F(KeyedTableTest, BatchCommitsOrRollsBackTogether) {
  KeyedTable t(ItemsDesc(), dir);
  ASSERT_EQ(t.Create(), kNoError);
  ASSERT_EQ(t.Open(), kNoError);
  std::int64_t n = 0;

  ASSERT_EQ(t.Begin(), kNoError);
  Add(t, 1, "one", "01");
  Add(t, 2, "two", "02");
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM Items"), 0);  // others see nothing yet
  ASSERT_EQ(t.Rollback(), kNoError);
  ASSERT_EQ(t.Records(n), kNoError);
  EXPECT_EQ(n, 0);

  ASSERT_EQ(t.Begin(), kNoError);
  Add(t, 1, "one", "01");
  Row r = t.CurrentRow();
  r[QTY].number = 5;
  t.SetRow(r);
  ASSERT_EQ(t.Put(), kNoError);  // a write back inside the batch
  Add(t, 2, "two", "02");
  ASSERT_EQ(t.Commit(), kNoError);
  EXPECT_EQ(OtherStation(dir).Number("SELECT QTY FROM Items WHERE NUM = 1"), 5);
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM Items"), 2);
}

TEST_F(KeyedTableTest, ValuesKeepEveryByteAndFitTheirColumns) {
  KeyedTable t(ItemsDesc(), dir);
  ASSERT_EQ(t.Create(), kNoError);
  ASSERT_EQ(t.Open(), kNoError);
  const std::string odd = std::string("O'B\0\xe9\"; --", 8);  // quote, NUL, a CP437 byte, SQL text
  t.SetRow(Item(70000, odd, "toolong", 40000, 300));
  ASSERT_EQ(t.Add(), kNoError);
  Row r = t.CurrentRow();
  EXPECT_EQ(r[NAME].text, odd);
  EXPECT_EQ(r[CODE].text, "to");            // cut to STRING(2)
  EXPECT_EQ(r[QTY].number, 40000 - 65536);  // a SHORT holds 16 bits
  EXPECT_EQ(r[FLAG].number, 300 - 256);     // a BYTE holds 8

  KeyedTable u(ItemsDesc(), dir);
  ASSERT_EQ(u.Open(), kNoError);
  u.SetRow(Item(70000, odd, ""));
  ASSERT_EQ(u.Get(ITM_KEY2), kNoError);
  EXPECT_EQ(u.CurrentRow()[NAME].text, odd);
  EXPECT_EQ(OtherStation(dir).Number("SELECT count(*) FROM Items"), 1);
}

// A struct bound to a table: the buffer is the struct.
struct Part {
  std::int32_t NUM = 0;
  std::string NAME = std::string(8, ' ');
  std::string CODE = std::string(2, ' ');
  std::int16_t QTY = 0;
  std::uint8_t FLAG = 0;
};

const RecordLayout<Part>& PartLayout() {
  static const RecordLayout<Part> layout{
      "Items",
      {LongField("NUM", &Part::NUM), StringField("NAME", 8, &Part::NAME), StringField("CODE", 2, &Part::CODE),
       ShortField("QTY", &Part::QTY), ByteField("FLAG", &Part::FLAG)},
      ItemsDesc().keys};
  return layout;
}

TEST_F(KeyedTableTest, StructBufferRoundTrips) {
  Table<Part> parts(PartLayout(), dir);
  ASSERT_EQ(parts.Create(), kNoError);
  ASSERT_EQ(parts.Open(), kNoError);
  parts.rec.NUM = 7;
  parts.rec.NAME = "bolt";  // padded when written
  parts.rec.CODE = "b7";
  parts.rec.QTY = -3;
  parts.rec.FLAG = 200;
  ASSERT_EQ(parts.Add(), kNoError);
  EXPECT_EQ(parts.rec.NAME, "bolt    ");

  parts.ClearRecord();
  EXPECT_EQ(parts.rec.NUM, 0);
  EXPECT_EQ(parts.rec.NAME, "        ");
  parts.rec.NUM = 7;
  ASSERT_EQ(parts.Get(ITM_KEY1), kNoError);
  EXPECT_EQ(parts.rec.NAME, "bolt    ");
  EXPECT_EQ(parts.rec.QTY, -3);
  EXPECT_EQ(parts.rec.FLAG, 200);

  // The same table seen as generic rows.
  EXPECT_EQ(parts.ColumnIndex("qty"), QTY);
  EXPECT_EQ(parts.ColumnIndex("none"), -1);
  Row r = parts.CurrentRow();
  r[QTY].number = 12;
  parts.SetRow(r);
  EXPECT_EQ(parts.rec.QTY, 12);
  ASSERT_EQ(parts.Put(), kNoError);
  EXPECT_EQ(OtherStation(dir).Number("SELECT QTY FROM Items WHERE NUM = 7"), 12);
}

TEST_F(KeyedTableTest, OperationsOnAClosedTableFail) {
  KeyedTable t(ItemsDesc(), dir);
  ASSERT_EQ(t.Create(), kNoError);
  EXPECT_EQ(t.Get(ITM_KEY1), kDriverError);
  EXPECT_EQ(t.Add(), kDriverError);
  EXPECT_EQ(t.Next(), kDriverError);
  EXPECT_FALSE(LastError().driverText.empty());
  ASSERT_EQ(t.Open(), kNoError);
  EXPECT_EQ(t.Get(7), kDriverError);  // no such key
}

TEST_F(KeyedTableTest, DamagedStorageFileIsADriverError) {
  {
    std::FILE* f = std::fopen(StoragePath(dir).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a database, just some text that fills a page or so......", f);
    std::fclose(f);
  }
  KeyedTable t(ItemsDesc(), dir);
  EXPECT_EQ(t.Open(), kDriverError);
  EXPECT_FALSE(LastError().driverText.empty());
  EXPECT_FALSE(t.IsOpen());
}

}  // namespace
}  // namespace vsk
