// The program's export to a named file: the same bytes as vskdump for the
// same options, the temporary file renamed at the end, and nothing left
// behind by a cancel or a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "export/exportjob.h"
#include "runtime/codepage.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/dump_run.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/tempdir.h"
#include "tools/vskdump/dump.h"

namespace vsk {
namespace {

using namespace fixture;

std::string VskdumpOutput(std::vector<std::string> args, int* code = nullptr) {
  const testing::Result r = testing::Dump(std::move(args));
  if (code) *code = r.code;
  return r.out;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Customers with a memo, a date and a time, a deleted record and a key by name.
struct Customers {
  TempDir dir;
  DataFileSpec spec;
  std::string path;
  Customers() {
    spec.fields = {Long("CUS:ID"), String("CUS:NAME", 12), Long("CUS:SINCE"), Long("CUS:AT"), Decimal("CUS:BAL", 7, 2)};
    spec.keys = {{"CUS:BY_NAME", {2}}};
    spec.memoName = "NOTES";
    MemoFileBuilder memos(' ');
    const std::int32_t m1 = memos.Add("first memo\nsecond line");
    memos.Write(dir.File("CUST.MEM"));
    spec.rows = {Row{1, "SMITH, JOHN", 74105, 5862731, "-12.50"}.Memo(m1),
                 Row{2, "ADAMS", 0, 0, "0"}.Deleted(),
                 Row{3, "H\xE9L\xE8NE", 80000, 1, "99999.99"},
                 Row{4, "BA\"KER", 4, 8640000, "1"}};
    path = dir.File("CUST.DAT");
    WriteDataFile(path, spec);
    KeyFileSpec key;
    key.keyLength = 12;
    key.entries = KeyEntriesFor(spec, 1);
    key.leafCapacity = 1;
    key.nodeCapacity = 2;
    WriteKeyFile(dir.File("CUST.K01"), key);
  }
};

struct Case {
  const char* what;
  std::vector<std::string> args;  // vskdump's options
  Options options;                // the same, as the program asks
};

Options Make(Mode mode, int key, bool all, bool noMemo, bool iso, CodePage cp = CodePage::CP437,
             std::vector<std::string> dates = {}, std::vector<std::string> times = {}) {
  Options o;
  o.mode = mode;
  o.modeGiven = true;
  o.key = key;
  o.all = all;
  o.noMemo = noMemo;
  o.datesIso = iso;
  o.codePage = cp;
  o.dateFields = std::move(dates);
  o.timeFields = std::move(times);
  return o;
}

TEST(ExportJobTest, WritesWhatVskdumpWritesForTheSameOptions) {
  Customers c;
  const std::vector<Case> cases = {
      {"csv, record order", {"--csv"}, Make(Mode::Csv, 0, false, false, false)},
      {"json lines with deleted records", {"--jsonl", "--all"}, Make(Mode::Jsonl, 0, true, false, false)},
      {"key order", {"--key", "1"}, Make(Mode::Csv, 1, false, false, false)},
      {"key order, json lines, no memo", {"--jsonl", "--key", "1", "--no-memo"}, Make(Mode::Jsonl, 1, false, true, false)},
      {"dates and times as text",
       {"--dates", "iso", "--date-field", "CUS:SINCE", "--time-field", "CUS:AT"},
       Make(Mode::Csv, 0, false, false, true, CodePage::CP437, {"CUS:SINCE"}, {"CUS:AT"})},
      {"code page 1252", {"--jsonl", "--codepage", "CP1252"}, Make(Mode::Jsonl, 0, false, false, false, CodePage::CP1252)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::string> args = k.args;
    args.push_back(c.path);
    int code = -1;
    const std::string want = VskdumpOutput(args, &code);
    ASSERT_EQ(code, 0);
    Options o = k.options;
    o.file = c.path;
    const std::string target = c.dir.File("out.txt");
    ExportJob job(o, target);
    ASSERT_TRUE(job.Start());
    const ExportOutcome& r = job.Finish();
    ASSERT_TRUE(r.done) << r.reason;
    EXPECT_EQ(ReadFileBytes(target), want);
    EXPECT_EQ(r.written, k.options.all ? 4 : 3);
    EXPECT_EQ(Names(c.dir.path()), (std::set<std::string>{"CUST.DAT", "CUST.K01", "CUST.MEM", "out.txt"}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

TEST(ExportJobTest, ACancelLeavesNoFileAndKeepsAnOldOne) {
  Customers c;
  Options o;
  o.file = c.path;
  const std::string target = c.dir.File("out.csv");
  {
    ExportJob job(o, target);
    job.Hold(true);
    ASSERT_TRUE(job.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(job.Finished());  // held before its first record
    job.Cancel();
    const ExportOutcome& r = job.Finish();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(Names(c.dir.path()), (std::set<std::string>{"CUST.DAT", "CUST.K01", "CUST.MEM"}));
  }
  WriteFileBytes(target, "an earlier export");
  {
    ExportJob job(o, target);
    job.Hold(true);
    ASSERT_TRUE(job.Start());
  }  // a job dropped while running is cancelled and cleaned up
  EXPECT_EQ(ReadFileBytes(target), "an earlier export");
  EXPECT_EQ(Names(c.dir.path()), (std::set<std::string>{"CUST.DAT", "CUST.K01", "CUST.MEM", "out.csv"}));
}

TEST(ExportJobTest, FailuresLeaveNoPartialFile) {
  Customers c;
  struct Failing {
    const char* what;
    std::string target;
    std::function<void()> damage;
    std::string reason;
  };
  const std::string target = c.dir.File("out.csv");
  WriteFileBytes(target, "an earlier export");
  const std::vector<Failing> cases = {
      {"a folder that does not exist", c.dir.File("gone/out.csv"), [] {}, "cannot write in the folder " + c.dir.File("gone")},
      {"records past the end of the file", target,
       [&] {
         DataFileSpec s = c.spec;
         s.numRecs = 40;
         WriteDataFile(c.path, s);
       },
       "damaged file: record 5 lies past the end of the file"},
      {"a data file that is not one", target, [&] { WriteFileBytes(c.path, "not a data file at all"); },
       "not a Clarion data file"},
  };
  for (const Failing& k : cases) {
    SCOPED_TRACE(k.what);
    k.damage();
    Options o;
    o.file = c.path;
    ExportJob job(o, k.target);
    const bool started = job.Start();
    const ExportOutcome& r = job.Finish();
    EXPECT_FALSE(r.done);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.reason.rfind(k.reason, 0), 0u) << r.reason;
    if (!started) {
      EXPECT_FALSE(std::filesystem::exists(k.target));
    }
    EXPECT_EQ(ReadFileBytes(target), "an earlier export");
    EXPECT_EQ(Names(c.dir.path()), (std::set<std::string>{"CUST.DAT", "CUST.K01", "CUST.MEM", "out.csv"}));
  }
}

// An SQLite export into a database that exists: refused unless added to or
// replaced, and the database as it was after a refusal, a cancel or a failure.
TEST(ExportJobTest, AnExistingDatabaseChangesOnlyWhenWholeAndAsked) {
  Customers c;
  const std::string db = c.dir.File("out.db");
  int code = -1;
  VskdumpOutput({"--sqlite", db, c.path}, &code);
  ASSERT_EQ(code, 0);
  const std::string before = ReadFileBytes(db);
  const std::set<std::string> names = {"CUST.DAT", "CUST.K01", "CUST.MEM", "out.db"};
  struct Attempt {
    const char* what;
    SqliteOutput::Existing existing;
    bool cancel;
    std::function<void()> damage;
    std::string reason;  // how the reason starts; empty: done
  };
  const std::vector<Attempt> cases = {
      {"not asked", SqliteOutput::Existing::Refuse, false, [] {}, db + " exists"},
      {"replacing, cancelled", SqliteOutput::Existing::Replace, true, [] {}, ""},
      {"adding, cancelled", SqliteOutput::Existing::Append, true, [] {}, ""},
      {"replacing from a damaged file", SqliteOutput::Existing::Replace, false,
       [&] {
         DataFileSpec s = c.spec;
         s.numRecs = 40;
         WriteDataFile(c.path, s);
       },
       "damaged file: record 5 lies past the end of the file"},
  };
  for (const Attempt& k : cases) {
    SCOPED_TRACE(k.what);
    k.damage();
    Options o = Make(Mode::Sqlite, 0, false, false, false);
    o.file = c.path;
    ExportJob job(o, db);
    job.SetExisting(k.existing);
    job.Hold(k.cancel);
    ASSERT_TRUE(job.Start());
    if (k.cancel) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      job.Cancel();
    }
    const ExportOutcome& r = job.Finish();
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.cancelled, k.cancel);
    EXPECT_EQ(r.reason.rfind(k.reason, 0), 0u) << r.reason;
    EXPECT_EQ(ReadFileBytes(db), before);
    EXPECT_EQ(Names(c.dir.path()), names);
  }
}

TEST(ExportJobTest, DateAndTimePicturesMarkTheirFields) {
  FieldTable fields(5);
  const char* names[] = {"CUS:SINCE", "CUS:AT", "CUS:ID", "CUS:NAME", "CUS:BORN"};
  const char* pictures[] = {"@D2", " @t4", "@N6", "", "@d17"};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i].descriptor.FldName = std::string(names[i]) + "      ";
    fields[i].picture = pictures[i];
  }
  Options o;
  MarkClockFields(fields, o);
  EXPECT_EQ(o.dateFields, (std::vector<std::string>{"CUS:SINCE", "CUS:BORN"}));
  EXPECT_EQ(o.timeFields, std::vector<std::string>{"CUS:AT"});
}

}  // namespace
}  // namespace vsk
