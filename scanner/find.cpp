#include "scanner/find.h"

#include <algorithm>
#include <cstring>

#include "format/record.h"
#include "runtime/fixedtext.h"
#include "scanner/grid.h"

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
  return std::search(cell.begin(), cell.end(), needle_.begin(), needle_.end(), same) != cell.end();
}

JobState ScanJob::Run(std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (state_ == JobState::Running) {
    for (int i = 0; i < 256 && state_ == JobState::Running; ++i) StepOne();
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return state_;
}

int ScanJob::Percent() const {
  if (state_ != JobState::Running) return 100;
  return static_cast<int>(std::clamp<std::int64_t>(done_ * 100 / std::max<std::int64_t>(total_, 1), 0, 99));
}

FindJob::FindJob(ScanFile& file, std::vector<const FieldEntry*> fields, CellMatcher matcher, const RowPosition& start,
                 bool forward)
    : ScanJob(file), fields_(std::move(fields)), matcher_(std::move(matcher)), forward_(forward) {
  total_ = std::max<std::int64_t>(file.position.numrecs, 1);
  file_->GetKeyPos(start);
  if (fields_.empty()) state_ = JobState::NotFound;
}

void FindJob::StepOne() {
  if (forward_)
    file_->NxtRec();
  else
    file_->PreRec();
  const ScanAt at = file_->position.at;
  if (at == ScanAt::PastEnd || at == ScanAt::BeforeFirst) {
    state_ = JobState::NotFound;
    return;
  }
  ++done_;
  if (done_ > total_ + 1) {  // a damaged key cannot make the walk longer than the file
    state_ = JobState::NotFound;
    return;
  }
  if (!Load(file_->position.current)) return;
  for (const FieldEntry* e : fields_) {
    if (matcher_.Matches(FormatField(clv_, *e))) {
      found_ = file_->PutKeyPos();
      state_ = JobState::Found;
      return;
    }
  }
}

bool FindJob::Load(std::int64_t n) {
  const CFH& cfh = file_->head.cfh;
  const std::int64_t reclen = RecordBytes(cfh);
  const std::size_t head = KindOf(cfh) == RecordKind::Clarion ? kRecordHeadSize : 1;
  if (n < 1 || n > cfh.NUMRECS || reclen <= static_cast<std::int64_t>(head)) return false;
  if (n < blockFirst_ || n >= blockFirst_ + blockCount_) {
    // About 256 KB of whole records per read in record order. In key order the
    // block doubles while each miss lands right beside the last block (a key
    // that follows the file's order) and falls back to one record otherwise.
    const std::int64_t most = std::max<std::int64_t>(1, (1 << 18) / reclen);
    std::int64_t per = most;
    if (file_->position.order != ScanOrder::Record) {
      const bool beside = blockCount_ > 0 && (forward_ ? n == blockFirst_ + blockCount_ : n == blockFirst_ - 1);
      keyRun_ = beside ? std::min(most, keyRun_ * 2) : 1;
      per = keyRun_;
    }
    const std::int64_t first = forward_ ? n : std::max<std::int64_t>(1, n - per + 1);
    const std::int64_t count = forward_ ? std::min(per, std::int64_t{cfh.NUMRECS} - n + 1) : n - first + 1;
    block_.resize(static_cast<std::size_t>(count * reclen));
    const std::int64_t got = file_->data().ReadInto(RecordPosition(cfh, first), block_.data(), block_.size());
    blockFirst_ = first;
    blockCount_ = got > 0 ? got / reclen : 0;
    if (n < blockFirst_ || n >= blockFirst_ + blockCount_) return false;
  }
  // As much of the record as the scan's record buffer takes, as a load does.
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(reclen), file_->data().bufferSize());
  if (take <= head) return false;
  if (clv_.RECDATA.size() < take - head) clv_.RECDATA.resize(take - head, ' ');
  const char* raw = block_.data() + (n - blockFirst_) * reclen;
  clv_.RECNUMB = static_cast<std::int32_t>(n);
  clv_.RECSTAT = static_cast<unsigned char>(raw[0]);
  std::memcpy(clv_.RECDATA.data(), raw + head, take - head);
  return true;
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

void GoToJob::StepOne() {
  if (!started_) {
    file_->GoTop();
    started_ = true;
  }
  file_->NxtRec();
  if (file_->position.at != ScanAt::OnRecord || ++done_ > total_ + 1) {
    state_ = JobState::NotFound;
    return;
  }
  if (file_->position.current == record_) {
    found_ = file_->PutKeyPos();
    state_ = JobState::Found;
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
