// The clarion virtual table loaded into the sqlite3 shell and into the
// distribution's Python: the same values as vskdump's SQLite tables, the keys
// taken for equality, ranges and order (with the same rows as the converted
// table gives), changes by another process seen by the next query, writes
// refused and damage reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/header.h"
#include "tests/sqlite/programs.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/dump_run.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/owned_writer.h"
#include "tests/support/samples.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

using namespace fixture;
using testing::ProgramRun;
using testing::Sql;
using testing::SqlSession;

// An SQL text literal is closed by a single quote, so a quote inside it is doubled: O'Neil becomes
// 'O''Neil'. Paths and name values both go through here.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

// A shop's customers: every kind of field, a dimensioned one, a date, a memo,
// deleted records, and six keys in trees of several levels.
struct Shop {
  // The files live in this directory, so a test's queries must run while its Shop exists. The spec
  // stays available beside them, and tests work out their expected rows from it.
  TempDir dir;
  DataFileSpec spec;
  std::string path;
  Shop(int rows = 600) {
    spec.filePrefix = spec.recordPrefix = "CUS";
    spec.fields = {Long("CUS:ID"),        String("CUS:NAME", 12), Dim(Short("CUS:Q"), {3}),
                   Decimal("CUS:BAL", 7, 2), Real("CUS:RATE"),   Short("CUS:VISITS"),
                   Byte("CUS:FLAG"),      Long("CUS:SINCE"),      Decimal("CUS:WIDE", 17, 3)};
    // Field 7 counted from zero is CUS:SINCE. The picture number counts from one, so 1 means the
    // first entry of pictures, @D1.
    spec.fields[7].picNum = 1;
    spec.pictures = {"@D1"};
    // Key parts are field numbers counted from one: {2, 1} sorts by NAME and then by ID. The
    // position in this list decides the key file's extension, so BY_NAME, the second, is SHOP.K02.
    // WIDE is left without a key, and a plan test relies on that.
    spec.keys = {{"CUS:BY_ID", {1}, 0x00},   {"CUS:BY_NAME", {2, 1}, 0x10}, {"CUS:BY_BAL", {4}, 0x10},
                 {"CUS:BY_RATE", {5}, 0x10}, {"CUS:BY_VISITS", {6}, 0x10}, {"CUS:BY_FLAG", {7}, 0x10}};
    spec.memoName = "NOTES";
    MemoFileBuilder memos(' ');
    static const char* kNames[] = {"Adams", "baker", "Carter", "dunn", "Evans", "Zed", "adams", "O'Neil"};
    for (int i = 1; i <= rows; ++i) {
      // 7919 shares no factor with 100000, so no ID repeats within the first 100000 rows. Row 1
      // gets 7919 - 50000 = -42081 and row 13 gets 2947 - 50000 = -47053.
      // SeekChecksTheRecordsAtItsBoundaries repeats this formula, so change both together.
      const int id = (i * 7919) % 100000 - 50000;  // unique, in no order
      // Row 2 is "Carter 2" and row 3 is "O'Neil3", without the blank. The pattern repeats after
      // 264 rows, so rows 1 and 265 are both "Zed 1" and the full shop has equal names that differ
      // in ID.
      const std::string name = kNames[(i * 5) % 8] + std::string(i % 3 == 0 ? "" : " ") + std::to_string(i % 11);
      // The 10 added to the fraction keeps it at two digits, from 10 to 99: row 1 gets 37 - 1000
      // and 10 + 1, written as -963.11.
      const std::string bal = std::to_string((i * 37) % 2001 - 1000) + "." + std::to_string(10 + i % 90);
      // Quarters from -5 to 5 are exact in binary, so a bound written out as decimal text meets
      // the stored value exactly. Only 41 different rates occur, so the key holds many duplicates.
      const double rate = ((i * 13) % 41 - 20) / 4.0;
      // VISITS runs from -32667 in row 1 to 27832 in row 600, so its key must order negative
      // numbers before positive ones. FLAG wraps after 255, and a SINCE of 0 stands for a row
      // without a date.
      Row r{id, name, Value::List({i % 5, -i, i * 2}), bal, rate, (i * 101) % 65536 - 32768, i % 256,
            i % 9 == 0 ? 0 : 70000 + i, std::to_string(i) + ".125"};
      if (i % 4 == 0) r.Memo(memos.Add("note for " + std::to_string(i) + std::string(i % 8 == 0 ? 300 : 0, 'x')));
      // Records 17, 34, 51 and so on are deleted. The row counts expected further down follow from
      // this: 50 rows show 48, 30 rows show 29.
      if (i % 17 == 0) r.Deleted();
      spec.rows.push_back(r);
    }
    path = dir.File("SHOP.DAT");
    WriteDataFile(path, spec);
    memos.Write(dir.File("SHOP.MEM"));
    // Keys count from one here and in KeyEntriesFor. The key length is read off the first entry,
    // so a shop needs at least one record that is not deleted. The small capacities make the trees
    // deep: the 565 live records of a full shop need at least 113 leaves.
    for (int k = 1; k <= static_cast<int>(spec.keys.size()); ++k) {
      KeyFileSpec key;
      key.keyLength = static_cast<int>(KeyEntriesFor(spec, k).front().key.size());
      key.entries = KeyEntriesFor(spec, k);
      key.leafCapacity = 5;
      key.nodeCapacity = 4;
      WriteKeyFile(dir.File("SHOP.K0" + std::to_string(k)), key);
    }
  }
  // The options go straight after the quoted path, so a non-empty text has to bring its own
  // leading comma, as in ", deleted='yes'".
  std::string Create(const std::string& name = "v", const std::string& options = "") const {
    return "CREATE VIRTUAL TABLE " + name + " USING clarion(" + Quote(path) + options + ");";
  }
  // vskdump's table of the file (named SHOP) in dir/conv.db.
  std::string Convert(const std::vector<std::string>& options = {}) const {
    // The counter gives each conversion a database of its own, conv0.db and then conv1.db, so a
    // second call does not write into the first one's tables. It is mutable because Convert is
    // const.
    const std::string db = dir.File("conv" + std::to_string(converted_++) + ".db");
    std::vector<std::string> args = {"--sqlite", db};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    const testing::Result r = testing::Dump(args);
    // This has to be an EXPECT: ASSERT returns without a value and does not compile in a function
    // that returns a string.
    EXPECT_EQ(r.code, 0) << r.err;
    return db;
  }
  mutable int converted_ = 0;
};

// Every row as SQL literals (so 1 and 1.0 differ), with the column names.
std::string Literals(const std::string& table) {
  // Sorting by Record fixes the row order, so the output of two tables can be compared as plain
  // text.
  return ".headers on\n.mode quote\nSELECT * FROM " + table + " ORDER BY Record;\n";
}

// Reads the data twice, once through the virtual table and once from the table vskdump writes, and
// compares the printed literals. The options and dumpOptions must ask for the same thing in the
// two programs' own terms. A failed ASSERT leaves this helper but not the test that called it.
void ExpectSameTable(const std::string& data, const std::string& options, const std::vector<std::string>& dumpOptions,
                     const std::string& table, const std::string& dir) {
  // The name is the same for every call with this directory, so the database of an earlier call is
  // removed before vskdump writes the next.
  const std::string db = dir + "/same.db";
  ::unlink(db.c_str());
  std::vector<std::string> args = {"--sqlite", db};
  args.insert(args.end(), dumpOptions.begin(), dumpOptions.end());
  args.push_back(data);
  const testing::Result dumped = testing::Dump(args);
  ASSERT_EQ(dumped.code, 0) << dumped.err;
  const ProgramRun ours = Sql("CREATE VIRTUAL TABLE v USING clarion(" + Quote(data) + options + ");\n" + Literals("v"));
  const ProgramRun theirs = testing::RunProgram({testing::kSqliteShell, "-batch", db}, Literals(table));
  ASSERT_EQ(ours.code, 0) << ours.err;
  ASSERT_EQ(theirs.code, 0) << theirs.err;
  // The column names take one line, so more than one means that at least one row was printed.
  // Without this check two empty tables would pass as equal.
  EXPECT_GT(std::count(ours.out.begin(), ours.out.end(), '\n'), 1) << data;
  EXPECT_EQ(ours.out, theirs.out) << data << options;
}

TEST(ClarionTable, ValuesEqualVskdumpsTables) {
  Shop shop;
  struct Case {
    std::string options;
    std::vector<std::string> dump;
  };
  // Each case pairs the virtual table's options with the vskdump switches that have the same
  // effect; a new option needs its counterpart here.
  const Case cases[] = {
      {"", {}},
      {", deleted='yes'", {"--all"}},
      {", dates='iso'", {"--dates", "iso"}},
      {", codepage='CP850', memo='no'", {"--codepage", "CP850", "--no-memo"}},
  };
  for (const Case& c : cases) ExpectSameTable(shop.path, c.options, c.dump, "SHOP", shop.dir.path());
}

// An owned and encrypted file (its memo and key files scrambled too) reads as
// its plain twin, through its keys as well.
TEST(ClarionTable, OwnedFilesReadAsTheirPlainTwins) {
  TempDir dir;
  DataFileSpec spec;
  spec.filePrefix = spec.recordPrefix = "CUS";
  spec.fields = {Long("CUS:ID"), String("CUS:NAME", 12), Decimal("CUS:BAL", 7, 2), Real("CUS:RATE")};
  spec.keys = {{"CUS:BY_ID", {1}, 0x00}, {"CUS:BY_NAME", {2, 1}, 0x10}};
  spec.memoName = "NOTES";
  MemoFileBuilder memos(' ');
  for (int i = 1; i <= 150; ++i) {
    // Row 10 is the one looked for below: its ID is 370, its name "jones 10", and being a multiple
    // of 5 it has the memo "memo 10". It is no multiple of 11, so it is not deleted.
    Row r{(i * 37) % 1000, (i % 2 ? "Smith " : "jones ") + std::to_string(i % 13), std::to_string(i - 75) + ".25",
          i / 3.0};
    if (i % 5 == 0) r.Memo(memos.Add("memo " + std::to_string(i)));
    if (i % 11 == 0) r.Deleted();
    spec.rows.push_back(r);
  }
  const std::string plainPath = dir.File("PLAIN.DAT"), owned = dir.File("OWNED.DAT");
  WriteDataFile(plainPath, spec);
  memos.Write(dir.File("PLAIN.MEM"));
  const XorKey key{0x5A, 0xC3};
  // The owned files are made from the bytes of the plain ones, all with the same key, so any
  // difference in the results comes from reading them and not from the data.
  WriteFileBytes(owned, OwnDataFile(ReadFileBytes(plainPath), spec, key, true));
  WriteFileBytes(dir.File("OWNED.MEM"), EncryptMemoFile(ReadFileBytes(dir.File("PLAIN.MEM")), key));
  for (int k = 1; k <= 2; ++k) {
    KeyFileSpec keyFile;
    keyFile.entries = KeyEntriesFor(spec, k);
    keyFile.keyLength = static_cast<int>(keyFile.entries.front().key.size());
    const std::string ext = ".K0" + std::to_string(k);
    WriteKeyFile(dir.File("PLAIN" + ext), keyFile);
    WriteFileBytes(dir.File("OWNED" + ext), ScrambleKeyFile(ReadFileBytes(dir.File("PLAIN" + ext)), key));
  }
  ExpectSameTable(owned, "", {}, "OWNED", dir.path());
  // The script covers an equality, a range, a range in name order and a plan, so the scrambled
  // keys are sought and walked as well as opened.
  auto on = [&](const std::string& path) {
    return Sql("CREATE VIRTUAL TABLE v USING clarion(" + Quote(path) + ");\n"
               "SELECT Record, NAME, NOTES FROM v WHERE ID = 370;\n"
               "SELECT Record FROM v WHERE ID BETWEEN 100 AND 300 ORDER BY Record;\n"
               "SELECT NAME, ID FROM v WHERE NAME > 'S' ORDER BY NAME;\n"
               "EXPLAIN QUERY PLAN SELECT * FROM v WHERE ID = 5;\n");
  };
  const ProgramRun plain = on(plainPath), scrambled = on(owned);
  ASSERT_EQ(scrambled.code, 0) << scrambled.err;
  // The plain result is checked by itself first: row 10 must be found and the key used, or the
  // comparison that follows could hold between two wrong answers.
  EXPECT_NE(plain.out.find("10|jones 10|memo 10"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("key BY_ID (PLAIN.K01)"), std::string::npos) << plain.out;
  // The plan names the key file, the one place where the two outputs may differ. Replacing the
  // five letters of PLAIN turns PLAIN.K01 into OWNED.K01.
  std::string want = plain.out;
  want.replace(want.find("PLAIN.K01"), 5, "OWNED");
  EXPECT_EQ(scrambled.out, want);
}

TEST(ClarionTable, SampleValuesEqualVskdumpsTables) {
  VSK_REQUIRE_SAMPLES();
  TempDir dir;
  for (const char* name : {"TEST1.DAT", "TEST2.DAT", "TEST3.DAT", "ANSW1.DAT", "adv3.dat"}) {
    // The converted table is named after the file without its extension: TEST1.DAT is read as
    // TEST1.
    std::string table = name;
    table = table.substr(0, table.find('.'));
    ExpectSameTable(SamplePath(name), "", {}, table, dir.path());
    ExpectSameTable(SamplePath(name), ", deleted='yes', dates='iso'", {"--all", "--dates", "iso"}, table, dir.path());
  }
}

TEST(ClarionTable, ColumnsHiddenRawAndTemporaryTables) {
  Shop shop(20);
  const ProgramRun r = Sql("CREATE VIRTUAL TABLE temp.t USING clarion(" + Quote(shop.path) + ", deleted='yes');\n"
                    "SELECT name FROM pragma_table_xinfo('t') WHERE hidden;\n"
                    "SELECT length(raw), hex(substr(raw, 6, 4)) FROM t WHERE Record = 3;\n"
                    "SELECT Record, Deleted FROM t WHERE Deleted = 1;\n"
                    "SELECT type FROM sqlite_temp_master WHERE name = 't';\n");
  ASSERT_EQ(r.code, 0) << r.err;
  // The hidden raw column must hold the record as it lies in the file. Record 3 is rows[2], and
  // SQL's substr counts from one, so its bytes 6 to 9 are rec3[5] to rec3[8] here. In the expected
  // output 17 is the one deleted record among 20.
  const RecordEncoder enc(shop.spec);
  const std::string rec3 = enc.Encode(shop.spec.rows[2]);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", static_cast<unsigned char>(rec3[5]),
                static_cast<unsigned char>(rec3[6]), static_cast<unsigned char>(rec3[7]),
                static_cast<unsigned char>(rec3[8]));
  EXPECT_EQ(r.out, "raw\n" + std::to_string(rec3.size()) + "|" + hex + "\n17|1\ntable\n");
}

TEST(ClarionTable, WritesAreRefusedAndTheFileStays) {
  Shop shop(20);
  const std::string before = ReadFileBytes(shop.path);
  // Every statement runs in a shell of its own, so a refusal cannot hide the result of the next
  // one.
  for (const char* write : {"INSERT INTO v(Record, ID) VALUES (99, 1);", "UPDATE v SET ID = 5 WHERE Record = 1;",
                            "DELETE FROM v WHERE Record = 2;"}) {
    const ProgramRun r = Sql(shop.Create() + "\n" + write);
    EXPECT_NE(r.code, 0) << write;
    EXPECT_NE(r.err.find("the Clarion table is read only"), std::string::npos) << write << ": " << r.err;
  }
  EXPECT_EQ(ReadFileBytes(shop.path), before);
}

TEST(ClarionTable, BadArgumentsAreNamed) {
  Shop shop(3);
  struct Case {
    std::string args, reason;
  };
  // The packed file is written into the shop's directory under another name, so SHOP.DAT stays
  // usable for the option cases.
  DataFileSpec packed = shop.spec;
  packed.attributes = kAttrCompressed;
  WriteDataFile(shop.dir.File("PACKED.DAT"), packed);
  const Case cases[] = {
      {Quote(shop.dir.File("NONE.DAT")), "NONE.DAT: cannot open"},
      {Quote(shop.dir.File("PACKED.DAT")), kCompressedReason},
      {Quote(shop.dir.File("SHOP.MEM")), "not a Clarion data file"},
      {Quote(shop.path) + ", codepage='CP999'", "unknown code page CP999"},
      {Quote(shop.path) + ", colour='red'", "unknown option colour"},
      {Quote(shop.path) + ", deleted='maybe'", "deleted takes yes or no"},
      {"", "no data file"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = Sql("CREATE VIRTUAL TABLE v USING clarion(" + c.args + ");");
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_NE(r.err.find("clarion table v: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << ": " << r.err;
  }
  ::unlink(shop.dir.File("SHOP.MEM").c_str());
  // The memo file is removed after the loop because the cases above still need it, one of them as
  // an argument. With memo='no' the table opens without it and shows all three records.
  const ProgramRun noMemo = Sql(shop.Create());
  EXPECT_NE(noMemo.err.find("missing memo file SHOP.MEM (memo='no'"), std::string::npos) << noMemo.err;
  EXPECT_EQ(Sql(shop.Create("v", ", memo='no'") + "SELECT count(*) FROM v;").out, "3\n");
}

// What EXPLAIN QUERY PLAN says of a query over v.
std::string PlanOf(const Shop& shop, const std::string& query) {
  // Each call makes the table afresh in a new shell; the query itself is planned but not run.
  const ProgramRun r = Sql(shop.Create() + "\nEXPLAIN QUERY PLAN " + query + ";");
  EXPECT_EQ(r.code, 0) << r.err;
  return r.out;
}

TEST(ClarionTable, PlansUseTheKeys) {
  Shop shop;
  struct Case {
    std::string query, shows;
    bool sorts;
  };
  // A key serves equalities on its leading parts and then a range on the next part: NAME = 'Adams
  // 1' AND ID < 0 shows as NAME=? ID<?. The words "in key order" appear where the key also answers
  // the ORDER BY. The descending order on VISITS gets no help from its key and is sorted.
  const Case cases[] = {
      {"SELECT * FROM v WHERE ID = 4711", "key BY_ID (SHOP.K01) ID=?", false},
      {"SELECT * FROM v WHERE BAL BETWEEN -10 AND 20.5", "key BY_BAL (SHOP.K03) BAL>=? BAL<=?", false},
      {"SELECT * FROM v WHERE RATE > 2", "key BY_RATE (SHOP.K04) RATE>?", false},
      {"SELECT * FROM v WHERE NAME = 'Adams 1' AND ID < 0", "key BY_NAME (SHOP.K02) NAME=? ID<?", false},
      {"SELECT NAME FROM v ORDER BY NAME", "key BY_NAME (SHOP.K02) in key order", false},
      {"SELECT NAME FROM v WHERE NAME >= 'C' ORDER BY NAME, ID", "key BY_NAME (SHOP.K02) NAME>=? in key order", false},
      {"SELECT * FROM v WHERE Record = 5", "record=?", false},
      {"SELECT * FROM v WHERE Record BETWEEN 5 AND 9", "record range", false},
      // SQLite's own comparison where the key's order is not SQLite's.
      {"SELECT * FROM v WHERE NAME = 'adams 1' COLLATE NOCASE", "full scan", false},
      {"SELECT * FROM v WHERE WIDE = 5", "full scan", false},
      {"SELECT * FROM v ORDER BY VISITS DESC", "full scan", true},
  };
  for (const Case& c : cases) {
    const std::string plan = PlanOf(shop, c.query);
    EXPECT_NE(plan.find(c.shows), std::string::npos) << c.query << "\n" << plan;
    // TEMP B-TREE is SQLite's own sorting step. It is checked both ways, so a plan that sorts rows
    // the key already delivers in order fails too.
    EXPECT_EQ(plan.find("TEMP B-TREE") != std::string::npos, c.sorts) << c.query << "\n" << plan;
  }
  // Deleted records have no key entries: a table that shows them scans the file.
  const ProgramRun r = Sql(shop.Create("d", ", deleted='yes'") + "\nEXPLAIN QUERY PLAN SELECT * FROM d WHERE ID = 4711;");
  EXPECT_NE(r.out.find("full scan"), std::string::npos) << r.out;
}

// Random key ranges give the rows that the same queries give over the
// converted table.
TEST(ClarionTable, KeyRangesEqualTheConvertedTable) {
  Shop shop;
  const std::string db = shop.Convert();
  // The seed is fixed, and the standard fixes this generator's sequence, so a failing query comes
  // back on the next run.
  std::mt19937 rng(32);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  struct Col {
    std::string name;
    std::function<std::string()> value;
  };
  // Drawing from the spec makes many bounds fall exactly on stored values, where < and <= differ.
  // Deleted rows are drawn too, so some bounds name a value that the table does not show.
  auto rowOf = [&]() -> const Row& { return shop.spec.rows[static_cast<std::size_t>(pick(static_cast<int>(shop.spec.rows.size())))]; };
  auto num = [](const Value& v) {
    // Seventeen digits are enough for a double to be read back as the same number. Decimals are
    // held as text and pass through unchanged.
    std::ostringstream s;
    s.precision(17);
    if (v.kind() == Value::Kind::Int) s << v.asInt();
    else if (v.kind() == Value::Kind::Real) s << v.asReal();
    else return v.text();
    return s.str();
  };
  // Some bounds lie outside what the field can store, such as 300 for the byte FLAG or -35000 for
  // the short VISITS, and must still compare as numbers. ID has to stay first, since the two-part
  // conditions take their second value from cols[0].
  const std::vector<Col> cols = {
      {"ID", [&] { return pick(4) == 0 ? std::to_string(pick(100000) - 50000) : num(rowOf().values[0]); }},
      {"NAME", [&] { return Quote(pick(4) == 0 ? std::string(1, static_cast<char>('A' + pick(58))) : rowOf().values[1].text()); }},
      {"BAL", [&] { return pick(3) == 0 ? std::to_string(pick(2000) - 1000) + ".5" : num(rowOf().values[3]); }},
      {"RATE", [&] { return num(rowOf().values[4]); }},
      {"VISITS", [&] { return pick(3) == 0 ? std::to_string(pick(70000) - 35000) : num(rowOf().values[5]); }},
      {"FLAG", [&] { return pick(5) == 0 ? "300" : num(rowOf().values[6]); }},
  };
  const char* ops[] = {"=", "<", "<=", ">", ">="};
  std::string script;
  std::vector<std::string> queries;
  for (int q = 0; q < 240; ++q) {
    const Col& c = cols[static_cast<std::size_t>(pick(static_cast<int>(cols.size())))];
    std::string where;
    // The bounds are drawn independently, so a range may be upside down, as in BETWEEN 9 AND 2,
    // and must then give no rows. In the last case ops[1] and ops[2] are the upper bounds, ops[3]
    // and ops[4] the lower ones.
    switch (pick(4)) {
      case 0: where = c.name + " = " + c.value(); break;
      case 1: where = c.name + " " + ops[pick(5)] + " " + c.value(); break;
      case 2: where = c.name + " BETWEEN " + c.value() + " AND " + c.value(); break;
      default: where = c.name + " " + ops[1 + pick(2)] + " " + c.value() + " AND " + c.name + " " + ops[3 + pick(2)] + " " + c.value();
    }
    // Half of the NAME queries are replaced by an equality on the first part of BY_NAME with a
    // comparison on the second, which the single-column conditions do not reach.
    if (c.name == "NAME" && pick(2) == 0) where = "NAME = " + c.value() + " AND ID " + ops[pick(5)] + " " + cols[0].value();
    // In the key's order (SQLite's own sort of the same values for the
    // converted table), or as a set of records.
    const std::string query = pick(3) == 0 ? "SELECT " + c.name + " FROM T WHERE " + where + " ORDER BY " + c.name
                                           : "SELECT Record FROM T WHERE " + where + " ORDER BY Record";
    // The texts are kept so that both tables get the same queries. A query in key order selects
    // just the column it sorts by, because rows with equal values may come in a different order
    // from the two tables.
    queries.push_back(query);
  }
  auto runAll = [&](const std::string& table, const std::string& head, const std::string& dbPath) {
    std::string s = head + "\n";
    for (std::size_t i = 0; i < queries.size(); ++i) {
      std::string q = queries[i];
      // T is a placeholder, found by the blanks around it, so a query must keep a blank after the
      // table name. The printed Q line before each result tells which query it belongs to.
      q.replace(q.find(" FROM T "), 8, " FROM " + table + " ");
      s += ".print Q" + std::to_string(i) + "\n" + q + ";\n";
    }
    return dbPath.empty() ? Sql(s) : testing::RunProgram({testing::kSqliteShell, "-batch", "-bail", dbPath}, s);
  };
  const ProgramRun ours = runAll("v", shop.Create(), "");
  const ProgramRun theirs = runAll("SHOP", "", db);
  ASSERT_EQ(ours.code, 0) << ours.err;
  ASSERT_EQ(theirs.code, 0) << theirs.err;
  // The 240 Q lines alone take 1090 bytes, so passing 2000 shows that the queries found a fair
  // number of rows.
  EXPECT_GT(theirs.out.size(), 2000u);
  if (ours.out != theirs.out) {
    // The first query that differs.
    std::istringstream a(ours.out), b(theirs.out);
    std::string la, lb, at;
    // The last Q line read gives the number of the query being compared. No name in the shop
    // begins with Q, so a result row is not taken for one.
    while (std::getline(a, la) && std::getline(b, lb)) {
      if (la.rfind("Q", 0) == 0) at = la;
      if (la != lb) {
        ADD_FAILURE() << queries[static_cast<std::size_t>(std::stoi(at.substr(1)))] << ": " << la << " vs " << lb;
        break;
      }
    }
    // If one output is just the beginning of the other, the loop ends without finding a
    // difference; the sizes then show it.
    EXPECT_EQ(ours.out.size(), theirs.out.size());
  }
  // The plans of these queries used the keys (not a full scan each time).
  const std::string plan = PlanOf(shop, "SELECT Record FROM v WHERE NAME = 'Zed 2' AND ID > 0");
  EXPECT_NE(plan.find("key BY_NAME"), std::string::npos) << plan;
}

// A key over texts outside ASCII orders their bytes, which SQLite orders
// otherwise: SQLite sorts them itself, and the rows come in its order.
TEST(ClarionTable, TextsOutsideAsciiAreSortedBySqlite) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {String("T:NAME", 8), Long("T:ID")};
  spec.keys = {{"T:BY_NAME", {1}, 0x10}};
  // CP437: 0x81 is u with diaeresis, 0x90 E with acute; the key sorts 0x81
  // first, SQLite (by UTF-8) the E first.
  spec.rows = {Row{"Zed", 1}, Row{"\x81" "ber", 2}, Row{"\x90" "cole", 3}, Row{"able", 4}};
  const std::string path = dir.File("T.DAT");
  WriteDataFile(path, spec);
  KeyFileSpec key;
  key.keyLength = 8;
  key.entries = KeyEntriesFor(spec, 1);
  WriteKeyFile(dir.File("T.K01"), key);
  const std::string create = "CREATE VIRTUAL TABLE v USING clarion(" + Quote(path) + ");\n";
  const ProgramRun r = Sql(create + "SELECT ID FROM v ORDER BY NAME;\nEXPLAIN QUERY PLAN SELECT ID FROM v ORDER BY NAME;");
  ASSERT_EQ(r.code, 0) << r.err;
  // Four digits with their line ends make eight characters; the plan follows them. Zed and able
  // are ASCII and come first, then the E with acute (C3 89 in UTF-8) before the u with diaeresis
  // (C3 BC).
  EXPECT_EQ(r.out.substr(0, 8), "1\n4\n3\n2\n");
  EXPECT_NE(r.out.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << r.out;
  // The same key over ASCII texts gives its order (once the key file changed).
  spec.rows = {Row{"Zed", 1}, Row{"ber", 2}, Row{"cole", 3}, Row{"able", 4}};
  WriteDataFile(path, spec);
  // The entries come from the rows, so they must be built again after the rows change, or the key
  // file would still hold the old names.
  key.entries = KeyEntriesFor(spec, 1);
  WriteKeyFile(dir.File("T.K01"), key);
  const ProgramRun ascii = Sql(create + "SELECT ID FROM v ORDER BY NAME;\nEXPLAIN QUERY PLAN SELECT ID FROM v ORDER BY NAME;");
  EXPECT_EQ(ascii.out.substr(0, 8), "1\n4\n2\n3\n");
  EXPECT_EQ(ascii.out.find("TEMP B-TREE"), std::string::npos) << ascii.out;
}

// A key file whose bytes do not sort as the values do (here: texts stored
// upper-cased while the key is taken for one that keeps case) still gives
// every row: the seek checks the records at its boundaries.
TEST(ClarionTable, SeekChecksTheRecordsAtItsBoundaries) {
  Shop shop(200);
  // Key 1 rewritten with its entries' values shifted by 1000: a seek for ID
  // = v lands where v + 1000 would stand.
  KeyFileSpec key;
  key.keyLength = 4;
  key.entries = KeyEntriesFor(shop.spec, 1);
  for (KeyFileEntry& e : key.entries) {
    // The key bytes are joined with the highest first, lowered by 1000 and split again in the same
    // order: 00 00 10 00, which is 4096, becomes 00 00 0C 18, which is 3096. Unsigned arithmetic
    // keeps the step defined for small values as well.
    std::uint32_t v = (static_cast<unsigned char>(e.key[0]) << 24) | (static_cast<unsigned char>(e.key[1]) << 16) |
                      (static_cast<unsigned char>(e.key[2]) << 8) | static_cast<unsigned char>(e.key[3]);
    v -= 1000;
    for (int i = 0; i < 4; ++i) e.key[static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  }
  key.leafCapacity = 4;
  WriteKeyFile(shop.dir.File("SHOP.K01"), key);
  const std::string db = shop.Convert();
  std::string script;
  // Takes the IDs of rows 1, 14, 27 and so on by the shop's own formula. Row 170 is the one
  // skipped as deleted. The equality tests the place where the seek lands, the count whether rows
  // beside it are lost.
  for (int i = 1; i <= 200; i += 13) {
    if (i % 17 == 0) continue;
    const std::string id = std::to_string((i * 7919) % 100000 - 50000);
    script += "SELECT Record FROM T WHERE ID = " + id + ";\nSELECT count(*) FROM T WHERE ID > " + id + ";\n";
  }
  auto forTable = [&](const std::string& t) {
    std::string s = script;
    // The search starts from the front each time and ends because the new text no longer contains
    // the placeholder.
    for (std::size_t at; (at = s.find(" FROM T ")) != std::string::npos;) s.replace(at, 8, " FROM " + t + " ");
    return s;
  };
  const ProgramRun ours = Sql(shop.Create() + "\n" + forTable("v"));
  const ProgramRun theirs = testing::RunProgram({testing::kSqliteShell, "-batch", db}, forTable("SHOP"));
  ASSERT_EQ(ours.code, 0) << ours.err;
  EXPECT_EQ(ours.out, theirs.out);
}

TEST(ClarionTable, AChangeByAnotherProcessIsSeenByTheNextQuery) {
  Shop shop(50);
  // One shell stays open for the whole test, since the point is that an existing table notices the
  // change.
  SqlSession s;
  ASSERT_EQ(s.Query(shop.Create()), "");
  EXPECT_EQ(s.Query("SELECT NAME FROM v WHERE Record = 2;"), "Carter 2\n");
  EXPECT_EQ(s.Query("SELECT count(*) FROM v;"), "48\n");
  // Another process (this test, beside the shell) writes record 2's name and
  // appends a record, as the application would.
  const Layout l = LayOut(shop.spec);
  // Skips record 1 and the five bytes before record 2's fields to reach NAME. The new text is
  // padded to the field's 12 characters, so nothing of the old name is left.
  PatchFile(shop.path, l.dataStart + l.recordLength + 5 + l.offsets[1], "Dawes 2     ");
  DataFileSpec more = shop.spec;
  more.rows.push_back(Row{777777, "Newcomer", Value::List({1, 2, 3}), "1.00", 1.0, 1, 1, 80000, "1"});
  const std::string grown = BuildDataFile(more);
  const RecordEncoder enc(more);
  // The header comes from a file built with 51 rows, so that it agrees with the appended record.
  // Just the bytes before the first record are copied; the rest would bring back the old records.
  PatchFile(shop.path, 0, grown.substr(0, static_cast<std::size_t>(l.dataStart)));
  // Fifty records stand before the new one. The key files are not updated, so the queries that
  // follow go by record number or count the rows, not by a key.
  PatchFile(shop.path, l.dataStart + 50LL * l.recordLength, enc.Encode(more.rows.back()));
  PatchFile(shop.path, l.dataStart + l.recordLength + 5 + l.offsets[1], "Dawes 2     ");
  EXPECT_EQ(s.Query("SELECT NAME FROM v WHERE Record = 2;"), "Dawes 2\n");
  EXPECT_EQ(s.Query("SELECT count(*) FROM v;"), "49\n");
  EXPECT_EQ(s.Query("SELECT Record, NAME FROM v WHERE Record > 50;"), "51|Newcomer\n");
  // A changed layout fails the query, naming the table.
  DataFileSpec other = shop.spec;
  // One character less in NAME changes the record length and the place of every field after it.
  other.fields[1] = String("CUS:NAME", 11);
  other.rows.resize(3);
  WriteDataFile(shop.path, other);
  const std::string changed = s.Query("SELECT count(*) FROM v;");
  EXPECT_NE(changed.find("clarion table v: the layout of " + shop.path + " has changed"), std::string::npos) << changed;
}

// A table made in a database file keeps the layout it was made with: opened
// again after the file's layout changed, its queries fail naming it.
TEST(ClarionTable, ATableKeepsItsLayoutInItsDatabase) {
  Shop shop(30);
  const std::string db = shop.dir.File("views.db");
  ASSERT_EQ(Sql(shop.Create(), db).code, 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM v;", db).out, "29\n");
  // Renaming the table must take its stored layout along, so w_layout is expected and no v_layout
  // may remain.
  const ProgramRun renamed = Sql("ALTER TABLE v RENAME TO w;\nSELECT count(*) FROM w;\n"
                                 "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;", db);
  EXPECT_EQ(renamed.out, "29\nw\nw_layout\n") << renamed.err;
  DataFileSpec other = shop.spec;
  // VISITS, field 5 counted from zero, grows from a short to a long. The table in the database
  // still has the layout from before.
  other.fields[5] = Long("CUS:VISITS");
  WriteDataFile(shop.path, other);
  const ProgramRun changed = Sql("SELECT count(*) FROM w;", db);
  EXPECT_NE(changed.code, 0);
  EXPECT_NE(changed.err.find("clarion table w: the layout of " + shop.path + " has changed"), std::string::npos)
      << changed.err;
  const ProgramRun dropped = Sql("DROP TABLE w;\nSELECT count(*) FROM sqlite_master;", db);
  // The table can still be dropped when its queries fail, and its layout table goes with it, so
  // nothing is left in the catalogue.
  EXPECT_EQ(dropped.out, "0\n") << dropped.err;
}

// Damage met during a scan fails the query with vskdump's reason.
TEST(ClarionTable, DamageFailsTheQueryWithVskdumpsReason) {
  Shop shop(60);
  struct Case {
    std::string name;
    std::function<void(const Shop&)> damage;
    std::string query;
    std::vector<std::string> dump;
  };
  // The layout does not depend on the rows, so the one reckoned from this shop serves for the
  // damaged copies too.
  const Layout l = LayOut(shop.spec);
  // Each query must run into its damage: the keyed ones go through SHOP.K01, and since no ID is
  // below -50000, ID > -60000 walks the whole key. The first case leaves 40 records and 7 bytes.
  // The patches give their length because a literal with zero bytes would otherwise end at the
  // first.
  const Case cases[] = {
      {"records past the end",
       [&](const Shop& s) { ::truncate(s.path.c_str(), l.dataStart + 40LL * l.recordLength + 7); },
       "SELECT count(*) FROM v", {"--csv"}},
      {"a key page outside the file",
       [&](const Shop& s) {
         const std::string k = s.dir.File("SHOP.K01");
         PatchFile(k, 512 + 1, std::string("\x40\x00\x00\x00", 4));  // the first leaf's next page
       },
       "SELECT Record FROM v WHERE ID > -60000", {"--csv", "--key", "1"}},
      {"a key entry naming no record",
       [&](const Shop& s) { PatchFile(s.dir.File("SHOP.K01"), 512 + 13, std::string("\x10\x27\x00\x00", 4)); },
       "SELECT Record FROM v ORDER BY ID", {"--csv", "--key", "1"}},
      {"a memo block outside the file",
       [&](const Shop& s) { PatchFile(s.dir.File("SHOP.MEM"), 6, std::string("\x50\x00\x00\x00", 4)); },
       "SELECT max(length(NOTES)) FROM v", {"--csv"}},
  };
  for (const Case& c : cases) {
    // Each case starts from a new shop, so one case's damage does not show up in the next.
    Shop fresh(60);
    c.damage(fresh);
    std::vector<std::string> args = c.dump;
    args.push_back(fresh.path);
    const testing::Result dumped = testing::Dump(args);
    ASSERT_EQ(dumped.code, 1) << c.name;
    // The damage as vskdump names it, without what vskdump then did about it.
    std::string reason = dumped.err.substr(dumped.err.find(fresh.path + ": ") + fresh.path.size() + 2);
    // Cuts at the first "; " or, where there is none, before the final line end: "damage; remedy"
    // leaves "damage". The line end added here is taken off again in the comparison.
    reason = reason.substr(0, std::min(reason.find("; "), reason.size() - 1)) + "\n";
    const ProgramRun r = Sql(fresh.Create() + "\n" + c.query + ";");
    EXPECT_NE(r.code, 0) << c.name;
    EXPECT_NE(r.err.find(fresh.path + ": " + reason.substr(0, reason.size() - 1)), std::string::npos)
        << c.name << "\nvskdump: " << dumped.err << "sqlite3: " << r.err;
  }
}

TEST(ClarionTable, PythonJoinsTwoFiles) {
  if (::access(testing::kPython, X_OK) != 0) GTEST_SKIP() << "no " << testing::kPython;
  Shop shop(40);
  DataFileSpec orders;
  orders.filePrefix = orders.recordPrefix = "ORD";
  orders.fields = {Long("ORD:NO"), Long("ORD:CUST"), Decimal("ORD:TOTAL", 7, 2)};
  // The key is on ORD:CUST, the second field, which holds the customer's ID from the shop.
  orders.keys = {{"ORD:BY_CUST", {2}, 0x10}};
  for (int i = 1; i <= 30; ++i)
    orders.rows.push_back(Row{1000 + i, shop.spec.rows[static_cast<std::size_t>(i % 7)].values[0].asInt(),
                              std::to_string(i) + ".50"});
  WriteDataFile(shop.dir.File("ORDERS.DAT"), orders);
  KeyFileSpec key;
  key.keyLength = 4;
  key.entries = KeyEntriesFor(orders, 1);
  WriteKeyFile(shop.dir.File("ORDERS.K01"), key);
  const ProgramRun r = testing::RunProgram({testing::kPython, VSK_SOURCE_DIR "/tests/sqlite/join.py", testing::kExtension,
                                     shop.path, shop.dir.File("ORDERS.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  // Customers 1 to 6 (rows 1..6 of the shop) have orders: i % 7 == n for
  // i = n, n + 7, ... up to 30.
  std::string want;
  // Works out the join by hand, one line for each of the first seven shop records. For n = 0 the
  // orders are 7, 14, 21 and 28, so the line is "Zed 1|4|72.00"; for n = 1 there are five and it
  // is "Carter 2|5|77.50".
  for (int n = 0; n < 7; ++n) {
    int count = 0;
    double total = 0;
    for (int i = 1; i <= 30; ++i)
      if (i % 7 == n) ++count, total += i + 0.5;
    char line[80];
    std::snprintf(line, sizeof line, "%s|%d|%.2f\n", shop.spec.rows[static_cast<std::size_t>(n)].values[1].text().c_str(),
                  count, total);
    want += line;
  }
  EXPECT_EQ(r.out, want);
}

}  // namespace
}  // namespace vsk
