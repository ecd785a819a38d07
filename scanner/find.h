#pragma once
// Find and go to over a scan, in the grid's current order, in slices: a job
// does a bounded piece of work per call, so a window can drive it from its
// event loop, show its progress and stop it. Toolkit-free.
#include <array>
#include <chrono>
#include <cstdint>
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

 private:
  std::string needle_;  // bytes, lower-cased unless the case must match
  std::array<unsigned char, 256> fold_{};
  bool wholeField_ = false;
};

enum class JobState { Running, Found, NotFound };

// The common part of the two jobs: a deadline per slice, the progress.
class ScanJob {
 public:
  virtual ~ScanJob() = default;
  // Works until the job ends or `budget` has passed.
  JobState Run(std::chrono::steady_clock::duration budget);
  JobState state() const { return state_; }
  // Where the job landed (valid when Found); the grid shows it with ShowAt.
  RowPosition found() const { return found_; }
  // 0 to 100.
  int Percent() const;

 protected:
  explicit ScanJob(ScanFile& file) : file_(&file) {}
  // One record's worth of work; sets state_ when the job ends.
  virtual void StepOne() = 0;
  ScanFile* file_;
  JobState state_ = JobState::Running;
  RowPosition found_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 1;
};

// Finds the next record, after (or before) the start row in the current order,
// one of whose cells matches.
class FindJob : public ScanJob {
 public:
  // fields: the file's field entries to look at, in column order.
  FindJob(ScanFile& file, std::vector<const FieldEntry*> fields, CellMatcher matcher, const RowPosition& start,
          bool forward);

 private:
  void StepOne() override;
  // The record at the scan position into clv_: from a block of records read
  // at once in record order. In key order a read takes the record alone, and
  // a growing block while the key keeps asking for the records beside the
  // last block. False when the file does not hold it whole.
  bool Load(std::int64_t n);
  std::vector<const FieldEntry*> fields_;
  CellMatcher matcher_;
  bool forward_;
  CLV clv_;
  std::string block_;
  std::int64_t blockFirst_ = 0;
  std::int64_t blockCount_ = 0;
  std::int64_t keyRun_ = 1;  // records of the next read in key order
};

// Goes to record n: at once in record order; in key order by walking the key
// from its top to the record's entry.
class GoToJob : public ScanJob {
 public:
  GoToJob(ScanFile& file, std::int64_t record);

 private:
  void StepOne() override;
  std::int64_t record_;
  bool started_ = false;
};

// The message for a record number outside the file ("" when n is in 1..N),
// and for one the key does not hold.
std::string GoToRangeMessage(std::int64_t n, std::int64_t numrecs);
std::string GoToNotInKeyMessage(std::int64_t n);

}  // namespace vsk
