// vskdump --sqlite over a folder of fixture files, read back through SQLite's
// own API: values and their types, the indexes, damaged and refused files, and
// a run that fails part way leaving no database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "export/rowtape.h"
#include "export/sqlitewriter.h"
#include "tests/support/array_fixture.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/owned_writer.h"
#include "runtime/tempfiles.h"
#include "tests/support/tempdir.h"
#include "tests/support/dump_run.h"
#include "tests/vskdump/export_folder.h"

namespace vsk {
namespace {

using namespace fixture;
using testing::Dump;
using testing::Result;
namespace fs = std::filesystem;

using Db = testing::SqliteRows;


TEST(VskdumpSqliteTest, FolderBecomesTablesWithTypedValuesAndIndexes) {
  Folder f;
  fs::create_directory(f.dir.File("out"));
  const Result r = Dump({"--sqlite", f.Out(), f.dir.path()});
  EXPECT_EQ(r.code, 1) << "the damaged file fails";
  const std::string broken = "vskdump: " + f.dir.File("BROKEN.DAT") + ": damaged file: record 3 lies past the end of the file\n";
  EXPECT_NE(r.err.find(broken), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("index CUST_BY_AMOUNTS is not unique, as the rows hold duplicates (records 3, 4)"),
            std::string::npos)
      << r.err;

  Db db(f.Out());
  EXPECT_EQ(db.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", false),
            (std::vector<std::string>{"BROKEN", "CUST", "OWNED", "orders"}))
      << "the folder's files without its subfolder, and only data files";
  EXPECT_EQ(db.Rows("SELECT * FROM CUST ORDER BY Record"),
            (std::vector<std::string>{
                "i:1|i:1|t:SMITH|r:-12.5|r:3|r:0.1|i:255|i:-2|t:r1|i:1234567|t:12345678901.2345|"
                "r:12345.6789|t:" + std::string(250, 'a') + "\xCE\x98",
                "i:3|i:3|t:\xC3\xBC" "BER|r:7|r:1|r:-2.5|i:1|i:32767|t:|i:-7|t:-0.0001|r:-1.00001|t:",
                "i:4|i:4|t:SMITH|r:7|r:1|r:2|i:2|i:-32768|t:|i:0|t:0.0000|r:0|t:",
            }));
  EXPECT_EQ(db.Rows("SELECT name, type, pk FROM pragma_table_info('CUST')", false),
            (std::vector<std::string>{"Record|INTEGER|1", "ID|INTEGER|0", "NAME|TEXT|0", "BAL|REAL|0",
                                      "LIM|REAL|0", "RATE|REAL|0", "B|INTEGER|0", "S|INTEGER|0",
                                      "RECORD_2|TEXT|0", "WHOLE|INTEGER|0", "WIDE|TEXT|0", "EDGE|REAL|0",
                                      "NOTES|TEXT|0"}))
      << "bare names; a field named like Record gets a suffix; DECIMAL typed by its digits";
  EXPECT_EQ(db.Rows("SELECT name, \"unique\" FROM pragma_index_list('CUST') ORDER BY name", false),
            (std::vector<std::string>{"CUST_BY_AMOUNTS|0", "CUST_BY_ID|1", "CUST_BY_NAME|0"}));
  EXPECT_EQ(db.Rows("SELECT name FROM pragma_index_info('CUST_BY_AMOUNTS')", false),
            (std::vector<std::string>{"BAL", "LIM"}))
      << "a key over a group indexes the group's members";
  EXPECT_EQ(db.Rows("SELECT * FROM orders"), (std::vector<std::string>{"i:1|i:10|i:1", "i:2|i:11|i:3"}));
  EXPECT_EQ(db.Rows("SELECT * FROM OWNED"), db.Rows("SELECT * FROM orders"));
  EXPECT_EQ(db.Rows("SELECT name FROM pragma_index_list('OWNED')", false), (std::vector<std::string>{"OWNED_KEY1"}));
  EXPECT_EQ(db.Rows("SELECT * FROM BROKEN"), (std::vector<std::string>{"i:1|i:10|i:1", "i:2|i:11|i:3"}))
      << "what was read of a damaged file is kept, and the damage named";
  EXPECT_FALSE(fs::exists(f.Out() + "-wal"));
  EXPECT_FALSE(fs::exists(f.Out() + "-journal"));
  EXPECT_EQ(db.Rows("PRAGMA journal_mode", false), (std::vector<std::string>{"delete"}));
}

// A key that ignores case stores its text upper-cased in its key file: its
// index compares the text columns NOCASE; a key that keeps case, and one
// whose key file is missing, compare them as they are.
TEST(VskdumpSqliteTest, KeysThatIgnoreCaseGetNocaseIndexes) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("P:ID"), String("P:NAME", 8)};
  spec.keys = {{"P:BY_NAME", {2, 1}}, {"P:EXACT", {2}}, {"P:NOFILE", {2}}};
  spec.rows = {Row{1, "smith"}, Row{2, "Adams"}, Row{3, "OBER"}};
  WriteDataFile(dir.File("P.DAT"), spec);
  for (int k = 1; k <= 2; ++k) {
    KeyFileSpec key;
    key.keyLength = k == 1 ? 12 : 8;
    key.entries = KeyEntriesFor(spec, k);
    if (k == 1)  // the name, the key's first 8 bytes, upper-cased
      for (KeyFileEntry& e : key.entries)
        for (std::size_t i = 0; i < 8 && i < e.key.size(); ++i)
          if (e.key[i] >= 'a' && e.key[i] <= 'z') e.key[i] = static_cast<char>(e.key[i] - 32);
    WriteKeyFile(dir.File("P.K0" + std::to_string(k)), key);
  }
  const Result r = Dump({"--sqlite", dir.File("p.db"), dir.File("P.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  Db db(dir.File("p.db"));
  EXPECT_EQ(db.Rows("SELECT name, coll FROM pragma_index_xinfo('P_BY_NAME') WHERE key = 1", false),
            (std::vector<std::string>{"NAME|NOCASE", "ID|BINARY"}));
  EXPECT_EQ(db.Rows("SELECT name, coll FROM pragma_index_xinfo('P_EXACT') WHERE key = 1", false),
            (std::vector<std::string>{"NAME|BINARY"}));
  EXPECT_EQ(db.Rows("SELECT name, coll FROM pragma_index_xinfo('P_NOFILE') WHERE key = 1", false),
            (std::vector<std::string>{"NAME|BINARY"}));
}

// A cancel interrupts SQLite's own work too: an index being made stops, and
// the abandoned database leaves nothing.
TEST(VskdumpSqliteTest, ACancelStopsAnIndexBeingMade) {
  TempDir dir;
  SqliteOutput db;
  ASSERT_EQ(db.Open(dir.File("c.db"), SqliteOutput::Existing::Refuse), "");
  std::atomic<bool> cancel{false};
  db.StopOn(&cancel);
  SqliteTable table(db, CodePage::CP437);
  ASSERT_EQ(table.Begin("T", {{"Record", SqlType::Integer, true}, {"NAME", SqlType::Text}}), "");
  for (int i = 1; i <= 20000; ++i) {
    table.BeginRow(0);
    table.Integer(i);
    table.Text("name " + std::to_string(i * 7919 % 20000));
    table.EndRow();
  }
  table.EndRows();
  ASSERT_TRUE(table.ok()) << table.reason();
  cancel = true;
  std::string note;
  const std::string why = table.AddIndex("T_NAME", {{"NAME", ""}}, false, note);
  EXPECT_NE(why.find("interrupt"), std::string::npos) << why;
  EXPECT_TRUE(db.Cancelled());
  db.Abandon();
  EXPECT_TRUE(fs::is_empty(dir.path())) << "no database and no temporary file";
}

TEST(VskdumpSqliteTest, AllRecordsSubfoldersAndNameClashes) {
  Folder f;
  const std::string out = f.dir.File("all.db");
  const Result r = Dump({"--sqlite", out, "--all", "-r", f.dir.File("CUST.DAT"), f.dir.File("sub")});
  ASSERT_EQ(r.code, 0) << r.err;
  Db db(out);
  EXPECT_EQ(db.Rows("SELECT Record, Deleted, ID FROM CUST ORDER BY Record", false),
            (std::vector<std::string>{"1|0|1", "2|1|2", "3|0|3", "4|0|4"}));
  EXPECT_EQ(db.Rows("SELECT count(*) FROM pragma_index_list('CUST') WHERE \"unique\"", false),
            (std::vector<std::string>{"0"}))
      << "with deleted records no index is unique";
  EXPECT_EQ(db.Rows("SELECT count(*) FROM MORE", false), (std::vector<std::string>{"2"}));

  // Adding the same folder again: the tables get a suffix, and stderr says so.
  const Result again = Dump({"--sqlite", out, "--append", f.dir.File("CUST.DAT")});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.err, "vskdump: " + f.dir.File("CUST.DAT") +
                           ": a table CUST is there already: the table is named CUST_2\n"
                           "vskdump: " + f.dir.File("CUST.DAT") +
                           ": index CUST_2_BY_AMOUNTS is not unique, as the rows hold duplicates (records 3, 4)\n");
  Db after(out);
  EXPECT_EQ(after.Rows("SELECT name FROM sqlite_master WHERE name LIKE 'CUST%' ORDER BY name", false),
            (std::vector<std::string>{"CUST", "CUST_2", "CUST_2_BY_AMOUNTS", "CUST_2_BY_ID", "CUST_2_BY_NAME",
                                      "CUST_BY_AMOUNTS", "CUST_BY_ID", "CUST_BY_NAME"}));
}

// A dimensioned field becomes a column per element, named NAME[i] or NAME[i,j].
TEST(VskdumpSqliteTest, ArrayElementsAreColumnsOfTheirOwn) {
  TempDir dir;
  WriteDataFile(dir.File("ARR.DAT"), ArrayFile());
  const std::string out = dir.File("a.db");
  const Result r = Dump({"--sqlite", out, dir.File("ARR.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  Db db(out);
  EXPECT_EQ(db.Rows("SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('ARR')", false),
            (std::vector<std::string>{
                "Record INTEGER, ID INTEGER, Q[1] INTEGER, Q[2] INTEGER, Q[3] INTEGER, CODE[1,1] TEXT, "
                "CODE[1,2] TEXT, CODE[1,3] TEXT, CODE[2,1] TEXT, CODE[2,2] TEXT, CODE[2,3] TEXT, AMT[1] REAL, "
                "AMT[2] REAL, R[1] REAL, R[2] REAL, B[1,1] INTEGER, B[1,2] INTEGER, B[2,1] INTEGER, "
                "B[2,2] INTEGER, TAIL TEXT"}));
  const Result csv = Dump({"--fields", "Q[2],CODE[2,3],AMT", dir.File("ARR.DAT")});
  ASSERT_EQ(csv.code, 0) << csv.err;
  const std::vector<std::string> lines = testing::Lines(csv.out, "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ARR:Q[2],\"ARR:CODE[2,3]\",ARR:AMT[1],ARR:AMT[2]");
  const std::vector<std::string> values = db.Rows("SELECT \"Q[2]\", \"CODE[2,3]\", \"AMT[1]\", \"AMT[2]\" FROM ARR", false);
  ASSERT_EQ(values.size(), 2u);
  std::string first = values[0];
  for (char& c : first)
    if (c == '|') c = ',';
  EXPECT_EQ(lines[1].substr(0, lines[1].find(',') + 1), first.substr(0, first.find(',') + 1))
      << "the same element read for CSV and the table";
}

// With --dates iso a date or time field is a TEXT column of ISO text.
TEST(VskdumpSqliteTest, DatesAsIsoText) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("D:ID"), Long("D:WHEN"), Long("D:AT")};
  spec.rows = {Row{1, 74105, 5862731}, Row{2, 0, 0}};
  WriteDataFile(dir.File("D.DAT"), spec);
  const std::string out = dir.File("d.db");
  const Result r = Dump({"--sqlite", out, "--dates", "iso", "--date-field", "WHEN", "--time-field", "D:AT",
                         dir.File("D.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  Db db(out);
  EXPECT_EQ(db.Rows("SELECT name, type FROM pragma_table_info('D')", false),
            (std::vector<std::string>{"Record|INTEGER", "ID|INTEGER", "WHEN|TEXT", "AT|TEXT"}));
  EXPECT_EQ(db.Rows("SELECT * FROM D"),
            (std::vector<std::string>{"i:1|i:1|t:2003-11-19|t:16:17:07.30", "i:2|i:2|t:|t:"}));
}

TEST(VskdumpSqliteTest, ExistingDatabaseRefusedUnlessAppendOrReplace) {
  Folder f;
  const std::string out = f.dir.File("x.db");
  ASSERT_EQ(Dump({"--sqlite", out, f.dir.File("orders.dat")}).code, 0);
  const std::string before = ReadFileBytes(out);

  const Result refused = Dump({"--sqlite", out, f.dir.File("CUST.DAT")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "vskdump: " + out + " exists (--append adds tables to it, --replace replaces it)\n");
  EXPECT_EQ(ReadFileBytes(out), before);

  WriteFileBytes(out + "-journal", "");
  const Result busy = Dump({"--sqlite", out, "--replace", f.dir.File("CUST.DAT")});
  EXPECT_EQ(busy.code, 1);
  EXPECT_NE(busy.err.find("lies beside it"), std::string::npos) << busy.err;
  EXPECT_EQ(ReadFileBytes(out), before);
  fs::remove(out + "-journal");

  ASSERT_EQ(Dump({"--sqlite", out, "--replace", f.dir.File("CUST.DAT")}).code, 0);
  Db db(out);
  EXPECT_EQ(db.Rows("SELECT name FROM sqlite_master WHERE type = 'table'", false),
            (std::vector<std::string>{"CUST"}));

  EXPECT_EQ(Dump({"--sqlite", out, "--append", "--replace", f.dir.File("CUST.DAT")}).code, 2);
  EXPECT_EQ(Dump({"--append", f.dir.File("CUST.DAT")}).code, 2);
}

// An output that is one of the inputs, or a --replace of a file that is no
// database, is refused naming the file, which keeps its bytes.
TEST(VskdumpSqliteTest, OutputsThatAreInputsOrNoDatabaseAreRefused) {
  Folder f;
  const std::string cust = f.dir.File("CUST.DAT"), orders = f.dir.File("orders.dat");
  fs::create_directory(f.dir.File("in"));
  const std::string csvNamed = f.dir.File("in/X.csv");
  fs::copy_file(orders, csvNamed);  // a data file named like the export of itself
  WriteFileBytes(f.dir.File("notes.txt"), "my notes");
  struct Case {
    std::vector<std::string> args;
    std::string kept;  // the file that must keep its bytes
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The shell's *.DAT after --sqlite: the first data file would become the database.
      {{"--replace", "--sqlite", cust, orders}, cust, 1, cust + " is not an SQLite database; only a database is replaced"},
      {{"--append", "--sqlite", cust, orders}, cust, 1, cust + " is not an SQLite database; only a database is added to"},
      {{"--sqlite", f.dir.File("notes.txt"), "--replace", orders}, f.dir.File("notes.txt"), 1, "is not an SQLite database"},
      {{"--sqlite", orders, "--replace", orders}, orders, 2, orders + ": is the input " + orders},
      {{"--csv", "--out", f.dir.File("in"), f.dir.File("in")}, csvNamed, 2,
       csvNamed + ": is the input " + f.dir.File("in") + "/X.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const std::string before = ReadFileBytes(c.kept);
    const Result r = Dump(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(c.kept), before);
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(f.dir.path()))
    if (e.path().filename().string()[0] == '.') left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// A child process that runs vskdump once told to (by a byte on a pipe), so
// that the test's own connection is opened after the fork.
struct DumpChild {
  pid_t pid = -1;
  int go[2] = {-1, -1};
  explicit DumpChild(std::vector<std::string> args, DumpHooks hooks = {}) {
    EXPECT_EQ(::pipe(go), 0);
    pid = ::fork();
    if (pid == 0) {
      char c;
      ::close(go[1]);
      if (::read(go[0], &c, 1) != 1) ::_exit(100);
      std::FILE* err = std::fopen((args.back() + ".err").c_str(), "w");
      ::_exit(VskDump(args, err, err, hooks));
    }
    ::close(go[0]);
  }
  void Go() { EXPECT_EQ(::write(go[1], "g", 1), 1); }
  int Wait() {
    int status = 0;
    ::close(go[1]);
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

void Exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &msg), SQLITE_OK) << sql << ": " << (msg ? msg : "");
  sqlite3_free(msg);
}

// --append writes into the database itself, under SQLite's locking: a row
// another connection commits while the tables wait is kept, the database's
// journal mode stays, a live reader's -wal file beside it is no reason to
// refuse, and a lock held past the wait is a clear error that changes nothing.
TEST(VskdumpSqliteTest, AppendWritesInPlaceBesideOtherConnections) {
  for (const char* mode : {"delete", "wal"}) {
    SCOPED_TRACE(mode);
    Folder f;
    const std::string out = f.dir.File("shared.db");
    const std::string data = f.dir.File("orders.dat");
    {
      DumpChild child({"--sqlite", out, "--append", data});
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(out.c_str(), &db), SQLITE_OK);
      Exec(db, (std::string("PRAGMA journal_mode=") + mode).c_str());
      Exec(db, "CREATE TABLE mine (x); INSERT INTO mine VALUES (1)");
      sqlite3* reader = nullptr;  // a reader in the middle of a read
      ASSERT_EQ(sqlite3_open(out.c_str(), &reader), SQLITE_OK);
      sqlite3_stmt* reading = nullptr;
      if (std::string(mode) == "wal") {
        ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT x FROM mine", -1, &reading, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        EXPECT_TRUE(fs::exists(out + "-wal"));
      }
      Exec(db, "BEGIN IMMEDIATE; INSERT INTO mine VALUES (2)");
      child.Go();
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      Exec(db, "COMMIT");
      sqlite3_finalize(reading);
      sqlite3_close(reader);
      sqlite3_close(db);
      EXPECT_EQ(child.Wait(), 0) << ReadFileBytes(out + ".err");
    }
    {
      Db read(out);
      EXPECT_EQ(read.Rows("SELECT x FROM mine", false), (std::vector<std::string>{"1", "2"}));
      EXPECT_EQ(read.Rows("SELECT count(*) FROM orders", false), (std::vector<std::string>{"2"}));
      EXPECT_EQ(read.Rows("PRAGMA journal_mode", false), (std::vector<std::string>{mode}));
    }

    // A lock that outlasts the wait.
    DumpHooks hooks;
    hooks.sqliteBusyMs = 200;
    DumpChild child({"--sqlite", out, "--append", f.dir.File("CUST.DAT")}, hooks);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(out.c_str(), &db), SQLITE_OK);
    Exec(db, "BEGIN IMMEDIATE; INSERT INTO mine VALUES (3)");
    child.Go();
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_EQ(ReadFileBytes(f.dir.File("CUST.DAT.err")),
              "vskdump: " + out + ": another connection holds the database's lock (waited 200 ms); " + out +
                  " keeps the tables added before this one\n");
    Exec(db, "COMMIT");
    sqlite3_close(db);
    Db read(out);
    EXPECT_EQ(read.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", false),
              (std::vector<std::string>{"mine", "orders"}));
    EXPECT_EQ(read.Rows("SELECT count(*) FROM mine", false), (std::vector<std::string>{"3"}));
  }
}

// REAL infinities are stored as SQLite's infinities; --fields keeps the
// Record primary key; a unique key over a million equal values names the
// first few records of a value and how many more share it.
TEST(VskdumpSqliteTest, InfinitiesRecordKeyAndShortDuplicateNotes) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Real("R:V"), Long("R:SAME")};
  spec.keys = {{"R:BY_SAME", {2}, 0x00}};
  const double inf = std::numeric_limits<double>::infinity();
  {
    DataFileStream file(dir.File("R.DAT"), spec);
    for (double v : {inf, -inf, 1.5}) file.Append(Row{v, 7});
    for (int i = 0; i < 1000000; ++i) file.Append(Row{0.0, 7});
    ASSERT_TRUE(file.Finish());
  }
  const std::string out = dir.File("r.db");
  const Result r = Dump({"--sqlite", out, dir.File("R.DAT")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "vskdump: " + dir.File("R.DAT") +
                       ": index R_BY_SAME is not unique, as the rows hold duplicates (records 1, 2, 3 and 1000000 "
                       "more)\n");
  {
    Db db(out);
    EXPECT_EQ(db.Rows("SELECT V, typeof(V) FROM R WHERE Record <= 3 ORDER BY Record"),
              (std::vector<std::string>{"r:inf|t:real", "r:-inf|t:real", "r:1.5|t:real"}));
  }
  const std::string chosen = dir.File("chosen.db");
  ASSERT_EQ(Dump({"--sqlite", chosen, "--fields", "V", dir.File("R.DAT")}).code, 0);
  Db db(chosen);
  EXPECT_EQ(db.Rows("SELECT name, pk FROM pragma_table_info('R')", false),
            (std::vector<std::string>{"Record|1", "V|0"}));
}

// A file of many ranges of records: texts in the code page, decimals kept as
// integers, reals and text, infinities, memos, deleted records, a unique key
// the rows break, and damage (digits above 9, memos past their file's end).
struct ManyRanges {
  TempDir dir;
  std::string path = dir.File("WIDE.DAT");
  DataFileSpec spec;
  ManyRanges() {
    spec.fields = {Long("W:ID"), String("W:NAME", 12), Decimal("W:AMT", 9, 2), Decimal("W:WHOLE", 7, 0),
                   Decimal("W:EXACT", 20, 4), Real("W:R"), Short("W:S")};
    spec.keys = {{"W:BY_ID", {1}}, {"W:BY_NAME", {2}}};
    spec.memoName = "NOTE";
    MemoFileBuilder memos(' ');
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= 60000; ++i) {
      const std::string name = (i % 5 ? "n" : "\x81" "ber ") + std::to_string(i % 9000);
      Row row{i, name, std::to_string(i) + "." + std::to_string(i % 100), std::to_string(i * 3 - 90000),
              "12345678901234." + std::to_string(i % 10000),
              i % 1000 == 0 ? -inf : i % 1000 == 500 ? std::nan("") : i / 7.0, i % 30000 - 15000};
      if (i % 7 == 3) row.Deleted();
      if (i % 10 == 0) row.Memo(memos.Add("memo \xE9 " + std::to_string(i) + std::string(i % 400, 'x')));
      if (i == 40000 || i == 50001) row.Memo(99999999);  // past the memo file's end
      spec.rows.push_back(row);
    }
    memos.Write(dir.File("WIDE.MEM"));
    WriteDataFile(path, spec);
    KeyFileSpec key;
    key.keyLength = 4;
    key.entries = KeyEntriesFor(spec, 1);
    WriteKeyFile(dir.File("WIDE.K01"), key);
    // Digits above 9 in two amounts.
    const Layout layout = LayOut(spec);
    for (const std::int64_t n : {30001, 55000})
      PatchFile(path, layout.dataStart + (n - 1) * layout.recordLength + 5 + layout.offsets[2] + 2, "\xAA");
  }
};

// A table made on several threads (rows prepared by other threads, inserted
// by one) holds the same rows, values, types and indexes as one made on one
// thread, and says the same notes and damage, for record and key order, all
// records, chosen columns and a file cut short; a write that fails part way
// fails the same, leaving nothing.
TEST(VskdumpSqliteTest, TablesMadeOnSeveralThreadsEqualOneThreads) {
  ManyRanges f;
  const std::string one = f.dir.File("one.db"), many = f.dir.File("many.db");
  auto both = [&](const std::vector<std::string>& extra, int code) {
    std::vector<std::string> a = {"--sqlite", one, "--replace", "--jobs", "1"};
    std::vector<std::string> b = {"--sqlite", many, "--replace", "--jobs", "8"};
    a.insert(a.end(), extra.begin(), extra.end());
    b.insert(b.end(), extra.begin(), extra.end());
    a.push_back(f.path);
    b.push_back(f.path);
    const Result x = Dump(a), y = Dump(b);
    EXPECT_EQ(x.code, code) << x.err;
    EXPECT_EQ(y.code, code) << y.err;
    EXPECT_EQ(x.err, y.err);
    const std::string rows = Db(one).Contents();
    EXPECT_GT(rows.size(), 1000000u);
    EXPECT_TRUE(rows == Db(many).Contents()) << "the tables differ with " << (extra.empty() ? "" : extra[0]);
    return x.err;
  };
  const std::string err = both({}, 1);
  EXPECT_NE(err.find("record 30001 field W:AMT holds a digit above 9; it was written empty (and 3 more)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("index WIDE_BY_NAME is not unique"), std::string::npos) << err;
  both({"--all"}, 1);
  both({"--key", "1"}, 1);
  both({"--fields", "NAME,EXACT,NOTE"}, 1);
  both({"--no-memo", "--fields", "ID,WHOLE,R"}, 0);
  // A row in the middle fails, and the very last (every row counted once).
  const std::int64_t rows = std::count_if(f.spec.rows.begin(), f.spec.rows.end(), [](const Row& r) { return !r.deleted; });
  for (const std::int64_t row : {std::int64_t{25000}, rows}) {
    for (const char* jobs : {"1", "8"}) {
      SCOPED_TRACE(row);
      DumpHooks hooks;
      hooks.sqliteFailAtRow = row;
      const std::string out = f.dir.File("failed.db");
      const Result r = Dump({"--sqlite", out, "--jobs", jobs, f.path}, hooks);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find("No space left on device; " + out + " was not written"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(out));
      for (const auto& e : fs::directory_iterator(f.dir.path()))
        EXPECT_NE(e.path().filename().string().rfind(".failed.db", 0), 0u) << e.path();
    }
  }
  ::truncate(f.path.c_str(), FileSize(f.path) - 100000);
  EXPECT_NE(both({}, 1).find("lies past the end of the file"), std::string::npos);
}

// A tape's rows that its replay leaves for a later insert (fewer than one
// statement takes) keep their texts when the tape's memory is written over.
TEST(VskdumpSqliteTest, ReplayedTapesMayBeWrittenOver) {
  TempDir dir;
  const std::string path = dir.File("tape.db");
  {
    SqliteOutput db;
    ASSERT_EQ(db.Open(path, SqliteOutput::Existing::Refuse), "");
    SqliteTable table(db, CodePage::CP1252);
    ASSERT_EQ(table.Begin("T", {{"Record", SqlType::Integer, true}, {"NAME", SqlType::Text}, {"V", SqlType::Real}}), "");
    RowTape rows(table, CodePage::CP1252);
    Out tape(std::size_t{1024});
    rows.SetOut(tape);
    for (int i = 1; i <= 100; ++i) {
      rows.BeginRow(0);
      rows.Integer(i);
      rows.Text("name \xE9 " + std::to_string(i));
      rows.Real(i / 4.0);
      rows.EndRow();
    }
    ASSERT_TRUE(rows.Replay(tape.data()));
    const std::size_t size = tape.data().size();
    tape.Clear();
    tape.Append(std::string(size, '#'));
    ASSERT_EQ(table.Commit(), "");
    ASSERT_EQ(db.Finish(), "");
  }
  const std::vector<std::string> got = Db(path).Rows("SELECT * FROM T ORDER BY Record");
  ASSERT_EQ(got.size(), 100u);
  for (int i = 1; i <= 100; ++i) {
    char v[40];
    std::snprintf(v, sizeof v, "%.15g", i / 4.0);
    EXPECT_EQ(got[static_cast<std::size_t>(i - 1)], "i:" + std::to_string(i) + "|t:name \xC3\xA9 " + std::to_string(i) + "|r:" + v);
  }
}

// No temporary database of a run (its own, or one of a file's table made
// beside it) is left in dir.
void ExpectNoTemporaries(const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
}

// A folder's tables made side by side, each in a database of its own, then
// copied in: the same database (tables, rows, types, indexes), the same notes,
// damage and exit code as one file after another, with name clashes (two
// files of one stem, a table already there, a stem SQLite keeps) and over an
// existing database.
TEST(VskdumpSqliteTest, FolderOnAllCoresEqualsOneFileAfterAnother) {
  Folder f;
  DataFileSpec clash;
  clash.fields = {Long("O:NO"), String("O:NOTE", 6)};
  clash.keys = {{"O:BY_NOTE", {2}}};
  clash.rows = {Row{1, "same"}, Row{2, "same"}, Row{3, "other"}};
  WriteDataFile(f.dir.File("sub/ORDERS.DAT"), clash);
  WriteDataFile(f.dir.File("sqlite_kept.dat"), clash);
  ManyRanges wide;
  fs::copy_file(wide.path, f.dir.File("WIDE.DAT"));
  fs::copy_file(wide.dir.File("WIDE.MEM"), f.dir.File("WIDE.MEM"));
  fs::copy_file(wide.dir.File("WIDE.K01"), f.dir.File("WIDE.K01"));
  const std::string one = f.dir.File("one.db"), all = f.dir.File("all.db");
  struct Case {
    std::vector<std::string> args;
    bool existing;  // added to a database that holds a table CUST and an index orders_KEY1
  };
  const std::vector<Case> cases = {{{"-r"}, false}, {{"--all"}, false}, {{"-r", "--no-memo"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.existing ? " over a database" : ""));
    fs::remove(one);
    fs::remove(all);
    if (c.existing) {
      ASSERT_EQ(Dump({"--sqlite", one, f.dir.File("CUST.DAT")}).code, 0);
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(one.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "CREATE INDEX orders_KEY1 ON CUST (ID)", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
      fs::copy_file(one, all);
    }
    std::vector<std::string> a = {"--sqlite", one, "--jobs", "1"}, b = {"--sqlite", all, "--jobs", "6"};
    for (std::vector<std::string>* v : {&a, &b}) {
      if (c.existing) v->push_back("--append");
      v->insert(v->end(), c.args.begin(), c.args.end());
      v->push_back(f.dir.path());
    }
    const Result x = Dump(a), y = Dump(b);
    EXPECT_EQ(x.code, 1) << x.err;
    EXPECT_EQ(y.code, 1) << y.err;
    EXPECT_EQ(x.err, y.err);
    EXPECT_NE(x.err.find("BROKEN.DAT: damaged file"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("WIDE.DAT: damaged value: record 30001"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("the table is named _sqlite_kept"), std::string::npos) << x.err;
    if (c.args[0] == "-r") {
      EXPECT_NE(x.err.find("a table ORDERS is there already: the table is named ORDERS_2"), std::string::npos) << x.err;
    }
    if (c.existing) {
      EXPECT_NE(x.err.find("the table is named CUST_2"), std::string::npos) << x.err;
    }
    const std::string rows = Db(one).Contents();
    EXPECT_TRUE(rows == Db(all).Contents());
    EXPECT_NE(rows.find("WIDE_BY_NAME"), std::string::npos);
    ExpectNoTemporaries(f.dir.path());
  }
}

// The copy of a table made beside the database fails (a full disk, injected):
// a new database is not written, one added to keeps the tables copied before;
// no temporary database is left.
TEST(VskdumpSqliteTest, AFailedCopyLeavesNoTemporaries) {
  Folder f;
  const std::string out = f.Out();
  fs::create_directory(f.dir.File("out"));
  DumpHooks hooks;
  hooks.sqliteFailAtCopy = 2;
  const Result r = Dump({"--sqlite", out, "--jobs", "4", f.dir.path()}, hooks);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("No space left on device; " + out + " was not written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
  ExpectNoTemporaries(f.dir.path());

  ASSERT_EQ(Dump({"--sqlite", out, f.dir.File("orders.dat")}).code, 0);
  const Result added = Dump({"--sqlite", out, "--append", "--jobs", "4", f.dir.path()}, hooks);
  EXPECT_EQ(added.code, 1);
  EXPECT_NE(added.err.find("keeps the tables added before this one"), std::string::npos) << added.err;
  EXPECT_EQ(Db(out).Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", false),
            (std::vector<std::string>{"BROKEN", "orders"}))
      << "the first table copied is kept";
  ExpectNoTemporaries(f.dir.path());
}

// A write that fails part way (a full disk, injected) leaves neither the new
// database nor its temporary file, and an existing database as it was.
TEST(VskdumpSqliteTest, FailedWriteLeavesNoDatabase) {
  Folder f;
  const std::string out = f.dir.File("out.db");
  for (const std::int64_t row : {1, 3, 5}) {
    DumpHooks hooks;
    hooks.sqliteFailAtRow = row;
    const Result r = Dump({"--sqlite", out, f.dir.File("orders.dat"), f.dir.File("CUST.DAT")}, hooks);
    EXPECT_EQ(r.code, 1) << row;
    EXPECT_NE(r.err.find("No space left on device; " + out + " was not written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << row;
  }
  ASSERT_EQ(Dump({"--sqlite", out, f.dir.File("orders.dat")}).code, 0);
  const std::string before = ReadFileBytes(out);
  DumpHooks hooks;
  hooks.sqliteFailAtRow = 2;
  EXPECT_EQ(Dump({"--sqlite", out, "--append", f.dir.File("CUST.DAT")}, hooks).code, 1);
  EXPECT_EQ(ReadFileBytes(out), before);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(f.dir.path()))
    if (e.path().filename().string().rfind(".out.db", 0) == 0) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// Interrupted by a signal part way through a large file, or a folder of them
// made side by side: the run ends as the signal says, and neither the
// database nor a temporary file is left.
TEST(VskdumpSqliteTest, InterruptedRunLeavesNothing) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("BIG:ID"), String("BIG:NAME", 40)};
  {
    DataFileStream big(dir.File("BIG.DAT"), spec);
    for (int i = 0; i < 400000; ++i) big.Append(Row{i, "name " + std::to_string(i)});
    ASSERT_TRUE(big.Finish());
  }
  fs::create_directory(dir.File("many"));
  for (const char* name : {"many/A.DAT", "many/B.DAT", "many/C.DAT"}) fs::copy_file(dir.File("BIG.DAT"), dir.File(name));
  const std::string out = dir.File("big.db");
  auto temporaries = [&] {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind(".big.db.", 0) == 0) left.push_back(e.path().filename().string());
    return left;
  };
  for (const std::string& input : {dir.File("BIG.DAT"), dir.File("many")}) {
    SCOPED_TRACE(input);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::FILE* null = std::fopen("/dev/null", "w");
      ::_exit(VskDump({"--sqlite", out, input}, null, null));
    }
    // Wait (at most 10 s) for a temporary database to appear, then interrupt.
    for (int i = 0; i < 1000 && temporaries().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      fs::remove(out);
      continue;  // the run ended before the signal came
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vsk
