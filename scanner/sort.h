#pragma once
// The grid's rows ordered by one field: the rows of the current order (a
// filter's view included) sorted by the field's value, ascending or
// descending; rows of equal value keep record order. The values are taken on
// all cores (BatchJob); they are sorted in runs of at most a memory bound,
// a run spilled to a temporary file once the bound is passed, and the runs
// merged, on a thread of their own so that no slice of the window's thread
// waits for the sort. Toolkit-free.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/codepage.h"
#include "scanner/filter.h"
#include "scanner/find.h"

namespace vsk {

inline constexpr std::size_t kSortMemoryBound = 64u << 20;

class SortJob : public BatchJob {
 public:
  SortJob(ScanFile& file, const FieldEntry& field, CodePage cp, bool descending,
          std::size_t memoryBound = kSortMemoryBound);
  SortJob(SortJob&&) noexcept;
  SortJob& operator=(SortJob&&) noexcept;
  ~SortJob() override;
  // The rows in sorted order; valid once the job is Found.
  std::shared_ptr<std::vector<RowPosition>> rows() const { return sorted_; }
  // Runs written to temporary files (0 when the values fitted the bound).
  int spilledRuns() const;
  // A failure writing or reading a run (the job is then NotFound).
  const std::string& failure() const { return failure_; }

  struct State;

 private:
  RecordVisit& visit() override;
  void Starting(const Batch& batch) override;
  bool Visited(const Batch& batch, const std::vector<char>& passed, std::size_t first) override;
  void WalkEnded() override;
  std::unique_ptr<State> work_;
  std::shared_ptr<std::vector<RowPosition>> sorted_;
  std::string failure_;
};

}  // namespace vsk
