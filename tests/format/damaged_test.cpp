// Damaged files: a file whose head, records, key pages or memo blocks hold
// arbitrary bytes must never crash or hang a reader. Each case scrambles a
// sound fixture with a fixed seed and runs every operation over it.
#include <gtest/gtest.h>

#include <random>

#include "format/keyfile.h"
#include "format/memo.h"
#include "format/paths.h"
#include "tests/format/format_fixture.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/memofile_writer.h"

namespace vsk {
namespace {

using namespace fixture;

struct Files {
  std::string data, key, memo;
};

Files SoundFiles() {
  DataFileSpec spec;
  spec.fields = {Long("D:ID"), String("D:NAME", 10), Group("D:G", 9), Decimal("D:A", 5, 2), Decimal("D:B", 7, 2),
                 Real("D:R"), Short("D:S"), Byte("D:B8"), OfType(10, "D:N", 6), OfType(12, "D:DT", 8)};
  spec.fields[8].sig = 4;
  spec.fields[8].dec = 2;
  spec.keys = {{"D:BY_NAME", {2, 1}}};
  spec.memoName = "MEMO";
  MemoFileBuilder memos;
  for (int i = 1; i <= 12; ++i) {
    Row row{i, "NAME" + std::to_string(i * 7 % 12), "", "-1.25", std::to_string(i) + ".5", i * 0.5, -i, i, "  12.5",
            "20031119"};
    if (i % 4 == 0) row.Deleted();
    if (i % 3 == 0) row.Memo(memos.Add(std::string(static_cast<std::size_t>(i) * 40, 'm')));
    spec.rows.push_back(row);
  }
  KeyFileSpec key;
  key.keyLength = 14;
  key.entries = KeyEntriesFor(spec, 1);
  key.leafCapacity = 2;
  key.nodeCapacity = 2;
  return Files{BuildDataFile(spec), BuildKeyFile(key), memos.Bytes()};
}

// Overwrites a few bytes, biased toward the head and the page and block
// headers where counts and links live.
void Scramble(std::string& bytes, std::mt19937& rng, std::size_t hot) {
  std::uniform_int_distribution<int> count(1, 8);
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    const bool inHot = rng() % 3 != 0 && hot > 0;
    const std::size_t limit = inHot ? std::min(hot, bytes.size()) : bytes.size();
    if (limit == 0) return;
    const std::size_t at = rng() % limit;
    const int kind = static_cast<int>(rng() % 4);
    bytes[at] = kind == 0 ? '\xFF' : kind == 1 ? '\0' : kind == 2 ? '\x7F' : static_cast<char>(rng());
  }
  if (rng() % 10 == 0) bytes.resize(rng() % (bytes.size() + 1));  // a cut file now and then
}

void RunEverything(const std::string& dataPath) {
  ScanFile scan;
  if (scan.OpenData(dataPath, Access::ReadWriteDenyWrite) != 0) return;
  ASSERT_EQ(scan.ReadHead(), 0);
  (void)CheckHead(scan.head);
  scan.tables = BuildTables(scan.head, DefaultDefinitions(scan.head));
  (void)scan.OpenMemo();
  const std::int64_t last = std::min<std::int64_t>(scan.head.cfh.NUMRECS, 40);
  for (std::int64_t n = 0; n <= last + 1; ++n) {
    if (scan.LoadRecord(n) != kRecordLoaded) continue;
    (void)scan.RecordLabel(n);
    for (const FieldEntry& e : scan.tables.fields) EXPECT_LE(scan.FormatField(e).size(), 255u);
    std::string text;
    (void)scan.ReadMemo(scan.MemoPointer(), text);
    std::int64_t bad = 0;
    (void)ReadMemoText(scan.memo(), scan.MemoPointer(), text, bad);
    EXPECT_LE(text.size(), static_cast<std::size_t>(std::max<std::int64_t>(scan.memo().Size(), 0)));
    (void)scan.SaveRecord();
  }
  // Key order only: record order runs to the header's count by design, and
  // its readers stop at the first record the file does not hold.
  for (int k = 1; k <= static_cast<int>(scan.head.keys.size()) && k <= 2; ++k) {
    scan.SelectOrder(k);
    int steps = 0;
    for (scan.GoTop(); steps < 100000; ++steps) {
      scan.NxtRec();
      if (scan.position.at == ScanAt::PastEnd) break;
    }
    EXPECT_LT(steps, 100000) << "the forward walk does not end";
    steps = 0;
    for (scan.GoEnd(); steps < 100000; ++steps) {
      scan.PreRec();
      if (scan.position.at == ScanAt::BeforeFirst) break;
    }
    EXPECT_LT(steps, 100000) << "the backward walk does not end";
    scan.GetKeyPos(RowPosition{3, 5, 300});
    scan.GetKeyPos(RowPosition{-1, -7, -2});
  }
}

TEST(DamagedFileTest, ScrambledFilesNeverCrashOrHang) {
  const Files sound = SoundFiles();
  std::mt19937 rng(20240601);
  for (int round = 0; round < 400; ++round) {
    TempDir dir;
    Files f = sound;
    const int which = round % 4;  // data head, data records, key file, memo file
    if (which == 0) Scramble(f.data, rng, 85 + 27 * 10 + 19 + 12);
    if (which == 1) Scramble(f.data, rng, 0);
    if (which == 2) Scramble(f.key, rng, 600);
    if (which == 3) Scramble(f.memo, rng, 16);
    WriteFileBytes(dir.File("D.DAT"), f.data);
    WriteFileBytes(dir.File("D.K01"), f.key);
    WriteFileBytes(dir.File("D.MEM"), f.memo);
    SCOPED_TRACE("round " + std::to_string(round));
    RunEverything(dir.File("D.DAT"));
    // A record write never changes the data file's size.
    EXPECT_EQ(FileSize(dir.File("D.DAT")), static_cast<std::int64_t>(f.data.size()));
  }
}

// Loading a record and writing it back unchanged leaves every byte of the file
// as it was, whatever the records hold, for every head the scanner accepts.
TEST(DamagedFileTest, SavingALoadedRecordBackChangesNoByte) {
  const Files sound = SoundFiles();
  std::mt19937 rng(20240602);
  int accepted = 0;
  for (int round = 0; round < 200; ++round) {
    TempDir dir;
    std::string data = sound.data;
    Scramble(data, rng, round % 2 ? 0 : 85 + 27 * 10 + 19 + 12);
    WriteFileBytes(dir.File("D.DAT"), data);
    SCOPED_TRACE("round " + std::to_string(round));
    ScanFile scan;
    ASSERT_EQ(scan.OpenData(dir.File("D.DAT"), Access::ReadWriteDenyWrite), 0);
    ASSERT_EQ(scan.ReadHead(), 0);
    if (!CheckHead(scan.head).empty()) continue;
    ++accepted;
    const std::int64_t last = std::min<std::int64_t>(scan.head.cfh.NUMRECS, 40);
    for (std::int64_t n = 1; n <= last; ++n) {
      if (scan.LoadRecord(n) != kRecordLoaded) continue;
      EXPECT_EQ(scan.SaveRecord(), 0) << "record " << n;
    }
    scan.Close();
    EXPECT_TRUE(ReadFileBytes(dir.File("D.DAT")) == data);
  }
  EXPECT_GT(accepted, 50);  // the rounds reach the writes
}

}  // namespace
}  // namespace vsk
