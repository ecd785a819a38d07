#include "scanner/find.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "format/record.h"
#include "format/recordsource.h"
#include "runtime/fixedtext.h"
#include "scanner/filter.h"
#include "scanner/gridsizes.h"

namespace vsk {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<CellMatcher> CellMatcher::Make(const FindRequest& request, CodePage cp) {
  std::string bytes;
  std::size_t bad = 0;
  if (request.text.empty() || !Utf8ToBytes(request.text, cp, bytes, bad)) return std::nullopt;
  CellMatcher m;
  for (int b = 0; b < 256; ++b) m.fold_[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  if (!request.exactCase) m.fold_ = LowerCaseBytes(cp);
  m.wholeField_ = request.wholeField;
  std::string_view text = request.wholeField ? TrimBlanks(bytes) : std::string_view(bytes);
  if (text.empty()) return std::nullopt;
  m.needle_.reserve(text.size());
  for (char c : text) m.needle_ += static_cast<char>(m.fold_[static_cast<unsigned char>(c)]);
  int folding = 0;
  for (int b = 0; b < 256; ++b)
    if (m.fold_[static_cast<std::size_t>(b)] == static_cast<unsigned char>(m.needle_[0])) m.first_ = b, ++folding;
  if (folding != 1) m.first_ = -1;
  return m;
}

bool CellMatcher::Matches(std::string_view cell) const {
  // The cell as the grid shows it: at most 50 characters, without the padding.
  if (cell.size() > kCellSize) cell = cell.substr(0, kCellSize);
  if (wholeField_) cell = TrimBlanks(cell);
  if (cell.size() < needle_.size()) return false;
  const auto same = [this](char a, char b) { return static_cast<char>(fold_[static_cast<unsigned char>(a)]) == b; };
  if (wholeField_)
    return cell.size() == needle_.size() && std::equal(cell.begin(), cell.end(), needle_.begin(), same);
  if (first_ < 0) return std::search(cell.begin(), cell.end(), needle_.begin(), needle_.end(), same) != cell.end();
  // One byte can start a match: look for it, then compare the rest.
  const std::size_t last = cell.size() - needle_.size();
  for (std::size_t i = 0; i <= last;) {
    const void* hit = std::memchr(cell.data() + i, first_, last - i + 1);
    if (hit == nullptr) return false;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - cell.data());
    const auto at = cell.begin() + static_cast<std::ptrdiff_t>(i);
    if (std::equal(at + 1, at + static_cast<std::ptrdiff_t>(needle_.size()), needle_.begin() + 1, same)) return true;
    ++i;
  }
  return false;
}

JobState ScanJob::Run(std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (state_ == JobState::Running) {
    Step();
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return state_;
}

int ScanJob::Percent() const {
  if (state_ != JobState::Running) return 100;
  return static_cast<int>(std::clamp<std::int64_t>(done_ * 100 / std::max<std::int64_t>(total_, 1), 0, 99));
}

namespace {

constexpr std::size_t kNoMatch = std::numeric_limits<std::size_t>::max();
// Rows a thread matches per batch: about a millisecond of work, in ranges of
// kRowsPerRange; a step walks and matches a few batches.
constexpr std::size_t kRowsPerThread = 2048;
constexpr std::size_t kRowsPerRange = 256;
constexpr int kBatchesPerStep = 8;
// The reads of a range's records, each a stretch of the file at most this long.
constexpr std::size_t kReadBlockBytes = 256 * 1024;

}  // namespace

// A thread per reader, each over a record source of its own (the data file
// opened again, through the same mask; the scan's own data file when that
// cannot be done). A batch is cut into short ranges that the threads take in
// turn, so that a thread held up by the system holds up only its range;
// ranges after one that matched are passed over.
struct BatchJob::Matchers {
  // Each its own cache lines: the threads write their readers all the time.
  struct alignas(64) Reader {
    std::unique_ptr<RecordSource> source;
    RecordBatch batch;
    CLV clv;  // written only by PutRecord: the visits take it as const
    bool filled = false;
    std::string cell;
  };

  // every: each row's record is visited (a filter, a sort); else the
  // matching stops at the first row that passes (a find).
  Matchers(ScanFile& file, RecordVisit& visit, bool every, int threads)
      : visit(visit), every(every), cfh(file.head.cfh) {
    reclen = RecordBytes(cfh);
    head = KindOf(cfh) == RecordKind::Clarion ? kRecordHeadSize : 1;
    // As much of the record as the scan's record buffer takes, as a load does.
    take = std::min<std::size_t>(static_cast<std::size_t>(reclen), file.data().bufferSize());
    for (int t = 0; t < threads; ++t) {
      Reader r;
      r.source = std::make_unique<RecordSource>(file.head, kReadBlockBytes);
      if (r.source->Open(file.path(), file.data().mask()) != 0) break;  // fewer threads then
      readers.push_back(std::move(r));
    }
    if (readers.empty()) {
      Reader& r = readers.emplace_back();
      r.source = std::make_unique<RecordSource>(file.head, kReadBlockBytes);
      r.source->ReadThrough(file.data());
    }
    for (std::size_t t = 0; t < readers.size(); ++t) workers.emplace_back([this, t] { Serve(t); });
  }
  ~Matchers() {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    wake.notify_all();
    for (std::thread& w : workers) w.join();
  }

  // Hands the batch's records out in ranges of kRowsPerRange.
  void Start(const std::vector<std::int32_t>& batch) {
    records = batch.data();
    rows = batch.size();
    ranges = (rows + kRowsPerRange - 1) / kRowsPerRange;
    rangeMatch.assign(ranges, kNoMatch);
    if (every) passed.assign(rows, 0);
    nextRange.store(0);
    firstMatched.store(kNoMatch);
    {
      std::lock_guard<std::mutex> lock(m);
      pending = readers.size();
      ++generation;
    }
    wake.notify_all();
  }

  // Waits for the batch; its first matching row, or kNoMatch.
  std::size_t Wait() {
    {
      std::unique_lock<std::mutex> lock(m);
      done.wait(lock, [this] { return pending == 0; });
    }
    const std::size_t c = firstMatched.load();
    return c == kNoMatch ? kNoMatch : rangeMatch[c];
  }

  void Serve(std::size_t t) {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m);
        wake.wait(lock, [&] { return stop || generation != seen; });
        if (stop) return;
        seen = generation;
      }
      for (std::size_t c; (c = nextRange.fetch_add(1)) < ranges;) {
        if (!every && c > firstMatched.load()) continue;
        const std::size_t match = MatchRange(readers[t], c * kRowsPerRange, std::min(rows, (c + 1) * kRowsPerRange));
        if (match == kNoMatch) continue;
        rangeMatch[c] = match;
        for (std::size_t was = firstMatched.load(); c < was && !firstMatched.compare_exchange_weak(was, c);) {
        }
      }
      {
        std::lock_guard<std::mutex> lock(m);
        --pending;
      }
      done.notify_one();
    }
  }

  // The first row of rows first to end - 1 whose record has a matching cell,
  // through reader r. The records are read in file order, a stretch of the
  // file at a time; a record the file does not hold whole is passed over.
  std::size_t MatchRange(Reader& r, std::size_t firstRow, std::size_t endRow) {
    std::size_t match = kNoMatch;
    if (reclen <= static_cast<std::int64_t>(head) || take <= head) return match;
    r.source->Fetch(records + firstRow, endRow - firstRow, r.batch);
    for (std::size_t i = 0; i < endRow - firstRow; ++i) {
      if (!r.batch.held[i]) continue;
      PutRecord(cfh, records[firstRow + i], r.batch.at(i), take, r.clv, r.filled);
      r.filled = true;
      if (visit.Visit(r.clv, firstRow + i, r.cell)) {
        if (every) passed[firstRow + i] = 1;
        match = std::min(match, firstRow + i);
        if (!every) break;
      }
    }
    return match;
  }

  RecordVisit& visit;
  const bool every;
  const CFH& cfh;  // the scan's, which no one changes while a batch is matched
  std::int64_t reclen = 0;
  std::size_t head = 0, take = 0;
  std::vector<Reader> readers;
  std::vector<std::thread> workers;
  const std::int32_t* records = nullptr;  // the batch being matched
  std::size_t rows = 0, ranges = 0;
  std::vector<std::size_t> rangeMatch;  // each range's first matching row
  std::vector<char> passed;             // every: the rows that passed
  std::atomic<std::size_t> nextRange{0};
  std::atomic<std::size_t> firstMatched{kNoMatch};  // the first range that matched
  std::mutex m;
  std::condition_variable wake, done;
  std::uint64_t generation = 0;
  std::size_t pending = 0;
  bool stop = false;
};

BatchJob::BatchJob(ScanFile& file, bool forward, bool every) : ScanJob(file), forward_(forward), every_(every) {
  total_ = std::max<std::int64_t>(file.position.numrecs, 1);
}

// The threads hold the job they work for; a job moves before its first step.
BatchJob::BatchJob(BatchJob&& other) noexcept
    : ScanJob(std::move(other)),
      forward_(other.forward_),
      every_(other.every_),
      walkEnded_(other.walkEnded_),
      finishing_(other.finishing_) {
  other.matchers_.reset();
}

BatchJob& BatchJob::operator=(BatchJob&& other) noexcept {
  if (this == &other) return *this;
  matchers_.reset();
  other.matchers_.reset();
  ScanJob::operator=(std::move(other));
  forward_ = other.forward_;
  every_ = other.every_;
  walkEnded_ = other.walkEnded_;
  finishing_ = other.finishing_;
  return *this;
}

BatchJob::~BatchJob() = default;

bool BatchJob::Walk(Batch& batch, std::size_t most) {
  batch.rows.clear();
  batch.records.clear();
  while (batch.rows.size() < most) {
    if (forward_)
      file_->NxtRec();
    else
      file_->PreRec();
    const ScanAt at = file_->position.at;
    // A damaged key cannot make the walk longer than the file.
    if (at == ScanAt::PastEnd || at == ScanAt::BeforeFirst || ++done_ > total_ + 1) return false;
    batch.rows.push_back(file_->PutKeyPos());
    batch.records.push_back(static_cast<std::int32_t>(file_->position.current));
  }
  return true;
}

void BatchJob::Step() {
  if (finishing_) return WalkEnded();
  if (!matchers_) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // One core walks the order.
    matchers_ = std::make_unique<Matchers>(*file_, visit(), every_, std::clamp(cores - 1, 1, 16));
  }
  auto visited = [this] {
    const std::size_t first = matchers_->Wait();
    if (!Visited(matching_, matchers_->passed, first)) return false;
    matchers_.reset();
    return true;
  };
  // The next batch is walked while the threads visit the last one.
  const std::size_t most = kRowsPerThread * matchers_->readers.size();
  bool matching = false;
  for (int i = 0; i < kBatchesPerStep; ++i) {
    if (walkEnded_)
      walking_.rows.clear();
    else
      walkEnded_ = !Walk(walking_, most);
    if (matching && visited()) return;
    matching = false;
    if (walking_.rows.empty()) break;
    std::swap(walking_, matching_);
    Starting(matching_);
    matchers_->Start(matching_.records);
    matching = true;
  }
  if (matching && visited()) return;
  if (walkEnded_) {  // every row walked has been visited
    matchers_.reset();
    finishing_ = true;
    WalkEnded();
  }
}

// A find's test: one of the fields' cells matches the text.
struct FindJob::CellTest : RecordVisit {
  CellTest(std::vector<const FieldEntry*> f, CellMatcher m) : fields(std::move(f)), matcher(std::move(m)) {}
  bool Visit(const CLV& clv, std::size_t, std::string& cell) override {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      FormatFieldInto(clv, *fields[f], pictures[f], cell);
      if (matcher.Matches(cell)) return true;
    }
    return false;
  }
  std::vector<const FieldEntry*> fields;
  std::vector<PictureInfo> pictures;  // each field's picture, read once
  CellMatcher matcher;
};

FindJob::FindJob(ScanFile& file, std::vector<const FieldEntry*> fields, CellMatcher matcher, const RowPosition& start,
                 bool forward)
    : BatchJob(file, forward, false) {
  // Fields whose cells are always shorter than the text are not looked at.
  std::vector<const FieldEntry*> wide;
  std::vector<PictureInfo> pictures;
  for (const FieldEntry* e : fields) {
    const PictureInfo picture = DescribePicture(e->picture);
    if (MaxCellLength(*e, picture) < matcher.length()) continue;
    wide.push_back(e);
    pictures.push_back(picture);
  }
  test_ = std::make_shared<CellTest>(std::move(wide), std::move(matcher));
  test_->pictures = std::move(pictures);
  file_->GetKeyPos(start);
  if (test_->fields.empty()) state_ = JobState::NotFound;
}

RecordVisit& FindJob::visit() { return *test_; }

bool FindJob::Visited(const Batch& batch, const std::vector<char>&, std::size_t first) {
  if (first == kNoRow) return false;
  found_ = batch.rows[first];
  file_->GetKeyPos(found_);
  state_ = JobState::Found;
  return true;
}

void FindJob::WalkEnded() { state_ = JobState::NotFound; }

// A filter's test: every condition holds.
struct FilterJob::Test : RecordVisit {
  explicit Test(std::shared_ptr<const RecordFilter> f) : filter(std::move(f)) {}
  bool Visit(const CLV& clv, std::size_t, std::string& scratch) override { return filter->Matches(clv, scratch); }
  std::shared_ptr<const RecordFilter> filter;
};

FilterJob::FilterJob(ScanFile& file, std::shared_ptr<const RecordFilter> filter)
    : BatchJob(file, true, true),
      test_(std::make_shared<Test>(std::move(filter))),
      rows_(std::make_shared<std::vector<RowPosition>>()) {
  file_->GoTop();
}

RecordVisit& FilterJob::visit() { return *test_; }

bool FilterJob::Visited(const Batch& batch, const std::vector<char>& passed, std::size_t) {
  for (std::size_t i = 0; i < batch.rows.size(); ++i)
    if (passed[i]) rows_->push_back(batch.rows[i]);
  return false;
}

void FilterJob::WalkEnded() {
  found_ = RowPosition{};
  state_ = JobState::Found;
}

GoToJob::GoToJob(ScanFile& file, std::int64_t record) : ScanJob(file), record_(record) {
  total_ = std::max<std::int64_t>(file.position.numrecs, 1);
  if (record < 1 || record > file.position.numrecs) {
    state_ = JobState::NotFound;
  } else if (file.position.order == ScanOrder::Record) {
    found_.record = record;
    state_ = JobState::Found;
  }
}

void GoToJob::Step() {
  if (!started_) {
    file_->GoTop();
    started_ = true;
  }
  for (int i = 0; i < 256 && state_ == JobState::Running; ++i) {
    file_->NxtRec();
    if (file_->position.at != ScanAt::OnRecord || ++done_ > total_ + 1) {
      state_ = JobState::NotFound;
    } else if (file_->position.current == record_) {
      found_ = file_->PutKeyPos();
      state_ = JobState::Found;
    }
  }
}

std::string GoToRangeMessage(std::int64_t n, std::int64_t numrecs) {
  if (n >= 1 && n <= numrecs) return {};
  return "There is no record " + std::to_string(n) + ": the file holds records 1 to " + std::to_string(numrecs) + ".";
}

std::string GoToNotInKeyMessage(std::int64_t n) {
  return "Record " + std::to_string(n) + " is not in this key's order (it has no key entry).";
}

}  // namespace vsk
