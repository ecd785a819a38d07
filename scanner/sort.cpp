/*
 * Sorts the rows of a scan by one field, in memory or through temporary files. Visit takes the
 * values of a batch, and Visited then appends them to the current run and the rows to walked; a
 * run past the bound is sorted and spilled. After the walk, WalkEnded starts a thread that runs
 * Finish, then polls it until the result is there. An item's ordinal is its index in walked, which
 * is how a sorted item leads back to its row.
 */
#include "scanner/sort.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <queue>
#include <string_view>
#include <thread>

namespace vsk {

namespace {

// One row's sort value: a number, or a text in the run's arena.
struct Item {
  double number = 0;
  // An offset rather than a pointer, because the arena may move as it grows.
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::int32_t record = 0;
  std::uint32_t ordinal = 0;  // the row's place in the order walked
};

// A run of items and the texts they point into.
struct ValueRun {
  std::string arena;
  std::vector<Item> items;
  // Counts capacity, not size, so the bound is held against the memory really taken.
  std::size_t Bytes() const { return arena.capacity() + items.capacity() * sizeof(Item); }
  std::string_view Text(const Item& i) const { return std::string_view(arena).substr(i.offset, i.length); }
};

// A total order over the items of a job, since no two share an ordinal. Descending turns only the
// comparison of values: value 5 in records 3 and 1 and value 7 in record 2 come out as records 2,
// 1, 3.
struct Order {
  bool text = false;
  bool descending = false;
  // Values first (against the order when descending), then record order.
  bool Less(double an, std::string_view at, std::int32_t ar, std::uint32_t ao, double bn, std::string_view bt,
            std::int32_t br, std::uint32_t bo) const {
    int c = 0;
    if (text) {
      c = at.compare(bt);
    } else if (an < bn) {
      c = -1;
    } else if (an > bn) {
      c = 1;
    }
    if (descending) c = -c;
    if (c != 0) return c < 0;
    if (ar != br) return ar < br;
    return ao < bo;
  }
};

// A spilled run, read back one item at a time.
struct RunReader {
  // Borrowed from State::spills, which closes it.
  std::FILE* f = nullptr;
  double number = 0;
  std::string text;
  std::int32_t record = 0;
  std::uint32_t ordinal = 0;
  // Reads the fields in the order Spill writes them. False means the end of the run or a short
  // read alike; Finish tells the two apart by counting rows.
  bool Next() {
    std::uint32_t length = 0;
    if (std::fread(&number, sizeof number, 1, f) != 1) return false;
    if (std::fread(&record, sizeof record, 1, f) != 1 || std::fread(&ordinal, sizeof ordinal, 1, f) != 1 ||
        std::fread(&length, sizeof length, 1, f) != 1)
      return false;
    text.resize(length);
    return length == 0 || std::fread(text.data(), 1, length, f) == length;
  }
};

// Sorts a run's items on the cores the machine has: pieces sorted side by
// side, then merged.
void SortRun(ValueRun& run, const Order& order) {
  auto less = [&](const Item& a, const Item& b) {
    return order.Less(a.number, run.Text(a), a.record, a.ordinal, b.number, run.Text(b), b.record, b.ordinal);
  };
  std::vector<Item>& v = run.items;
  // One thread for each full 65536 items, at most one per core and at least one, as
  // hardware_concurrency may return 0. With 200000 items on 8 cores that is 3 threads and pieces
  // of 66667, 66667 and 66666.
  const std::size_t threads =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(1, v.size() / 65536));
  const std::size_t per = (v.size() + threads - 1) / std::max<std::size_t>(threads, 1);
  std::vector<std::thread> workers;
  // The workers take pieces 1 and up while the calling thread sorts piece 0. The ranges do not
  // overlap, so no lock is needed.
  for (std::size_t t = 1; t < threads; ++t)
    workers.emplace_back([&, t] {
      const auto from = v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), t * per));
      const auto to = v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), (t + 1) * per));
      std::sort(from, to, less);
    });
  std::sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), per)), less);
  for (std::thread& w : workers) w.join();
  // Merges neighbouring pieces, doubling the width each round. In the example above, the first
  // round joins pieces 0 and 1, and the second adds the third. An empty run has width 0 and skips
  // the loop.
  for (std::size_t width = per; width < v.size(); width *= 2)
    for (std::size_t from = 0; from + width < v.size(); from += 2 * width)
      std::inplace_merge(v.begin() + static_cast<std::ptrdiff_t>(from),
                         v.begin() + static_cast<std::ptrdiff_t>(from + width),
                         v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), from + 2 * width)), less);
}

}  // namespace

// Held through a pointer, so its address stays the same when the SortJob is moved; the sorting
// thread keeps a reference to it.
struct SortJob::State : RecordVisit {
  State(const FieldEntry& field, CodePage cp, bool descending, std::size_t bound)
      : value(field, cp), bound(std::max<std::size_t>(bound, 1 << 16)) {
    order.text = value.kind() == ValueCompare::Text;
    order.descending = descending;
  }
  // The thread is joined first because Finish uses the spill files, and because destroying a
  // joinable std::thread ends the program. Closing a tmpfile also deletes it.
  ~State() override {
    if (sorter.joinable()) sorter.join();
    for (std::FILE* f : spills) std::fclose(f);
  }

  // Each row writes only its own slot, so rows can be visited side by side. The result is not
  // used: Visited takes every row of the batch.
  bool Visit(const CLV& clv, std::size_t row, std::string& scratch) override {
    value.Take(clv, values[row], scratch);
    return false;
  }

  // Writes the run, sorted, to a temporary file of its own.
  bool Spill() {
    SortRun(run, order);
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return Fail(std::string("cannot make a temporary file for the sort: ") + std::strerror(errno));
    // Stored before the first write, so the destructor closes the file even if writing fails.
    spills.push_back(f);
    for (const Item& i : run.items) {
      const std::string_view t = run.Text(i);
      const std::uint32_t length = static_cast<std::uint32_t>(t.size());
      if (std::fwrite(&i.number, sizeof i.number, 1, f) != 1 || std::fwrite(&i.record, sizeof i.record, 1, f) != 1 ||
          std::fwrite(&i.ordinal, sizeof i.ordinal, 1, f) != 1 || std::fwrite(&length, sizeof length, 1, f) != 1 ||
          (length && std::fwrite(t.data(), 1, length, f) != length))
        return Fail(std::string("cannot write the sort's temporary file: ") + std::strerror(errno));
    }
    // Buffered bytes may only meet a full disk here, so the flush is checked as well.
    if (std::fflush(f) != 0) return Fail(std::string("cannot write the sort's temporary file: ") + std::strerror(errno));
    // A fresh run instead of clear(), which would keep the capacity and leave Bytes() above the
    // bound.
    run = ValueRun{};
    return true;
  }

  // Keeps the first failure, and returns false so that callers can pass it straight on.
  bool Fail(std::string why) {
    if (failure.empty()) failure = std::move(why);
    return false;
  }

  // The sorted order of every row, on the sorting thread.
  void Finish() {
    auto out = std::make_shared<std::vector<RowPosition>>();
    out->reserve(walked.size());
    if (spills.empty()) {
      SortRun(run, order);
      for (const Item& i : run.items) out->push_back(walked[i.ordinal]);
    } else if (run.items.empty() || Spill()) {
      // Once one run is on disk the rest is spilled too, so the merge reads from files alone. If
      // that last Spill fails, the merge is skipped and the failure stays set.
      std::vector<RunReader> readers(spills.size());
      auto later = [&](std::size_t a, std::size_t b) {  // the heap's top is the least
        const RunReader &x = readers[a], &y = readers[b];
        return order.Less(y.number, y.text, y.record, y.ordinal, x.number, x.text, x.record, x.ordinal);
      };
      std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
      for (std::size_t r = 0; r < spills.size(); ++r) {
        // The stream was last written, and C requires repositioning before it is read.
        std::rewind(spills[r]);
        readers[r].f = spills[r];
        if (readers[r].Next()) heap.push(r);
      }
      while (!heap.empty()) {
        // The run is popped before its reader moves on, since the heap compares the readers'
        // current items.
        const std::size_t r = heap.top();
        heap.pop();
        // The ordinal comes from a file, so it is checked before it is used as an index.
        if (readers[r].ordinal >= walked.size()) {
          Fail("the sort's temporary file was damaged");
          break;
        }
        out->push_back(walked[readers[r].ordinal]);
        if (readers[r].Next()) heap.push(r);
      }
      // A run cut short looks like one that ended, so the number of rows is what reveals it.
      if (failure.empty() && out->size() != walked.size()) Fail("the sort's temporary file could not be read back");
    }
    run = ValueRun{};
    result = std::move(out);
    // Stored last: whoever reads true here finds result and failure complete.
    done.store(true);
  }

  SortValue value;
  Order order;
  std::size_t bound;
  std::vector<FieldValue> values;  // the batch being visited, by row
  std::vector<RowPosition> walked;  // every row in the order walked
  ValueRun run;
  std::vector<std::FILE*> spills;
  std::string failure;
  std::thread sorter;
  std::atomic<bool> done{false};
  std::shared_ptr<std::vector<RowPosition>> result;
};

SortJob::SortJob(ScanFile& file, const FieldEntry& field, CodePage cp, bool descending, std::size_t memoryBound)
    : BatchJob(file, true, true), work_(std::make_unique<State>(field, cp, descending, memoryBound)) {
  file_->GoTop();
}

SortJob::SortJob(SortJob&&) noexcept = default;
SortJob& SortJob::operator=(SortJob&&) noexcept = default;
SortJob::~SortJob() = default;

// The files stay in the list after the merge, so the count still holds when the job is done.
int SortJob::spilledRuns() const { return static_cast<int>(work_->spills.size()); }

RecordVisit& SortJob::visit() { return *work_; }

// Visit writes by index and never grows the vector, so the slots must exist first.
void SortJob::Starting(const Batch& batch) { work_->values.resize(batch.rows.size()); }

bool SortJob::Visited(const Batch& batch, const std::vector<char>&, std::size_t) {
  State& s = *work_;
  for (std::size_t i = 0; i < batch.rows.size(); ++i) {
    Item item;
    item.record = batch.records[i];
    // The index that the push_back below fills.
    item.ordinal = static_cast<std::uint32_t>(s.walked.size());
    // A view's row stands for its row of the order beneath.
    s.walked.push_back(file_->HasView() ? file_->ViewRow(batch.rows[i]) : batch.rows[i]);
    if (s.order.text) {
      const std::string& t = s.values[i].text;
      item.offset = static_cast<std::uint32_t>(s.run.arena.size());
      item.length = static_cast<std::uint32_t>(t.size());
      s.run.arena += t;
    } else {
      item.number = s.values[i].number;
    }
    s.run.items.push_back(item);
  }
  // Checked once per batch, so a run may pass the bound by what one batch adds.
  if (s.run.Bytes() > s.bound && !s.Spill()) {
    failure_ = s.failure;
    state_ = JobState::NotFound;
    return true;
  }
  return false;
}

// Works over several calls: the first starts the thread, later ones wait 2 ms and return with
// state_ unchanged, and the one that finds done set joins the thread and settles the state.
void SortJob::WalkEnded() {
  State& s = *work_;
  if (!s.sorter.joinable()) {
    s.values = {};
    s.sorter = std::thread([&s] { s.Finish(); });
    return;
  }
  if (!s.done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return;
  }
  s.sorter.join();
  sorted_ = std::move(s.result);
  failure_ = s.failure;
  state_ = failure_.empty() ? JobState::Found : JobState::NotFound;
}

}  // namespace vsk
