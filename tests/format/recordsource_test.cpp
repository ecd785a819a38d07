// The record source: ranges in file order, lists read a stretch at a time
// within their byte budget, memos and the damage they meet, the damage log
// and the thread driver that hands pieces on in order; for readers that hand
// out a row at a time, a run of records in one read and a memo's damage named
// bare.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format/bytes.h"
#include "format/header.h"
#include "format/pieces.h"
#include "format/record.h"
#include "format/recordsource.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/memofile_writer.h"
#include "tests/support/tempdir.h"

namespace vsk {
namespace {

using namespace fixture;

// A file of n records whose ID field holds the record's number.
struct Numbered {
  // Writes the file and then reads its head back, so that a test can alter the head in memory,
  // such as its record count, while the file stays as it is. A record is 5 + 4 + 40 = 49 bytes.
  explicit Numbered(std::int64_t n) {
    DataFileSpec spec;
    spec.fields = {Long("N:ID"), String("N:PAD", 40)};
    for (std::int64_t i = 1; i <= n; ++i) spec.rows.emplace_back().values = {Value(i), Value("R" + std::to_string(i))};
    path = dir.File("N.DAT");
    WriteDataFile(path, spec);
    BinFile f(4096);
    // EXPECT and not ASSERT: a fatal assertion returns from the function with a value, which a
    // constructor cannot do.
    EXPECT_EQ(f.Open(path, Access::ReadOnlyDenyNone), 0);
    EXPECT_EQ(ReadHead(f, head), 0);
  }
  TempDir dir;
  std::string path;
  Head head;
};

// Takes a whole record as it lies in the file. The ID is the first field, right behind the five
// header bytes, so at least 9 bytes must be there.
std::int64_t IdOf(const unsigned char* rec) { return GetI32(rec + 5); }

TEST(RecordSourceTest, RangesVisitEveryRecordInFileOrderAndNameTheFirstOneMissing) {
  Numbered file(1000);
  // Blocks of a few records, so that a range takes many reads.
  RecordSource source(file.head, 5 * static_cast<std::size_t>(file.head.cfh.RECLEN));
  ASSERT_EQ(source.Open(file.path, {}), 0);
  std::vector<std::int64_t> seen;
  EXPECT_EQ(source.Range(3, 1000,
                         [&](std::int64_t n, const unsigned char* rec) {
                           EXPECT_EQ(IdOf(rec), n);
                           seen.push_back(n);
                           return true;
                         }),
            0);
  ASSERT_EQ(seen.size(), 998u);
  EXPECT_EQ(seen.front(), 3);
  EXPECT_EQ(seen.back(), 1000);
  // A visit that stops ends the range there.
  std::int64_t last = 0;
  // The visitor stores the number and compares it in one step. Record 7 is still visited, then the
  // range ends, and the result is 0 because a stop asked for is not a missing record.
  EXPECT_EQ(source.Range(1, 1000, [&](std::int64_t n, const unsigned char*) { return (last = n) < 7; }), 0);
  EXPECT_EQ(last, 7);
  // The header counts records that the file does not hold.
  file.head.cfh.NUMRECS = 1005;
  seen.clear();
  // Records 990 to 1000 are visited, 11 in all, and the result names 1001, the first one counted
  // but not held.
  EXPECT_EQ(source.Range(990, 1005, [&](std::int64_t n, const unsigned char*) { return seen.push_back(n), true; }),
            1001);
  EXPECT_EQ(seen.size(), 11u);
}

TEST(RecordSourceTest, ListsComeBackAtTheirPlacesAndCostAtMostThreeTimesTheirBytes) {
  const std::int64_t n = 20000;
  Numbered file(n);
  const std::int64_t reclen = file.head.cfh.RECLEN;
  std::mt19937 random(7);
  struct Case {
    const char* what;
    std::vector<std::int64_t> list;
  };
  std::vector<std::int64_t> everyThird, scattered(3000), dense(static_cast<std::size_t>(n));
  // This list sits close to the limit: it holds 6667 records from 20000 down to 2, so one read
  // across them all takes 19999 records, just below the 20001 allowed.
  for (std::int64_t i = n; i >= 1; i -= 3) everyThird.push_back(i);
  // Drawing 3000 times from 20000 numbers repeats some of them. Each place of the list must get
  // its record even if another place has the same one.
  for (std::int64_t& r : scattered) r = std::uniform_int_distribution<std::int64_t>(1, n)(random);
  std::iota(dense.begin(), dense.end(), 1);
  std::shuffle(dense.begin(), dense.end(), random);
  const std::vector<Case> cases = {
      {"every third record backwards", everyThird},
      {"a few records scattered over the file, some twice", scattered},
      {"every record in a random order", dense},
      {"records outside the file", {0, -4, n + 1, 5, std::int64_t{1} << 40, 5}},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 3}) {
      // Other sources of smaller blocks read shares of the stretches on threads of their own.
      RecordSource source(file.head);
      ASSERT_EQ(source.Open(file.path, {}), 0);
      std::vector<std::unique_ptr<RecordSource>> others;
      std::vector<RecordSource*> helpers;
      for (int t = 1; t < threads; ++t) {
        others.push_back(std::make_unique<RecordSource>(file.head, 64 * 1024));
        ASSERT_EQ(others.back()->Open(file.path, {}), 0);
        helpers.push_back(others.back().get());
      }
      RecordBatch batch;
      // The batch is filled by place in the list, not by record number, whatever order the reads
      // and the helpers take.
      source.Fetch(c.list.data(), c.list.size(), batch, helpers);
      std::int64_t held = 0, read = source.bytesRead();
      // The helpers' bytes count too, so spreading the work must not raise the total cost.
      for (const auto& other : others) read += other->bytesRead();
      for (std::size_t i = 0; i < c.list.size(); ++i) {
        // A number outside the file marks only its own place as not held. The places around it,
        // such as the two 5s, are still filled.
        const bool inFile = c.list[i] >= 1 && c.list[i] <= n;
        ASSERT_EQ(batch.held[i] != 0, inFile) << c.what << ": place " << i;
        if (inFile) {
          EXPECT_EQ(IdOf(batch.at(i)), c.list[i]) << c.what << ": place " << i;
        }
        held += inFile;
      }
      // held counts places, repeated records included. For the list with numbers outside the file
      // it is 2, which leaves six records' worth of reading.
      EXPECT_LE(read, 3 * held * reclen) << c.what << " on " << threads << " threads";
    }
  }
}

TEST(RecordSourceTest, ListsOfNeighboursAreReadAsOneStretch) {
  Numbered file(5000);
  RecordSource source(file.head);
  ASSERT_EQ(source.Open(file.path, {}), 0);
  // Records two apart: the gaps cost half the records' bytes, so they are read through.
  std::vector<std::int32_t> list;
  // A list of 32-bit numbers, where the other tests pass 64-bit ones. It runs backwards and holds
  // 2001 records.
  for (std::int32_t r = 4001; r >= 1; r -= 2) list.push_back(r);
  RecordBatch batch;
  source.Fetch(list.data(), list.size(), batch);
  for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(IdOf(batch.at(i)), list[i]);
  // 4001 records are read for 2001 wanted, well within the limit of three times. Single reads
  // would cost fewer bytes but 2001 calls.
  EXPECT_EQ(source.bytesRead(), 4001 * std::int64_t{file.head.cfh.RECLEN}) << "one stretch, first record to last";
}

// Stored bytes XORed with their offset's low byte: a mask that reads back
// the plain bytes only at the offset they lie at.
void ByOffset(std::int64_t offset, unsigned char* bytes, std::size_t n) {
  // XOR undoes itself, so the same function hides the bytes and brings them back. Bytes read at
  // one offset but unmasked for another come out wrong, which reveals an error in the offset
  // passed on.
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= static_cast<unsigned char>((offset + static_cast<std::int64_t>(i)) & 0xFF);
}

// The file of path stored through ByOffset from its data start on.
void MaskRecords(const std::string& path, std::int64_t dataStart) {
  std::string bytes = ReadFileBytes(path);
  // The index is the offset in the file, as ByOffset expects. The bytes before dataStart stay
  // plain.
  for (std::size_t i = static_cast<std::size_t>(dataStart); i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ (i & 0xFF));
  WriteFileBytes(path, bytes);
}

TEST(RecordSourceTest, ARecordOrARunIsReadAtItsPlaceIntoTheFilesBufferOrAnother) {
  Numbered file(100);
  const std::size_t reclen = static_cast<std::size_t>(file.head.cfh.RECLEN);
  // Record 100 cut short, and two more counted that the file does not hold.
  std::string bytes = ReadFileBytes(file.path);
  // Leaves 99 whole records, and record 100 without its last three bytes.
  bytes.resize(bytes.size() - 3);
  WriteFileBytes(file.path, bytes);
  MaskRecords(file.path, file.head.cfh.DATASTART);
  file.head.cfh.NUMRECS = 102;
  CFH unsound = file.head.cfh;
  unsound.DATASTART = -1;
  struct Case {
    const char* what;
    // A reference, so the headers named in the table must outlive it and keep their values while
    // the cases run.
    const CFH& cfh;
    std::int64_t first;
    std::size_t bytes;
    std::size_t held;  // bytes the file holds of them
  };
  const std::vector<Case> cases = {
      {"one record", file.head.cfh, 7, reclen, reclen},
      {"the start of a record", file.head.cfh, 8, 5, 5},
      {"a run of records", file.head.cfh, 97, 3 * reclen, 3 * reclen},
      {"a run into the record cut short", file.head.cfh, 98, 3 * reclen, 3 * reclen - 3},
      {"a record past the end", file.head.cfh, 101, reclen, 0},
      {"record 0", file.head.cfh, 0, reclen, 0},
      {"a header with no sound position", unsound, 7, reclen, 0},
  };
  for (const bool intoBuffer : {true, false}) {
    // Room for four records, while the largest case asks for three, so there is a byte behind the
    // request to watch.
    BinFile f(4 * reclen);
    ASSERT_EQ(f.Open(file.path, Access::ReadOnlyDenyNone), 0);
    f.SetMask(ByOffset);
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (intoBuffer ? ", into the file's buffer" : ", into another");
      // Both buffers are filled with 0xEE before each case, so a write to the wrong one, or past
      // the request, shows.
      std::vector<unsigned char> other(4 * reclen, 0xEE);
      std::memset(f.buffer(), 0xEE, f.bufferSize());
      // A null target sends the bytes to the file's own buffer. The result is the number of bytes
      // the file had, which may be less than asked for.
      const std::size_t got = ReadRecords(f, c.cfh, c.first, c.bytes, intoBuffer ? nullptr : other.data());
      ASSERT_EQ(got, c.held) << what;
      const unsigned char* read = intoBuffer ? f.buffer() : other.data();
      const unsigned char* untouched = intoBuffer ? other.data() : f.buffer();
      // Only records that came whole are checked: the run from 98 gives two, and the five bytes of
      // record 8 give none.
      for (std::size_t r = 0; (r + 1) * reclen <= got; ++r)
        EXPECT_EQ(IdOf(read + r * reclen), c.first + static_cast<std::int64_t>(r)) << what;
      // Five bytes are a full record header, enough to look at the status even when no whole
      // record was read.
      if (got >= 5) {
        EXPECT_EQ(read[0] & kStatusDeleted, 0) << what << ": the status byte unmasked";
      }
      EXPECT_EQ(untouched[0], 0xEE) << what;
      EXPECT_EQ(read[c.bytes], 0xEE) << what << ": the byte after the bytes asked for";
    }
  }
}

// A reader that cannot open a file of its own reads through another
// reader's: the same records, and that file's record buffer kept as it was.
TEST(RecordSourceTest, ASourceReadsThroughAnotherFileAsThroughItsOwn) {
  Numbered file(3000);
  const std::size_t reclen = static_cast<std::size_t>(file.head.cfh.RECLEN);
  MaskRecords(file.path, file.head.cfh.DATASTART);
  BinFile scan(kRecordBufferSize);
  ASSERT_EQ(scan.Open(file.path, Access::ReadOnlyDenyNone), 0);
  // The mask is set on the lent file alone; ReadThrough is given none, so the source has to use
  // the file's.
  scan.SetMask(ByOffset);
  // A pattern to compare with at the end. The scan may be showing a record from this buffer while
  // another reader works through its file.
  std::memset(scan.buffer(), 0x5A, scan.bufferSize());
  std::mt19937 random(3);
  std::vector<std::int64_t> list(700);
  // Numbers go up to 3010, so the list may also name records the file does not hold.
  for (std::int64_t& r : list) r = std::uniform_int_distribution<std::int64_t>(1, 3010)(random);
  RecordBatch own, through;
  {
    RecordSource mine(file.head, 16 * reclen);
    ASSERT_EQ(mine.Open(file.path, ByOffset), 0);
    mine.Fetch(list.data(), list.size(), own);
  }
  file.head.cfh.NUMRECS = 3010;  // counted but not held: the same in both
  {
    RecordSource theirs(file.head, 16 * reclen);
    theirs.ReadThrough(scan);
    theirs.Fetch(list.data(), list.size(), through);
    std::int64_t visited = 0;
    EXPECT_EQ(theirs.Range(2990, 3010,
                           [&](std::int64_t n, const unsigned char* rec) {
                             EXPECT_EQ(IdOf(rec), n);
                             return ++visited, true;
                           }),
              3001);
    EXPECT_EQ(visited, 11);
    ASSERT_NE(theirs.One(1234), nullptr);
    EXPECT_EQ(IdOf(theirs.One(1234)), 1234);
  }
  ASSERT_EQ(through.held.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    ASSERT_EQ(through.held[i] != 0, list[i] <= 3000) << "place " << i;
    if (list[i] <= 3000) {
      EXPECT_EQ(IdOf(through.at(i)), list[i]);
      // Compares the whole record, status and padding included, where the line above sees only the
      // ID.
      EXPECT_EQ(std::memcmp(through.at(i), own.at(i), reclen), 0) << "place " << i;
    }
  }
  EXPECT_TRUE(scan.IsOpen()) << "the source closes no file it was lent";
  for (std::size_t i = 0; i < scan.bufferSize(); ++i) ASSERT_EQ(scan.buffer()[i], 0x5A) << "byte " << i;
}

TEST(RecordSourceTest, MemosAreReadWholeOrNamedAndLeftEmpty) {
  TempDir dir;
  MemoFileBuilder memo;
  const std::int32_t whole = memo.Add(std::string(600, 'x') + "end  ");
  const std::int32_t cycle = memo.AddBlock("a");
  memo.SetLink(cycle, cycle);  // links to itself: the walk would never end
  memo.Write(dir.File("M.MEM"));
  MemoSource source;
  ASSERT_EQ(source.Open(dir.File("M.MEM"), {}), 0);
  DamageLog log;
  // The blanks at the end of a stored memo are dropped.
  EXPECT_EQ(source.Read(3, whole, log), std::string(600, 'x') + "end");
  // A first block of 0 means that the record has no memo: the text is empty and nothing goes into
  // the log.
  EXPECT_EQ(source.Read(4, 0, log), "");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(source.Read(9, cycle, log), "");
  // Record 8 is noted after record 9, yet the log names it, as the lower number wins over the
  // earlier note.
  EXPECT_EQ(source.Read(8, 999, log), "");
  EXPECT_EQ(log.count(), 2);
  EXPECT_EQ(log.Text(),
            "damaged memo file: block 999 of the memo of record 8 could not be read; the memo was written empty"
            " (and 1 more)");
}

TEST(RecordSourceTest, TheDamageLogNamesTheLowestRecordFromAnyThread) {
  DamageLog log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 1000; ++i) {
        // The four threads share the numbers 10000 down to 6001 without overlap, 10000 - (999 * 4
        // + 3) being the last. Each thread counts down, so the lowest number keeps changing while
        // the others write.
        const int record = 10000 - (i * 4 + t);
        log.Note(record, "record " + std::to_string(record));
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(log.Text(), "record 6001 (and 3999 more)");
  DamageLog other;
  other.Note(5, "record 5");
  // Adding joins both the counts and the lowest records: 1 + 4000 notes, of which record 5 is
  // named and 4000 remain.
  other.Add(log);
  EXPECT_EQ(other.Text(), "record 5 (and 4000 more)");
}

TEST(RecordSourceTest, PiecesAreHandedOnInOrderAndTheWorkStopsWhereAsked) {
  struct Case {
    int jobs;
    std::int64_t count, stopAfter;  // -1: never stop
  };
  for (const Case& c : std::vector<Case>{{1, 50, -1}, {8, 1000, -1}, {8, 1000, 10}, {3, 2, -1}, {16, 5, 2}}) {
    std::vector<std::int64_t> handed;
    // Atomic because workers raise it at the same time. The vector of pieces handed on has no
    // lock, so the calls that hand on must not overlap.
    std::atomic<std::int64_t> made{0};
    // Each worker has a generator of its own, so no state is shared while pieces are made.
    struct Worker {
      std::mt19937 random{1};
    };
    // Slots start at -1, a value no piece stores, so a slot handed on before its piece was made
    // would fail the check even for piece 0.
    const int started = RunPiecesInOrder(
        c.jobs, c.count, [] { return std::make_unique<std::int64_t>(-1); },
        [] { return std::make_unique<Worker>(); },
        [&](Worker& w, std::int64_t piece, std::int64_t& slot) {
          // Pieces take uneven times, so that they finish out of order.
          if (w.random() % 4 == 0) std::this_thread::yield();
          slot = piece * 10;
          made.fetch_add(1);
        },
        [&](std::int64_t piece, std::int64_t& slot) {
          EXPECT_EQ(slot, piece * 10);
          handed.push_back(piece);
          return piece != c.stopAfter;
        });
    EXPECT_GE(started, 1);
    // The piece at which the visitor says stop has itself been handed on, hence the + 1.
    const std::int64_t want = c.stopAfter >= 0 ? c.stopAfter + 1 : c.count;
    ASSERT_EQ(static_cast<std::int64_t>(handed.size()), want) << c.jobs << " jobs, " << c.count << " pieces";
    for (std::int64_t i = 0; i < want; ++i) EXPECT_EQ(handed[static_cast<std::size_t>(i)], i);
    // No piece beyond the window ahead of what was handed on is made.
    EXPECT_LE(made.load(), want + 2 * c.jobs);
  }
}

TEST(RecordSourceTest, ARunIsOneReadOfWholeRecordsAndStopsAtTheEndOfTheFile) {
  Numbered file(10);
  std::filesystem::resize_file(file.path, std::filesystem::file_size(file.path) - 3);  // record 10 cut short
  const std::size_t recLen = static_cast<std::size_t>(file.head.cfh.RECLEN);
  RecordSource source(file.head, 4 * recLen);  // four records a read
  ASSERT_EQ(source.Open(file.path, {}), 0);
  ASSERT_EQ(source.perRead(), 4u);
  struct Case {
    std::int64_t first;
    std::size_t count, got;
  } cases[] = {{1, 3, 3}, {2, 9, 4} /* at most a read's worth */, {8, 4, 2} /* 10 is not whole */, {10, 1, 0},
               {11, 2, 0}};
  for (const Case& c : cases) {
    // A value no run can return, so that a result left unset shows, above all where 0 is expected.
    std::size_t got = 99;
    const std::int64_t before = source.bytesRead();
    const unsigned char* at = source.Run(c.first, c.count, got);
    EXPECT_EQ(got, c.got) << "from " << c.first;
    // Asking for 9 records from 2 must not lead to a second read: the caller gets 4 and goes on
    // from 6.
    EXPECT_LE(source.bytesRead() - before, static_cast<std::int64_t>(4 * recLen)) << "from " << c.first;
    for (std::size_t i = 0; i < got; ++i) {
      const unsigned char* rec = at + i * recLen;
      EXPECT_EQ(IdOf(rec), c.first + static_cast<std::int64_t>(i));
      // One is asked between the rows of the run, and the next row is then read through the same
      // pointer, so a record of the run must not disturb the run's bytes.
      EXPECT_EQ(source.One(c.first + static_cast<std::int64_t>(i)) != nullptr, true);
    }
  }
  EXPECT_EQ(source.One(10), nullptr);
}

TEST(RecordSourceTest, AMemosDamageIsNamedBareOrWithWhatTheReaderDid) {
  TempDir dir;
  MemoFileBuilder memos(' ');
  const std::int32_t good = memos.Add("a memo  ");
  const std::int32_t broken = memos.AddBlock("first block", 99999);  // links to a block the file lacks
  std::int32_t longest = 0;
  // Builds a chain one block longer than the limit. Each block is added with link 0, the end of a
  // chain, and the one before it is then linked to it. This counts on AddBlock giving numbers that
  // follow each other.
  for (std::int32_t b = 0; b < MemoSource::kBlocksMax + 1; ++b) {
    const std::int32_t n = memos.AddBlock("x", 0);
    if (b == 0) longest = n;
    else memos.SetLink(n - 1, n);
  }
  memos.Write(dir.File("M.MEM"));
  MemoSource source;
  ASSERT_EQ(source.Open(dir.File("M.MEM"), {}), 0);
  struct Case {
    std::int32_t first;
    std::string text, bare, goingOn;
  } cases[] = {
      {good, "a memo", "", ""},
      {0, "", "", ""},
      {broken, "", "damaged memo file: block 99999 of the memo of record 7 could not be read",
       "damaged memo file: block 99999 of the memo of record 7 could not be read; the memo was written empty"},
      {longest, "", "the memo of record 7 is longer than 1 MB",
       "the memo of record 7 is longer than 1 MB; it was written empty"},
  };
  for (const Case& c : cases) {
    // Old text in both strings shows that a memo read without trouble clears the message and does
    // not merely leave it alone.
    std::string why = "stale", damage = "stale";
    EXPECT_EQ(std::string(source.ReadOrFail(7, c.first, why)), c.text) << c.first;
    EXPECT_EQ(why, c.bare) << c.first;
    // Read gives the same text as ReadOrFail; only its message goes on to say that the memo was
    // written empty. A reader that does something else on damage takes the bare form.
    EXPECT_EQ(std::string(source.Read(7, c.first, damage)), c.text) << c.first;
    EXPECT_EQ(damage, c.goingOn) << c.first;
  }
}

}  // namespace
}  // namespace vsk
