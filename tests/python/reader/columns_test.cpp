// The Python module's reader without Python: a file read on all cores gives
// the rows, cells and damage that one thread gives, in record order, in a
// key's order that jumps around the file and for records asked for by number,
// a whole file and one cut short; a limit gives the first rows of the read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "python/columns.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk::python {
namespace {

using namespace vsk::fixture;

constexpr int kRecords = 20000;

// Records over many pieces: every 7th deleted, memos on every 3rd (two of
// them damaged), a key by a name that jumps around the file.
struct ManyRecords {
  ManyRecords() {
    DataFileSpec spec;
    spec.fields = {Long("M:ID"), String("M:NAME", 10), Decimal("M:BAL", 9, 2), Real("M:R")};
    spec.memoName = "NOTES";
    MemoFileBuilder memos;
    for (int n = 1; n <= kRecords; ++n) {
      char name[16], bal[24];
      std::snprintf(name, sizeof name, "N%07d", (n * 7919) % 20011);
      std::snprintf(bal, sizeof bal, "%d.%02d", n * 13 - 100000, n % 100);
      Row row{n, name, bal, n / 8.0};
      if (n % 7 == 0) row.Deleted();
      else if (n == 9003 || n == 15003) row.Memo(1 << 20);  // a block the memo file lacks
      else if (n % 3 == 0) row.Memo(memos.Add("memo of record " + std::to_string(n)));
      spec.rows.push_back(row);
    }
    spec.keys = {{"M:BY_NAME", {2}}};
    path = dir.File("MANY.DAT");
    WriteDataFile(path, spec);
    memos.Write(dir.File("MANY.MEM"));
    KeyFileSpec key;
    key.keyLength = 10;
    key.entries = KeyEntriesFor(spec, 1);
    key.leafCapacity = 40;
    WriteKeyFile(dir.File("MANY.K01"), key);
  }
  TempDir dir;
  std::string path;
};

// A read's rows and every cell, piece boundaries aside.
struct Flat {
  std::vector<std::int64_t> records;
  std::vector<std::string> fixed;             // a column's fixed cells, one after another
  std::vector<std::vector<std::string>> text;  // a column's texts
  std::string damage;
  bool stopped = false;
  bool operator==(const Flat&) const = default;
};

Flat Read(const std::string& path, ReadOptions o, int jobs) {
  std::unique_ptr<DataSource> source;
  Flat flat;
  if (auto f = DataSource::Open(path, CodePage::CP437, source)) {
    ADD_FAILURE() << f->reason;
    return flat;
  }
  o.jobs = jobs;
  Table t;
  if (auto f = source->Read(o, t)) {
    ADD_FAILURE() << f->reason;
    return flat;
  }
  flat.fixed.resize(t.columns.size());
  flat.text.resize(t.columns.size());
  std::size_t rows = 0;
  for (const Piece& p : t.pieces) {
    EXPECT_EQ(p.record.size(), p.rows);
    rows += p.rows;
    flat.records.insert(flat.records.end(), p.record.begin(), p.record.end());
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const Piece::Cells& c = p.columns[i];
      flat.fixed[i].append(c.fixed.begin(), c.fixed.end());
      std::uint64_t from = 0;
      for (std::uint64_t end : c.ends) {
        flat.text[i].emplace_back(c.bytes.data() + from, c.bytes.data() + end);
        from = end;
      }
    }
  }
  EXPECT_EQ(rows, t.rows);
  if (t.damage) flat.damage = t.damage->reason;
  flat.stopped = t.stopped;
  return flat;
}

TEST(ColumnsTest, AllCoresReadTheRowsCellsAndDamageOfOneThread) {
  ManyRecords file;
  std::vector<std::int64_t> scattered;
  for (std::int64_t n = kRecords; n >= 1; n -= 37) scattered.push_back((n * 104729) % kRecords + 1);
  for (const std::int64_t n : {5, 9003, 5}) scattered.push_back(n);  // a repeat, a damaged memo
  struct Case {
    const char* name;
    ReadOptions o;
    std::size_t rows;
  };
  ReadOptions all, keyed, listed;
  all.deleted = true;
  keyed.key = 1;
  listed.deleted = true;
  listed.records = scattered;
  const Case cases[] = {{"record order", all, kRecords},
                        {"key order", keyed, kRecords - kRecords / 7},
                        {"records by number", listed, scattered.size()}};
  for (const bool cut : {false, true}) {
    if (cut) std::filesystem::resize_file(file.path, std::filesystem::file_size(file.path) - 1000);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cut ? ", file cut short" : ""));
      const Flat one = Read(file.path, c.o, 1);
      const Flat many = Read(file.path, c.o, 8);
      EXPECT_TRUE(one == many);
      EXPECT_EQ(one.damage, many.damage);
      EXPECT_EQ(one.records.size(), many.records.size());
      if (!cut) {
        EXPECT_EQ(one.records.size(), c.rows);
        EXPECT_FALSE(one.stopped);
        EXPECT_NE(one.damage.find("damaged memo file: block 1048576 of the memo of record "), std::string::npos)
            << one.damage;
      } else {
        EXPECT_TRUE(one.stopped) << one.damage;
        EXPECT_NE(one.damage.find("lies past the end of the file"), std::string::npos) << one.damage;
        EXPECT_LT(one.records.size(), c.rows);
      }
    }
  }
}

TEST(ColumnsTest, ALimitGivesTheFirstRowsOfTheRead) {
  ManyRecords file;
  ReadOptions keyed;
  keyed.key = 1;
  const Flat whole = Read(file.path, keyed, 8);
  for (const std::int64_t limit : {0, 1, 5000, 17142, 30000}) {
    SCOPED_TRACE(limit);
    ReadOptions o = keyed;
    o.limit = limit;
    const Flat first = Read(file.path, o, 8);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(limit), whole.records.size());
    ASSERT_EQ(first.records.size(), n);
    EXPECT_TRUE(std::equal(first.records.begin(), first.records.end(), whole.records.begin()));
    ASSERT_EQ(first.text.size(), whole.text.size());
    for (std::size_t i = 0; i < first.text.size(); ++i) {
      ASSERT_LE(first.text[i].size(), whole.text[i].size());
      EXPECT_TRUE(std::equal(first.text[i].begin(), first.text[i].end(), whole.text[i].begin()));
    }
  }
}

}  // namespace
}  // namespace vsk::python
