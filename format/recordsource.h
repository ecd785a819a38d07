#pragma once
// The one way records leave a data file for every reader (the grid, find,
// the export, the SQL tables, the Python module): ranges in file order with
// large reads, lists of records (a key's batch, a find's rows) read in file
// order a stretch at a time, memo chains through a read window, and the
// damage met on the way named the same way to every caller.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "format/header.h"
#include "format/memo.h"
#include "format/record.h"
#include "runtime/binfile.h"

namespace vsk {

// Damage that spoils a value or a row but not the rest of a read (a memo, a
// DECIMAL digit, a key entry): the reader goes on, and names the damage of the
// lowest record and how much more there was. Safe to note from several threads.
class DamageLog {
 public:
  DamageLog() = default;
  DamageLog(const DamageLog& other);
  DamageLog& operator=(const DamageLog& other);

  void Note(std::int64_t record, std::string why);
  void Add(const DamageLog& other);  // another log's damage, counted in
  std::int64_t count() const;
  bool empty() const { return count() == 0; }
  // "WHY (and N more)", or empty when nothing was noted.
  std::string Text() const;

 private:
  struct Noted {
    std::int64_t count, record;
    std::string why;
  };
  Noted Take() const;  // a copy of what is noted, under the lock
  mutable std::mutex m_;
  std::int64_t count_ = 0, record_ = 0;
  std::string why_;
};

// The first block of an active record's memo: the chain its head holds
// after the status byte (0 for none).
std::int32_t RecordMemoPointer(const unsigned char* record);

// Records whose whole length the file of the head holds.
std::int64_t RecordsHeld(const Head& head);

// The one place a record's bytes are read: `bytes` bytes from the start of
// record first (from 1), one record or a run of them, through file and its
// mask. With into null they go into the file's buffer (BinFile::Read: at most
// its size, the buffer past them left as it was); otherwise into `into`, and
// the file's buffer is not touched. Returns how many of the bytes the file
// holds: 0 when the header gives no sound position (record first < 1 among
// them) or the read fails, whose failure file.error() then tells.
std::size_t ReadRecords(BinFile& file, const CFH& cfh, std::int64_t first, std::size_t bytes,
                        unsigned char* into = nullptr);

// Record n's first take bytes as read (a record's whole length, or less when
// the reader takes less) into clv as a load puts them there: status, chain
// (0 for a dBase record), the data area blank behind the record's data.
// again: clv was last filled here from the same file with the same take and
// nothing has written to it since, so its blank tail stands and only the
// record's own bytes are put (for a reader that goes through many records).
void PutRecord(const CFH& cfh, std::int64_t n, const unsigned char* raw, std::size_t take, CLV& clv,
               bool again = false);

// Reads record n into clv through data's record buffer (the raw buffer) and
// sets position to its 1-based position for SaveRecord. An unreadable record
// leaves clv cleared (status 0, chain 0, blank data, RECNUMB n), the raw buffer
// zeroed and position 0, so no other record's bytes are shown or written.
int LoadRecord(BinFile& data, const CFH& cfh, std::int64_t n, CLV& clv, std::int64_t& position);

// Records handed back in the order they were asked for.
struct RecordBatch {
  std::size_t recLen = 0;
  std::vector<unsigned char> bytes;  // record i at i x recLen
  std::vector<char> held;            // whether the file holds record i whole
  const unsigned char* at(std::size_t i) const { return bytes.data() + i * recLen; }
  // The batch's records in file order (record number above, place below); kept to spare allocations.
  std::vector<std::uint64_t> sorted;
};

// One reader's view of a data file's records: a descriptor of its own (so
// readers on other threads never share a buffer or a position) through the
// file's mask, or another reader's file when one of its own cannot be had.
class RecordSource {
 public:
  // Large reads of about blockBytes, whole records each.
  explicit RecordSource(const Head& head, std::size_t blockBytes = kBlockBytes);
  RecordSource(const RecordSource&) = delete;
  RecordSource& operator=(const RecordSource&) = delete;

  static constexpr std::size_t kBlockBytes = 1 << 20;

  // Opens the data file read only, unlocked; its failure is on data().error().
  int Open(const std::string& path, const BinFile::Mask& mask);
  // Reads through file instead (open, with its mask): for a reader that
  // cannot open a file of its own. The source never closes it and never
  // touches its buffer, so the file's record buffer keeps what it holds; file
  // must outlive the source and be read by no other thread meanwhile.
  void ReadThrough(BinFile& file) { file_ = &file; }
  BinFile& data() { return *file_; }
  std::size_t recLen() const { return recLen_; }

  // Records first to last (from 1) in file order, a block per read: visit(n,
  // bytes) for each, which returns false to stop. Returns 0, or the first
  // record the file does not hold whole (the records before it were visited).
  template <class Visit>
  std::int64_t Range(std::int64_t first, std::int64_t last, Visit&& visit) {
    const std::size_t per = std::max<std::size_t>(1, block_ / recLen_);
    for (; first <= last; first += static_cast<std::int64_t>(per)) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(per), last - first + 1));
      const std::size_t got = ReadRun(first, count);
      for (std::size_t i = 0; i < got; ++i)
        if (!visit(first + static_cast<std::int64_t>(i), buffer_.data() + i * recLen_)) return 0;
      if (got < count) return first + static_cast<std::int64_t>(got);
    }
    return 0;
  }

  // The records of list (n numbers, in any order, repeats allowed) into
  // batch, each at its place in the list: read in file order, one read per
  // stretch of the file, reading through the gaps between records while the
  // bytes read through stay within twice the records' own bytes, so that a
  // batch never costs more than three times its records whatever the order.
  // A number the file does not hold whole (or outside 1..NUMRECS) is not held.
  // With helpers (other sources over the same file, opened the same way)
  // the stretches are read on as many threads as there are sources, each
  // source on a thread of its own, a stretch no longer than the smallest
  // source's block.
  void Fetch(const std::int64_t* list, std::size_t n, RecordBatch& batch,
             const std::vector<RecordSource*>& helpers = {});
  void Fetch(const std::int32_t* list, std::size_t n, RecordBatch& batch,
             const std::vector<RecordSource*>& helpers = {});

  // Record n's bytes, or null when the header does not count it or the file
  // does not hold it whole.
  const unsigned char* One(std::int64_t n);

  // For a reader that hands out a row at a time (an SQL cursor): count
  // records from first (at most perRead()) in one read, their bytes one after
  // another, valid until the next read; got is the number held whole.
  const unsigned char* Run(std::int64_t first, std::size_t count, std::size_t& got);
  std::size_t perRead() const { return std::max<std::size_t>(1, block_ / recLen_); }

  // Bytes read from the file so far (for the benchmarks).
  std::int64_t bytesRead() const { return bytesRead_; }

 private:
  template <class N>
  void FetchList(const N* list, std::size_t n, RecordBatch& batch, const std::vector<RecordSource*>& helpers);
  // Reads the stretches [a, b) of batch.sorted's runs into their places.
  struct Stretch {
    std::size_t a, b;  // places in batch.sorted
  };
  void ReadStretches(const Stretch* s, std::size_t count, RecordBatch& batch);
  // Reads count records from first into the buffer; the number held whole.
  std::size_t ReadRun(std::int64_t first, std::size_t count);

  const Head& head_;
  std::size_t recLen_;
  std::size_t block_;
  BinFile own_;                  // the descriptor of its own; reads go to buffer_
  BinFile* file_ = &own_;        // what it reads through
  std::vector<unsigned char> buffer_;
  std::int64_t bytesRead_ = 0;
  static constexpr std::size_t kShortList = 4096;
  std::vector<std::uint64_t> gaps_;     // how many gaps of each size
  std::vector<std::uint64_t> scratch_;  // the sort's other half
  std::vector<Stretch> stretches_;
};

// A record's memo through a read window of the memo file, at most 1 MB of
// it, with the damage named on the log the reader keeps.
class MemoSource {
 public:
  static constexpr std::int64_t kBlocksMax = (1 << 20) / static_cast<std::int64_t>(kMemoTextSize) + 1;

  MemoSource() : file_(32 * 1024), chain_(file_) {}
  MemoSource(const MemoSource&) = delete;
  MemoSource& operator=(const MemoSource&) = delete;

  // Opens the memo file read only, unlocked; its failure is on file().error().
  int Open(const std::string& path, const BinFile::Mask& mask);
  BinFile& file() { return file_; }

  // The text of record n's memo whose first block is p, without the blanks
  // and NUL bytes that pad it; empty for p 0. A memo that cannot be read
  // whole is empty and its damage noted ("...; the memo was written empty").
  // Valid until the next Read.
  std::string_view Read(std::int64_t n, std::int32_t p, DamageLog& log);
  // The same, the damage (empty when none) into damage, for a memo read
  // ahead of its row.
  std::string_view Read(std::int64_t n, std::int32_t p, std::string& damage);
  // The same, why the memo cannot be read (empty when it can) named without
  // what a reader that goes on does about it ("damaged memo file: block 7 of
  // the memo of record 3 could not be read"), for a reader that fails on it.
  std::string_view ReadOrFail(std::int64_t n, std::int32_t p, std::string& why);

 private:
  BinFile file_;
  MemoChainReader chain_;
  std::string text_;
  bool tooLong_ = false;  // the last memo read failed on the 1 MB cap
};

// "damaged value: record N field NAME holds a digit above 9; it was written
// empty": a DECIMAL whose digits cannot be read, as every reader names it.
std::string BadDigitText(std::int64_t record, const std::string& fieldName);

}  // namespace vsk
