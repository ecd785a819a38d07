// vskdump --sqlite OUT.db --sync: rounds of random changes to a data file and
// its memos, each followed by a sync, leave the table equal to a fresh
// conversion of the file, with the counts of rows inserted, changed, deleted
// and unchanged as the changes made them; a table made without the
// bookkeeping is compared once by value; a changed layout, a table edited by
// hand, a failed write and a killed run leave the table as it was, in SQLite
// and in PostgreSQL.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/datafile_writer.h"
#include "tests/support/dump_run.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/pgserver.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

using namespace fixture;
using testing::Dump;
using testing::Result;
using Db = testing::SqliteRows;
namespace fs = std::filesystem;

// A customer file and its memos, changed at random as an application would
// change them, with what each change should do to the table.
class Customers {
 public:
  explicit Customers(bool all, unsigned seed) : all_(all), rng_(seed) {
    spec_.filePrefix = spec_.recordPrefix = "CUS";
    spec_.fields = {Long("CUS:ID"), String("CUS:NAME", 16), Decimal("CUS:BAL", 7, 2), Real("CUS:RATE"),
                    Short("CUS:S")};
    spec_.keys = {{"CUS:BY_ID", {1}, 0x00}, {"CUS:BY_NAME", {2}, 0x10}};
    spec_.memoName = "NOTES";
  }
  DataFileSpec& spec() { return spec_; }

  void Insert(int n) {
    for (int i = 0; i < n; ++i) {
      ++nextId_;
      Row row{nextId_, "NAME " + std::to_string(nextId_ % 97), Money(), static_cast<double>(nextId_) / 8, nextId_ % 300};
      if (nextId_ % 3 == 0) {
        const std::string text = "note " + std::to_string(nextId_);
        const std::int32_t block = memos_.Add(text);
        memoText_[block] = text;
        row.Memo(block);
      }
      rows_.push_back(row);
    }
  }

  // One round: inserts, changed values, changed memos, deletions, records
  // deleted before that come back, and records cut off the end of the file.
  void Round(int round) {
    const int cut = static_cast<int>(rng_() % 5);
    std::vector<std::size_t> order(rows_.size() - static_cast<std::size_t>(cut));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng_);
    std::size_t at = 0;
    auto pick = [&](int n, auto&& change) {
      for (int done = 0; done < n && at < order.size(); ++at) {
        Row& r = rows_[order[at]];
        if (change(r)) ++done;
      }
    };
    pick(15, [&](Row& r) {
      if (r.deleted) return false;
      r.values[1] = "CHANGED " + std::to_string(round) + " " + std::to_string(rng_() % 1000);
      r.values[2] = Money();
      return true;
    });
    pick(5, [&](Row& r) {
      if (r.deleted || r.chain == 0) return false;
      const std::string text = "changed in round " + std::to_string(round);
      memos_.SetText(r.chain, text);
      memoText_[r.chain] = text;
      return true;
    });
    pick(10, [&](Row& r) {
      if (r.deleted) return false;
      r.deleted = true;
      return true;
    });
    pick(3, [&](Row& r) {
      if (!r.deleted) return false;
      r.deleted = false;
      return true;
    });
    rows_.resize(rows_.size() - static_cast<std::size_t>(cut));
    Insert(20);
  }

  // Writes the files; returns the summary the next sync should print.
  std::string Write(const TempDir& dir) {
    spec_.rows = rows_;
    WriteDataFile(dir.File("CUST.DAT"), spec_);
    memos_.Write(dir.File("CUST.MEM"));
    const RecordEncoder encoder(spec_);
    std::vector<std::optional<std::string>> now;
    for (const Row& r : rows_)
      now.push_back(r.deleted && !all_ ? std::nullopt
                                       : std::optional(encoder.Encode(r) + (r.deleted ? "" : memoText_[r.chain])));
    std::int64_t inserted = 0, changed = 0, deleted = 0, unchanged = 0;
    for (std::size_t i = 0; i < std::max(now.size(), last_.size()); ++i) {
      const std::optional<std::string> before = i < last_.size() ? last_[i] : std::nullopt;
      const std::optional<std::string> after = i < now.size() ? now[i] : std::nullopt;
      if (!before && after) ++inserted;
      if (before && !after) ++deleted;
      if (before && after) ++(*before == *after ? unchanged : changed);
    }
    last_ = now;
    auto grouped = [](std::int64_t n) {
      std::string d = std::to_string(n);
      for (int at = static_cast<int>(d.size()) - 3; at > 0; at -= 3) d.insert(static_cast<std::size_t>(at), ",");
      return d;
    };
    return "CUST: " + grouped(inserted) + " inserted, " + grouped(changed) + " changed, " + grouped(deleted) +
           " deleted, " + grouped(unchanged) + " unchanged\n";
  }

 private:
  std::string Money() {
    const int cents = static_cast<int>(rng_() % 2000000) - 1000000;
    return std::to_string(cents / 100) + "." + std::to_string(std::abs(cents % 100) / 10) +
           std::to_string(std::abs(cents % 10));
  }
  bool all_;
  std::mt19937 rng_;
  DataFileSpec spec_;
  MemoFileBuilder memos_{' '};
  std::map<std::int32_t, std::string> memoText_;
  std::vector<Row> rows_;
  std::vector<std::optional<std::string>> last_;  // each record's bytes and memo at the last write, if it has a row
  int nextId_ = 0;
};

// The table's rows, typed, and the table's and its indexes' definitions.
std::vector<std::string> TableOf(const std::string& db, const std::string& table = "CUST") {
  // A read-write connection first rolls back what a killed run left in the journal.
  sqlite3* rw = nullptr;
  sqlite3_open_v2(db.c_str(), &rw, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(rw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  sqlite3_close(rw);
  Db d(db);
  std::vector<std::string> rows = d.Rows("SELECT * FROM \"" + table + "\" ORDER BY Record");
  for (const std::string& s :
       d.Rows("SELECT type || ' ' || name || ': ' || sql FROM sqlite_master WHERE tbl_name = '" + table +
                  "' ORDER BY name",
              false))
    rows.push_back(s);
  return rows;
}

std::vector<std::string> Bookkeeping(const std::string& db) {
  return Db(db).Rows("SELECT \"table\", file, fingerprint, rows, hex(hashes) FROM veskor22_sync", false);
}

class SyncRounds : public ::testing::TestWithParam<bool> {};

TEST_P(SyncRounds, EachRoundEqualsAFreshConversion) {
  const bool all = GetParam();
  TempDir dir;
  Customers file(all, all ? 7u : 11u);
  file.Insert(1200);
  const std::string kept = dir.File("kept.db"), fresh = dir.File("fresh.db");
  std::vector<std::string> extra;
  if (all) extra.push_back("--all");
  auto args = [&](std::vector<std::string> a) {
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back(dir.File("CUST.DAT"));
    return a;
  };
  for (int round = 0; round <= 6; ++round) {
    if (round > 0) file.Round(round);
    const std::string expected = file.Write(dir);
    const Result r = Dump(args({"--sqlite", kept, "--sync"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected) << "round " << round;
    ASSERT_EQ(Dump(args({"--sqlite", fresh, "--replace"})).code, 0);
    EXPECT_EQ(TableOf(kept), TableOf(fresh)) << "round " << round;
  }
  const std::vector<std::string> book = Bookkeeping(kept);
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].substr(0, book[0].find('|', book[0].find('|') + 1)), "CUST|" + dir.File("CUST.DAT"))
      << "the data file's full name";
  // Nothing changed: nothing written, every row unchanged.
  const Result again = Dump(args({"--sqlite", kept, "--sync"}));
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find(" 0 inserted, 0 changed, 0 deleted, "), std::string::npos) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Rows, SyncRounds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("All") : std::string("Active"); });

// A table made before there was any bookkeeping is compared value by value
// once (a value changed by hand, a row removed and one added are put right),
// then kept by its hashes.
TEST(VskdumpSyncTest, TableWithoutBookkeepingComparedByValueOnce) {
  TempDir dir;
  Customers file(false, 3);
  file.Insert(40);
  file.Write(dir);
  const std::string db = dir.File("old.db");
  ASSERT_EQ(Dump({"--sqlite", db, dir.File("CUST.DAT")}).code, 0);
  const std::vector<std::string> before = TableOf(db);
  {
    sqlite3* d = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &d), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(d,
                           "UPDATE CUST SET NAME = 'by hand' WHERE Record = 5; DELETE FROM CUST WHERE Record = 9;"
                           "INSERT INTO CUST (Record, ID) VALUES (77, 77)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(d);
  }
  const Result r = Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "CUST: 1 inserted, 1 changed, 1 deleted, 38 unchanged\n");
  EXPECT_EQ(TableOf(db), before);
  const Result again = Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")});
  EXPECT_EQ(again.out, "CUST: 0 inserted, 0 changed, 0 deleted, 40 unchanged\n");
  EXPECT_EQ(Bookkeeping(db).size(), 1u);

  // Another file of the same name in another folder gets a table of its own.
  TempDir other;
  Customers second(false, 4);
  second.Insert(2);
  second.Write(other);
  const Result both = Dump({"--sqlite", db, "--sync", other.File("CUST.DAT")});
  ASSERT_EQ(both.code, 0) << both.err;
  EXPECT_EQ(both.out, "CUST_2: 2 inserted, 0 changed, 0 deleted, 0 unchanged\n");
  EXPECT_EQ(TableOf(db), before) << "the first file's table is left alone";
}

// What a sync refuses: the table stays exactly as it was, and the message
// says why and names --replace.
TEST(VskdumpSyncTest, ChangedLayoutsAndHandEditsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(Customers&, const TempDir&, const std::string& db)> change;
    std::vector<std::string> options;
    std::string message;
  };
  auto sql = [](const std::string& db, const char* statement) {
    sqlite3* d = nullptr;
    sqlite3_open(db.c_str(), &d);
    EXPECT_EQ(sqlite3_exec(d, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    sqlite3_close(d);
  };
  const std::string layout =
      "the file's layout no longer matches table CUST (its fields, keys, code page or the options that shape the "
      "rows changed); --replace converts anew";
  const std::vector<Case> cases = {
      {"a field more",
       [](Customers& c, const TempDir& dir, const std::string&) {
         c.spec().fields.push_back(Long("CUS:MORE"));
         c.Write(dir);
       },
       {}, layout},
      {"a longer name",
       [](Customers& c, const TempDir& dir, const std::string&) {
         c.spec().fields[1] = String("CUS:NAME", 20);
         c.Write(dir);
       },
       {}, layout},
      {"another key", [](Customers& c, const TempDir& dir, const std::string&) {
         c.spec().keys.push_back({"CUS:BY_BAL", {3}, 0x10});
         c.Write(dir);
       },
       {}, layout},
      {"deleted records too", [](Customers&, const TempDir&, const std::string&) {}, {"--all"}, layout},
      {"another code page", [](Customers&, const TempDir&, const std::string&) {}, {"--codepage", "CP850"}, layout},
      {"dates as text", [](Customers&, const TempDir&, const std::string&) {},
       {"--dates", "iso", "--date-field", "ID"}, layout},
      {"a row deleted by hand",
       [&](Customers&, const TempDir&, const std::string& db) { sql(db, "DELETE FROM CUST WHERE Record = 3"); },
       {},
       "table CUST holds 29 rows where the last --sync left 30: it was changed by hand and is left as it is; "
       "--replace converts anew"},
      {"a row added by hand",
       [&](Customers&, const TempDir&, const std::string& db) {
         sql(db, "INSERT INTO CUST (Record) VALUES (1000)");
       },
       {},
       "table CUST holds 31 rows where the last --sync left 30: it was changed by hand and is left as it is; "
       "--replace converts anew"},
      {"a column dropped by hand",
       [&](Customers&, const TempDir&, const std::string& db) { sql(db, "ALTER TABLE CUST DROP COLUMN RATE"); },
       {}, "table CUST does not have the columns the file makes; --replace converts anew"},
      {"the table dropped by hand",
       [&](Customers&, const TempDir&, const std::string& db) { sql(db, "DROP TABLE CUST"); },
       {}, "table CUST is gone from the database, though the last --sync kept it; --replace converts anew"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Customers file(false, 5);
    file.Insert(30);
    file.Write(dir);
    const std::string db = dir.File("s.db");
    ASSERT_EQ(Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")}).code, 0);
    file.Round(1);
    file.Write(dir);
    c.change(file, dir, db);
    const std::string before = ReadFileBytes(db);
    std::vector<std::string> args = {"--sqlite", db, "--sync"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.File("CUST.DAT"));
    const Result r = Dump(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vskdump: " + dir.File("CUST.DAT") + ": " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ReadFileBytes(db) == before) << "the database is left as it was";
  }
}

// A sync that fails part way, by a failed write or by the process being
// killed, leaves the table and its bookkeeping as they were; the next sync
// then does the whole work.
TEST(VskdumpSyncTest, InterruptedSyncLeavesTheTableAsItWas) {
  TempDir dir;
  Customers file(false, 9);
  file.Insert(300);
  file.Write(dir);
  const std::string db = dir.File("s.db");
  ASSERT_EQ(Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")}).code, 0);
  const std::vector<std::string> table = TableOf(db), book = Bookkeeping(db);
  file.Round(1);
  const std::string expected = file.Write(dir);
  for (const std::int64_t row : {1, 3, 20}) {
    DumpHooks hooks;
    hooks.sqliteFailAtRow = row;
    const Result r = Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")}, hooks);
    EXPECT_EQ(r.code, 1) << row;
    EXPECT_NE(r.err.find("No space left on device; the table of " + dir.File("CUST.DAT") + " was left as it was"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(TableOf(db), table) << row;
    EXPECT_EQ(Bookkeeping(db), book) << row;
  }
  for (const std::int64_t row : {1, 12}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      DumpHooks hooks;
      hooks.sqliteKillAtRow = row;
      std::FILE* null = std::fopen("/dev/null", "w");
      ::_exit(VskDump({"--sqlite", db, "--sync", dir.File("CUST.DAT")}, null, null, hooks));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed at row " << row;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(TableOf(db), table) << row;
    EXPECT_EQ(Bookkeeping(db), book) << row;
  }
  const Result r = Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  const std::string fresh = dir.File("fresh.db");
  ASSERT_EQ(Dump({"--sqlite", fresh, dir.File("CUST.DAT")}).code, 0);
  EXPECT_EQ(TableOf(db), TableOf(fresh));
}

// A damaged file is not kept: its table stays as it was, and the damage is named.
TEST(VskdumpSyncTest, DamagedFileLeavesItsTable) {
  TempDir dir;
  Customers file(false, 2);
  file.Insert(10);
  file.Write(dir);
  const std::string db = dir.File("s.db");
  ASSERT_EQ(Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")}).code, 0);
  const std::vector<std::string> table = TableOf(db);
  file.Round(1);
  file.spec().numRecs = 100;  // more records than the file holds
  file.Write(dir);
  const Result r = Dump({"--sqlite", db, "--sync", dir.File("CUST.DAT")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("lies past the end of the file"), std::string::npos) << r.err;
  EXPECT_EQ(TableOf(db), table);
}

// --watch over a folder: a change to a file is synchronised within two
// intervals, by the change notice or by the poll alone (as on a network
// mount), and SIGTERM ends the watch cleanly with exit code 0.
// With change notices or by the poll alone; into SQLite or the test's own PostgreSQL server.
class Watching : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(Watching, PicksUpAChangeWithinTwoIntervalsAndStopsOnSigterm) {
  using Clock = std::chrono::steady_clock;
  const auto [notices, postgres] = GetParam();
  std::unique_ptr<PgServer> server;
  if (postgres) {
    server = std::make_unique<PgServer>();
    if (!server->running()) GTEST_SKIP() << server->skipReason();
  }
  TempDir dir;
  TempDir data;
  Customers file(false, 21);
  file.Insert(50);
  const std::string first = file.Write(data);
  const std::string out = dir.File("out.txt");
  const std::string db = postgres ? server->NewDatabase("watched") : dir.File("w.db");
  const std::string fresh = postgres ? server->NewDatabase("fresh") : dir.File("fresh.db");
  const std::string output = postgres ? "--postgres" : "--sqlite";
  auto contents = [&](const std::string& at) {
    if (!postgres) return TableOf(at);
    std::vector<std::string> rows;
    for (const PgRow& r : PgQuery(at, "SELECT t::text FROM \"CUST\" t ORDER BY \"Record\""))
      rows.push_back(r[0].value_or("-"));
    return rows;
  };
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DumpHooks hooks;
    hooks.watchWithoutNotices = !notices;
    std::FILE* o = std::fopen(out.c_str(), "w");
    std::FILE* null = std::fopen("/dev/null", "w");
    ::_exit(VskDump({output, db, "--watch", "1", data.path()}, o, null, hooks));
  }
  // The lines written so far, once there are n (at most 10 s).
  auto lines = [&](std::size_t n) {
    std::vector<std::string> got;
    for (int i = 0; i < 1000; ++i) {
      got = testing::Lines(fs::exists(out) ? ReadFileBytes(out) : std::string(), "\n");
      if (got.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  };
  ASSERT_EQ(lines(1), (std::vector<std::string>{first.substr(0, first.size() - 1)}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  file.Round(1);
  const std::string second = file.Write(data);
  const Clock::time_point changed = Clock::now();
  const std::vector<std::string> got = lines(2);
  const double seconds = std::chrono::duration<double>(Clock::now() - changed).count();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1] + "\n", second);
  EXPECT_LT(seconds, 2.0) << "two intervals";
  ASSERT_EQ(Dump({output, fresh, data.File("CUST.DAT")}).code, 0);
  EXPECT_EQ(contents(db), contents(fresh));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 500 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the watch did not stop on SIGTERM within 5 s";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(lines(2).size(), 2u) << "no pass for an unchanged file";
}

INSTANTIATE_TEST_SUITE_P(Outputs, Watching, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Notices" : "PollAlone") +
                                  (std::get<1>(info.param) ? "IntoPostgres" : "IntoSqlite");
                         });

// The same rounds into the test's own PostgreSQL server: after each, the
// table holds what a fresh conversion into another database holds, value for
// value and type for type; a row deleted by hand is then reported.
TEST(VskdumpSyncTest, PostgresRoundsEqualAFreshConversion) {
  PgServer server;
  if (!server.running()) GTEST_SKIP() << server.skipReason();
  const std::string kept = server.NewDatabase("kept"), fresh = server.NewDatabase("fresh");
  auto table = [](const std::string& db) {
    std::vector<std::string> rows;
    for (const PgRow& r : PgQuery(db, "SELECT t::text FROM \"CUST\" t ORDER BY \"Record\""))
      rows.push_back(r[0].value_or("-"));
    for (const PgRow& r : PgQuery(db, "SELECT attname || ' ' || format_type(atttypid, atttypmod) FROM pg_attribute "
                                      "WHERE attrelid = '\"CUST\"'::regclass AND attnum > 0 ORDER BY attnum"))
      rows.push_back(r[0].value_or("-"));
    for (const PgRow& r : PgQuery(db, "SELECT indexdef FROM pg_indexes WHERE tablename = 'CUST' ORDER BY 1"))
      rows.push_back(r[0].value_or("-"));
    return rows;
  };
  TempDir dir;
  Customers file(false, 17);
  file.Insert(1200);
  for (int round = 0; round <= 4; ++round) {
    if (round > 0) file.Round(round);
    const std::string expected = file.Write(dir);
    const Result r = Dump({"--postgres", kept, "--sync", dir.File("CUST.DAT")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected) << "round " << round;
    ASSERT_EQ(Dump({"--postgres", fresh, "--replace", dir.File("CUST.DAT")}).code, 0);
    EXPECT_EQ(table(kept), table(fresh)) << "round " << round;
  }
  EXPECT_EQ(PgValue(kept, "SELECT \"table\" || ' ' || rows || ' ' || length(hashes) FROM veskor22_sync"),
            PgValue(kept, "SELECT 'CUST ' || count(*) || ' ' || 8 * max(\"Record\") FROM \"CUST\""));
  PgQuery(kept, "DELETE FROM \"CUST\" WHERE \"Record\" = 7");
  const std::vector<std::string> before = table(kept);
  file.Round(9);
  file.Write(dir);
  const Result edited = Dump({"--postgres", kept, "--sync", dir.File("CUST.DAT")});
  EXPECT_EQ(edited.code, 1);
  EXPECT_NE(edited.err.find("it was changed by hand and is left as it is; --replace converts anew"), std::string::npos)
      << edited.err;
  EXPECT_EQ(table(kept), before);

  // A table made without --sync is compared by value once.
  const Result adopted = Dump({"--postgres", fresh, "--sync", dir.File("CUST.DAT")});
  ASSERT_EQ(adopted.code, 0) << adopted.err;
  ASSERT_EQ(Dump({"--postgres", kept, "--replace", dir.File("CUST.DAT")}).code, 0);
  EXPECT_EQ(table(fresh), table(kept));
  const Result again = Dump({"--postgres", fresh, "--sync", dir.File("CUST.DAT")});
  EXPECT_NE(again.out.find(": 0 inserted, 0 changed, 0 deleted, "), std::string::npos) << again.out;
}

// A sync into PostgreSQL killed (SIGKILL) while its transaction is open
// leaves the table and its bookkeeping as they were. Another connection holds
// a lock that lets the sync read but not write, first on the table (the
// sync waits before it changes anything), then on the bookkeeping (the
// table's changes are made and the bookkeeping's write waits); the sync is
// killed while it waits, and the lock let go. The next sync then does the
// whole work.
TEST(VskdumpSyncTest, PostgresSyncKilledLeavesTheTableAsItWas) {
  PgServer server;
  if (!server.running()) GTEST_SKIP() << server.skipReason();
  const std::string db = server.NewDatabase("killed");
  auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    for (const PgRow& r : PgQuery(db, sql)) out.push_back(r[0].value_or("-"));
    return out;
  };
  auto table = [&] { return rows("SELECT t::text FROM \"CUST\" t ORDER BY \"Record\""); };
  auto book = [&] { return rows("SELECT rows || ' ' || md5(hashes) || ' ' || fingerprint FROM veskor22_sync"); };
  TempDir dir;
  Customers file(false, 23);
  file.Insert(400);
  file.Write(dir);
  ASSERT_EQ(Dump({"--postgres", db, "--sync", dir.File("CUST.DAT")}).code, 0);
  const std::vector<std::string> before = table(), kept = book();
  file.Round(1);
  const std::string expected = file.Write(dir);
  for (const char* locked : {"\"CUST\"", "veskor22_sync"}) {
    PGconn* holder = PQconnectdb(db.c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    auto exec = [&](const std::string& sql) {
      PGresult* r = PQexec(holder, sql.c_str());
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
      return ok;
    };
    ASSERT_TRUE(exec("BEGIN"));
    ASSERT_TRUE(exec(std::string("LOCK TABLE ") + locked + " IN EXCLUSIVE MODE")) << PQerrorMessage(holder);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::FILE* null = std::fopen("/dev/null", "w");
      ::_exit(VskDump({"--postgres", db, "--sync", dir.File("CUST.DAT")}, null, null));
    }
    // Until the sync waits for the lock (at most 30 s).
    bool waiting = false;
    for (int i = 0; i < 3000 && !waiting; ++i) {
      waiting = PgValue(db, "SELECT count(*) FROM pg_locks WHERE NOT granted") != "0";
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting) << locked;
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << locked;
    exec("COMMIT");
    PQfinish(holder);
    // The killed sync's server process ends once it finds its client gone.
    for (int i = 0; i < 3000; ++i) {
      if (PgValue(db, "SELECT count(*) FROM pg_stat_activity WHERE datname = 'killed' AND pid <> pg_backend_pid() "
                      "AND backend_type = 'client backend'") == "0")
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(table(), before) << "killed while " << locked << " was locked";
    EXPECT_EQ(book(), kept) << "killed while " << locked << " was locked";
  }
  const Result r = Dump({"--postgres", db, "--sync", dir.File("CUST.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST(VskdumpSyncTest, OptionsThatDoNotGoWithSync) {
  TempDir dir;
  Customers file(false, 1);
  file.Insert(2);
  file.Write(dir);
  const std::string data = dir.File("CUST.DAT"), db = dir.File("s.db");
  const std::vector<std::vector<std::string>> refused = {
      {"--sync", data},
      {"--csv", "--sync", data},
      {"--sqlite", db, "--sync", "--replace", data},
      {"--sqlite", db, "--sync", "--key", "1", data},
      {"--sqlite", db, "--sync", "--limit", "1", data},
      {"--watch", "1", data},
      {"--sql", dir.File("s.sql"), "--watch", "1", data},
      {"--sqlite", db, "--watch", "0", data},
      {"--sqlite", db, "--watch", "soon", data},
  };
  for (const std::vector<std::string>& args : refused) EXPECT_EQ(Dump(args).code, 2) << args[1];
}

}  // namespace
}  // namespace vsk
