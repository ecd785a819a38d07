#pragma once
// Find and go to over a scan, in the grid's current order, in slices: a job
// does a bounded piece of work per call, so a window can drive it from its
// event loop, show its progress and stop it. Toolkit-free.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/scanfile.h"
#include "runtime/codepage.h"

namespace vsk {

// What the user asked to find.
struct FindRequest {
  std::string text;         // UTF-8, as typed
  int field = 0;            // a field number of the file; 0: every shown field
  bool wholeField = false;  // the value as a whole (leading and trailing blanks aside)
  bool exactCase = false;
  bool forward = true;
};

// Compares a cell's display bytes with the text sought, through the file's
// code page.
class CellMatcher {
 public:
  // nullopt when the text is empty or has a character the code page lacks
  // (no cell can then hold it).
  static std::optional<CellMatcher> Make(const FindRequest& request, CodePage cp);
  bool Matches(std::string_view cell) const;
  // The bytes a cell must hold at least to match.
  std::size_t length() const { return needle_.size(); }

 private:
  std::string needle_;  // bytes, lower-cased unless the case must match
  std::array<unsigned char, 256> fold_{};
  bool wholeField_ = false;
  int first_ = -1;  // the one byte that folds to the needle's first, when only one does
};

enum class JobState { Running, Found, NotFound };

// The common part of the two jobs: a deadline per slice, the progress.
class ScanJob {
 public:
  virtual ~ScanJob() = default;
  ScanJob(ScanJob&&) = default;
  ScanJob& operator=(ScanJob&&) = default;
  // Works until the job ends or `budget` has passed.
  JobState Run(std::chrono::steady_clock::duration budget);
  JobState state() const { return state_; }
  // Where the job landed (valid when Found); the grid shows it with ShowAt.
  RowPosition found() const { return found_; }
  // 0 to 100.
  int Percent() const;

 protected:
  explicit ScanJob(ScanFile& file) : file_(&file) {}
  // A piece of work of a few milliseconds at most; sets state_ when the job ends.
  virtual void Step() = 0;
  ScanFile* file_;
  JobState state_ = JobState::Running;
  RowPosition found_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 1;
};

// What the matching threads do with each record of a batch: a find's or a
// filter's test (true: the row passes), a sort's taking of a value. Rows
// are the batch's, from 0; each row is visited by one thread.
class RecordVisit {
 public:
  virtual ~RecordVisit() = default;
  virtual bool Visit(const CLV& clv, std::size_t row, std::string& scratch) = 0;
};

// A walk of the current order (record order, a key's, or a view) in batches
// of rows: the calling thread walks the next batch while threads on all
// cores visit the records of the last one, each range of it read in file
// order.
class BatchJob : public ScanJob {
 public:
  BatchJob(BatchJob&&) noexcept;
  BatchJob& operator=(BatchJob&&) noexcept;
  ~BatchJob() override;

  // The threads that visit records; they are started on the first step.
  struct Matchers;

 protected:
  // every: every row of a batch is visited; else a batch stops at the first
  // row that passes (the rows after it are not looked at).
  BatchJob(ScanFile& file, bool forward, bool every);
  // Rows in the order walked, and their records: the threads read only
  // these, so the walking thread's writes stay out of their caches.
  struct Batch {
    std::vector<RowPosition> rows;
    std::vector<std::int32_t> records;
  };
  virtual RecordVisit& visit() = 0;
  // Before the threads visit a batch.
  virtual void Starting(const Batch&) {}
  // A batch was visited: passed[i] for each row (every), first the first row
  // that passed (kNoRow when none). True ends the job (state_ set).
  virtual bool Visited(const Batch& batch, const std::vector<char>& passed, std::size_t first) = 0;
  // The walk ended and every batch was visited; sets state_, or leaves it
  // Running to be called again on the next step (work that goes on after
  // the walk, in slices).
  virtual void WalkEnded() = 0;
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  bool forward_;

 private:
  void Step() override;
  // The next rows of the order, at most `most`; false when the walk ended.
  bool Walk(Batch& batch, std::size_t most);
  bool every_;
  bool walkEnded_ = false;
  bool finishing_ = false;  // the walk ended: steps go to WalkEnded
  Batch walking_, matching_;
  std::unique_ptr<Matchers> matchers_;
};

// Finds the next record, after (or before) the start row in the current order,
// one of whose cells matches. The first match in the order wins.
class FindJob : public BatchJob {
 public:
  // fields: the file's field entries to look at, in column order.
  FindJob(ScanFile& file, std::vector<const FieldEntry*> fields, CellMatcher matcher, const RowPosition& start,
          bool forward);

 private:
  struct CellTest;
  RecordVisit& visit() override;
  bool Visited(const Batch& batch, const std::vector<char>& passed, std::size_t first) override;
  void WalkEnded() override;
  std::shared_ptr<CellTest> test_;
};

class RecordFilter;
// Every row of the current order whose record passes a filter, in that
// order; Found when the walk has ended (with or without matches).
class FilterJob : public BatchJob {
 public:
  FilterJob(ScanFile& file, std::shared_ptr<const RecordFilter> filter);
  // The matching rows; valid once the job ended.
  std::shared_ptr<std::vector<RowPosition>> rows() const { return rows_; }

 private:
  struct Test;
  RecordVisit& visit() override;
  bool Visited(const Batch& batch, const std::vector<char>& passed, std::size_t first) override;
  void WalkEnded() override;
  std::shared_ptr<Test> test_;
  std::shared_ptr<std::vector<RowPosition>> rows_;
};

// Goes to record n: at once in record order; in key order by walking the key
// from its top to the record's entry.
class GoToJob : public ScanJob {
 public:
  GoToJob(ScanFile& file, std::int64_t record);

 private:
  void Step() override;
  std::int64_t record_;
  bool started_ = false;
};

// The message for a record number outside the file ("" when n is in 1..N),
// and for one the key does not hold.
std::string GoToRangeMessage(std::int64_t n, std::int64_t numrecs);
std::string GoToNotInKeyMessage(std::int64_t n);

}  // namespace vsk
