// vskdump's command line for migrations: all cores giving the same bytes as
// one, folders written file by file under --out, the column choice, limits,
// byte order mark, tab separator, help and version.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/owned_writer.h"
#include "tests/support/tempdir.h"
#include "tests/support/dump_run.h"

namespace vsk {
namespace {

using namespace fixture;
using testing::Dump;
using testing::Lines;
using testing::Result;
namespace fs = std::filesystem;

// 100,000 records with texts that need quotes, deleted ones and memos.
struct Large {
  TempDir dir;
  std::string path = dir.File("BIG.DAT");
  DataFileSpec spec;
  std::int64_t fileSize = 0;
  // keyed: the header declares a key over the id (its key file is the test's).
  explicit Large(bool keyed = false) {
    spec.fields = {Long("BIG:ID"), String("BIG:NAME", 10), Decimal("BIG:AMT", 9, 2), Real("BIG:R")};
    if (keyed) spec.keys = {{"BIG:BY_ID", {1}}};
    spec.memoName = "NOTE";
    MemoFileBuilder memos(' ');
    std::vector<std::int32_t> memo(100000, 0);
    for (int i = 0; i < 100000; i += 10) memo[i] = memos.Add("memo " + std::to_string(i) + (i % 20 ? "" : ", \"long\" " + std::string(300, 'x')));
    memos.Write(dir.File("BIG.MEM"));
    DataFileStream s(path, spec);
    for (int i = 0; i < 100000; ++i) {
      Row row{i, i % 3 ? "plain" : "a, \"b\"", std::to_string(i) + ".25", i / 7.0};
      if (i % 7 == 3) row.Deleted();
      row.Memo(i % 7 == 3 ? 0 : memo[i]);
      s.Append(row);
    }
    s.Finish();
    fileSize = FileSize(path);
  }
};

// vskdump with args on one thread and on eight, over path.
std::pair<Result, Result> OnOneAndEight(const std::vector<std::string>& args, const std::string& path) {
  std::vector<std::string> one = args, eight = args;
  one.insert(one.end(), {"--jobs", "1", path});
  eight.insert(eight.end(), {"--jobs", "8", path});
  return {Dump(one), Dump(eight)};
}

// Each set of options (after args) writes the same bytes on one thread as on eight.
void ExpectSameBytes(const Large& big, const std::vector<std::string>& args,
                     const std::vector<std::vector<std::string>>& optionSets) {
  for (const std::vector<std::string>& extra : optionSets) {
    std::vector<std::string> all = args;
    all.insert(all.end(), extra.begin(), extra.end());
    const auto [a, b] = OnOneAndEight(all, big.path);
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_GT(a.out.size(), 2000000u);
    EXPECT_TRUE(a.out == b.out) << "output differs with " << (extra.empty() ? "" : extra[0]);
  }
}

// The file cut short: the same rows on one thread as on eight, then the same
// damage named.
void ExpectSameDamage(const Large& big, const std::vector<std::string>& args) {
  ::truncate(big.path.c_str(), big.fileSize - 4000);
  const auto [a, b] = OnOneAndEight(args, big.path);
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(b.code, 1);
  EXPECT_TRUE(a.out == b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_NE(a.err.find("lies past the end of the file"), std::string::npos) << a.err;
}

TEST(VskdumpJobsTest, AllCoresWriteTheSameBytesAsOne) {
  Large big;
  ExpectSameBytes(big, {}, {{}, {"--all"}, {"--jsonl"}, {"--sep", "tab", "--all"}});
  // An owned and encrypted twin: every thread reads through the same key.
  const XorKey key{0x5A, 0xC3};
  WriteFileBytes(big.dir.File("TWIN.DAT"), OwnDataFile(ReadFileBytes(big.path), big.spec, key, true));
  WriteFileBytes(big.dir.File("TWIN.MEM"), EncryptMemoFile(ReadFileBytes(big.dir.File("BIG.MEM")), key));
  const Result plain = Dump({"--jobs", "1", big.path}), twin = Dump({"--jobs", "8", big.dir.File("TWIN.DAT")});
  ASSERT_EQ(twin.code, 0) << twin.err;
  EXPECT_TRUE(plain.out == twin.out);
  ExpectSameDamage(big, {});
}

// Key order on all cores: pieces of each batch rendered side by side, written
// in the key's order; the same bytes as one thread, damage included.
TEST(VskdumpJobsTest, KeyOrderOnAllCoresWritesTheSameBytesAsOne) {
  Large big(true);
  KeyFileSpec key;
  key.keyLength = 4;
  // Every active record once, in an order that jumps around the file.
  for (std::int32_t i = 0; i < 100000; ++i) {
    const std::int32_t record = static_cast<std::int32_t>((std::int64_t{i} * 7919) % 100000) + 1;
    if ((record - 1) % 7 == 3) continue;  // deleted
    std::string k(4, '\0');
    for (int b = 0; b < 4; ++b) k[static_cast<std::size_t>(b)] = static_cast<char>(i >> (8 * (3 - b)));
    key.entries.push_back({k, record});
  }
  key.leafCapacity = 60;
  key.nodeCapacity = 60;
  WriteKeyFile(big.dir.File("BIG.K01"), key);
  ExpectSameBytes(big, {"--key", "1"}, {{}, {"--all"}, {"--jsonl"}});
  ExpectSameDamage(big, {"--key", "1"});
}

// Key entries renamed to another active record and to a deleted one, over
// 100,000 records: on one thread and on eight, in CSV, JSON lines and SQLite,
// each record is written once, the records the key lost are named, exit 1.
TEST(VskdumpJobsTest, KeyEntriesNamingTheWrongRecordAreNamedOnAllCores) {
  Large big(true);
  KeyFileSpec key;
  key.keyLength = 4;
  for (std::int32_t r = 1; r <= 100000; ++r) {
    if ((r - 1) % 7 == 3) continue;  // deleted
    std::string k(4, '\0');
    for (int b = 0; b < 4; ++b) k[static_cast<std::size_t>(b)] = static_cast<char>(r >> (8 * (3 - b)));
    key.entries.push_back({k, r});
  }
  const std::size_t active = key.entries.size();
  // One record's entry names another, which then comes twice; another's names
  // the deleted record 4: a record twice, one deleted, two never (2 more).
  key.entries[30000].record = 50001;
  key.entries[80000].record = 4;
  key.leafCapacity = 60;
  key.nodeCapacity = 60;
  WriteKeyFile(big.dir.File("BIG.K01"), key);
  for (const char* format : {"--csv", "--jsonl"}) {
    SCOPED_TRACE(format);
    const auto [a, b] = OnOneAndEight({"--key", "1", format}, big.path);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(b.code, 1);
    EXPECT_TRUE(a.out == b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.err, "vskdump: " + big.path + ": damaged key file BIG.K01: an entry names record 4, which is deleted "
                     "(and 2 more)\n");
    const std::size_t rows = Lines(a.out, std::string(format) == "--csv" ? "\r\n" : "\n").size();
    EXPECT_EQ(rows, active - 2 + (std::string(format) == "--csv" ? 1 : 0));
  }
  const std::string db = big.dir.File("out.db");
  const Result s = Dump({"--key", "1", "--sqlite", db, big.path});
  EXPECT_EQ(s.code, 1);
  EXPECT_NE(s.err.find("an entry names record 4, which is deleted (and 2 more)"), std::string::npos) << s.err;
  sqlite3* read = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &read, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(read, "SELECT count(*), count(DISTINCT Record) FROM BIG", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), static_cast<std::int64_t>(active - 2));
  EXPECT_EQ(sqlite3_column_int64(st, 1), static_cast<std::int64_t>(active - 2));
  sqlite3_finalize(st);
  sqlite3_close(read);
}

// Key order reads its records in batches: over a key that jumps around the
// file, the rows still come in the key's order, memos with them.
TEST(VskdumpJobsTest, KeyOrderAcrossBatches) {
  TempDir dir;
  DataFileSpec spec;
  spec.fields = {Long("K:ID"), Long("K:SORT")};
  spec.keys = {{"K:BY_SORT", {2}}};
  spec.memoName = "M";
  MemoFileBuilder memos(' ');
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const std::int32_t m = i % 5 ? 0 : memos.Add("memo of " + std::to_string(i + 1));
    spec.rows.push_back(Row{i + 1, (i * 7919) % n}.Memo(m));
  }
  memos.Write(dir.File("K.MEM"));
  WriteDataFile(dir.File("K.DAT"), spec);
  KeyFileSpec key;
  key.keyLength = 4;
  key.entries = KeyEntriesFor(spec, 1);
  key.leafCapacity = 40;
  key.nodeCapacity = 40;
  WriteKeyFile(dir.File("K.K01"), key);
  const Result r = Dump({"--key", "1", dir.File("K.DAT")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out, "\r\n");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 1);
  for (std::size_t i = 0; i < key.entries.size(); ++i) {
    const int rec = key.entries[i].record;
    const std::string memo = (rec - 1) % 5 ? "" : "memo of " + std::to_string(rec);
    const std::string want = std::to_string(rec) + "," + std::to_string(rec) + "," +
                             std::to_string(((rec - 1) * 7919) % n) + "," + memo;
    if (lines[i + 1] != want) {
      ADD_FAILURE() << "row " << i + 1 << ": " << lines[i + 1] << " instead of " << want;
      break;
    }
  }
  // A limit stops key order too.
  EXPECT_EQ(Lines(Dump({"--key", "1", "--limit", "3", dir.File("K.DAT")}).out, "\r\n").size(), 4u);
}

struct TwoFiles {
  TempDir dir;
  TwoFiles() {
    DataFileSpec a;
    a.fields = {Long("A:ID"), String("A:NAME", 6)};
    a.rows = {Row{1, "one"}, Row{2, "two"}};
    fs::create_directories(dir.File("in/deep/er"));
    WriteDataFile(dir.File("in/ALPHA.DAT"), a);
    WriteDataFile(dir.File("in/deep/er/beta.Dat"), a);
    DataFileSpec broken = a;
    broken.numRecs = 3;
    WriteDataFile(dir.File("in/deep/BROKEN.DAT"), broken);
  }
};

TEST(VskdumpFoldersTest, OutWritesOneFileEachMirroringSubfolders) {
  TwoFiles t;
  const Result r = Dump({"--out", t.dir.File("out"), "-r", t.dir.File("in")});
  EXPECT_EQ(r.code, 1) << "one file is damaged";
  EXPECT_EQ(r.err, "vskdump: " + t.dir.File("in/deep/BROKEN.DAT") +
                       ": damaged file: record 3 lies past the end of the file\n");
  EXPECT_EQ(ReadFileBytes(t.dir.File("out/ALPHA.csv")), "Record,A:ID,A:NAME\r\n1,1,one\r\n2,2,two\r\n");
  EXPECT_EQ(ReadFileBytes(t.dir.File("out/deep/er/beta.csv")), ReadFileBytes(t.dir.File("out/ALPHA.csv")));
  EXPECT_EQ(ReadFileBytes(t.dir.File("out/deep/BROKEN.csv")), ReadFileBytes(t.dir.File("out/ALPHA.csv")))
      << "what was read of the damaged file is written";
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(t.dir.File("out")))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), t.dir.File("out")).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA.csv", "deep/BROKEN.csv", "deep/er/beta.csv"}))
      << "no temporary files are left";

  const Result json = Dump({"--jsonl", "--out", t.dir.File("json"), t.dir.File("in")});
  EXPECT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(ReadFileBytes(t.dir.File("json/ALPHA.jsonl")),
            "{\"Record\":1,\"A:ID\":1,\"A:NAME\":\"one\"}\n{\"Record\":2,\"A:ID\":2,\"A:NAME\":\"two\"}\n");
  EXPECT_FALSE(fs::exists(t.dir.File("json/deep"))) << "without -r subfolders stay out";

  // One stream holds one table: several inputs need --out.
  const Result several = Dump({t.dir.File("in/ALPHA.DAT"), t.dir.File("in/deep/er/beta.Dat")});
  EXPECT_EQ(several.code, 2);
  EXPECT_EQ(several.out, "");
  const Result folder = Dump({t.dir.File("in")});
  EXPECT_EQ(folder.code, 2);
}

// Two inputs whose names differ only in case would write one file: the
// second gets a name of its own, and a note says which.
TEST(VskdumpFoldersTest, InputsOfOneNameGetFilesOfTheirOwn) {
  TwoFiles t;
  WriteFileBytes(t.dir.File("in/alpha.dat"), ReadFileBytes(t.dir.File("in/ALPHA.DAT")));
  const Result r = Dump({"--out", t.dir.File("out"), t.dir.File("in")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "vskdump: " + t.dir.File("in/alpha.dat") + ": written to " + t.dir.File("out/alpha_2.csv") +
                       ", as another input has its name\n");
  EXPECT_EQ(ReadFileBytes(t.dir.File("out/alpha_2.csv")), ReadFileBytes(t.dir.File("out/ALPHA.csv")));
}

TEST(VskdumpOptionsTest, FieldsLimitBomSeparatorAndNames) {
  TwoFiles t;
  const std::string alpha = t.dir.File("in/ALPHA.DAT");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--fields", "NAME,a:id", alpha}, "A:NAME,A:ID\r\none,1\r\ntwo,2\r\n"},
      {{"--fields=Record,A:NAME", "--limit", "1", alpha}, "Record,A:NAME\r\n1,one\r\n"},
      {{"--limit", "0", alpha}, "Record,A:ID,A:NAME\r\n"},
      {{"--bom", "--sep", "tab", alpha}, "\xEF\xBB\xBFRecord\tA:ID\tA:NAME\r\n1\t1\tone\r\n2\t2\ttwo\r\n"},
      {{"--jsonl", "--fields", "ID", "--bom", alpha}, "\xEF\xBB\xBF{\"A:ID\":1}\n{\"A:ID\":2}\n"},
  };
  for (const Case& c : cases) {
    const Result r = Dump(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
  }
  const Result unknown = Dump({"--fields", "NAME,NOPE", alpha});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.err, "vskdump: " + alpha + ": no column NOPE in the file\n");
  EXPECT_EQ(Dump({"--fields", "A,,B", alpha}).code, 2);
  EXPECT_EQ(Dump({"--limit", "-1", alpha}).code, 2);
  EXPECT_EQ(Dump({"--jobs", "0", alpha}).code, 2);

  // A file name is shown as typed, as the system's UTF-8: control characters
  // and bytes that are not UTF-8 escaped, UTF-8 as it is.
  const Result odd = Dump({t.dir.File("no\x1b[2Jsuch\xE9\xC3\xA9.DAT")});
  EXPECT_EQ(odd.code, 1);
  EXPECT_EQ(odd.err.substr(0, odd.err.find(": cannot")),
            "vskdump: " + t.dir.File("no\\x1B[2Jsuch\\xE9\xC3\xA9.DAT"));
}

TEST(VskdumpOptionsTest, HelpListsEveryOption) {
  const Result help = Dump({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"--csv", "--jsonl", "--sqlite", "--append", "--replace", "--header", "--structure",
                             "--out", "-r, --recursive", "--key", "--all", "--fields", "--limit", "--sep", "--bom",
                             "--codepage", "--jobs", "--quiet", "--help", "--version"})
    EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
}

}  // namespace
}  // namespace vsk
