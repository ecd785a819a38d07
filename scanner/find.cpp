#include "scanner/find.h"

#include <algorithm>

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
  if (file_->LoadRecord(file_->position.current) != kRecordLoaded) return;
  for (const FieldEntry* e : fields_) {
    if (matcher_.Matches(file_->FormatField(*e))) {
      found_ = file_->PutKeyPos();
      state_ = JobState::Found;
      return;
    }
  }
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
