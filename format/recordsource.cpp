#include "format/recordsource.h"

#include <algorithm>
#include <cstring>

#include "format/record.h"

namespace vsk {

DamageLog::DamageLog(const DamageLog& other) { *this = other; }

DamageLog& DamageLog::operator=(const DamageLog& other) {
  if (this == &other) return *this;
  std::int64_t count, record;
  std::string why;
  {
    std::lock_guard<std::mutex> lock(other.m_);
    count = other.count_;
    record = other.record_;
    why = other.why_;
  }
  std::lock_guard<std::mutex> lock(m_);
  count_ = count;
  record_ = record;
  why_ = std::move(why);
  return *this;
}

void DamageLog::Note(std::int64_t record, std::string why) {
  std::lock_guard<std::mutex> lock(m_);
  if (count_++ == 0 || record < record_) {
    record_ = record;
    why_ = std::move(why);
  }
}

void DamageLog::Add(const DamageLog& other) {
  if (&other == this) return;
  std::int64_t count, record;
  std::string why;
  {
    std::lock_guard<std::mutex> lock(other.m_);
    count = other.count_;
    record = other.record_;
    why = other.why_;
  }
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(m_);
  if (count_ == 0 || record < record_) {
    record_ = record;
    why_ = std::move(why);
  }
  count_ += count;
}

std::int64_t DamageLog::count() const {
  std::lock_guard<std::mutex> lock(m_);
  return count_;
}

std::string DamageLog::Text() const {
  std::lock_guard<std::mutex> lock(m_);
  if (count_ == 0) return {};
  return count_ > 1 ? why_ + " (and " + std::to_string(count_ - 1) + " more)" : why_;
}

std::int64_t RecordsHeld(const Head& head) {
  if (head.cfh.RECLEN < 1) return 0;
  return std::max<std::int64_t>(0, head.FILSIZE - head.cfh.DATASTART) / head.cfh.RECLEN;
}

// The buffer holds a block of whole records and one more of the longest
// (RECLEN is at most 32767), so a block is never cut short by a long record.
RecordSource::RecordSource(const Head& head, std::size_t blockBytes)
    : head_(head),
      recLen_(static_cast<std::size_t>(std::max<std::int32_t>(1, head.cfh.RECLEN))),
      block_(std::max(blockBytes, recLen_)),
      data_(block_ + 32 * 1024) {}

int RecordSource::Open(const std::string& path, const BinFile::Mask& mask) {
  const int rc = data_.Open(path, Access::ReadOnlyDenyNone);
  if (rc == 0) data_.SetMask(mask);
  return rc;
}

std::size_t RecordSource::ReadRun(std::int64_t first, std::size_t count) {
  const int rc = data_.Read(RecordPosition(head_.cfh, first), count * recLen_);
  if (rc != 0) return 0;
  bytesRead_ += static_cast<std::int64_t>(data_.BytesRead());
  return std::min(count, data_.BytesRead() / recLen_);
}

const unsigned char* RecordSource::Run(std::int64_t first, std::size_t count, std::size_t& got) {
  got = ReadRun(first, std::min(count, perRead()));
  return data_.buffer();
}

const unsigned char* RecordSource::One(std::int64_t n) {
  if (n < 1 || n > head_.cfh.NUMRECS) return nullptr;
  return ReadRun(n, 1) == 1 ? data_.buffer() : nullptr;
}

void RecordSource::Fetch(const std::int64_t* list, std::size_t n, RecordBatch& batch) { FetchList(list, n, batch); }
void RecordSource::Fetch(const std::int32_t* list, std::size_t n, RecordBatch& batch) { FetchList(list, n, batch); }

template <class N>
void RecordSource::FetchList(const N* list, std::size_t n, RecordBatch& batch) {
  batch.recLen = recLen_;
  batch.bytes.resize(n * recLen_);
  batch.held.assign(n, 0);
  // Record numbers (31 bits) above their place in the list (32 bits), sorted
  // as plain numbers: file order, and a repeated record once per place.
  std::vector<std::uint64_t>& sorted = batch.sorted;
  sorted.clear();
  const std::int64_t numrecs = head_.cfh.NUMRECS;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t r = list[i];
    if (r >= 1 && r <= numrecs && i <= 0xFFFFFFFFu) sorted.push_back((static_cast<std::uint64_t>(r) << 32) | i);
  }
  std::sort(sorted.begin(), sorted.end());
  auto recordOf = [&](std::size_t k) { return static_cast<std::int64_t>(sorted[k] >> 32); };
  auto placeOf = [&](std::size_t k) { return static_cast<std::size_t>(sorted[k] & 0xFFFFFFFFu); };
  // The gaps between neighbours, in records; the smallest are read through
  // until they would cost more than twice the records' own bytes.
  const std::size_t m = sorted.size();
  gaps_.clear();
  for (std::size_t k = 1; k < m; ++k) {
    const std::int64_t gap = recordOf(k) - recordOf(k - 1) - 1;
    if (gap > 0) gaps_.push_back(static_cast<std::uint64_t>(gap));
  }
  std::uint64_t through = 0;  // gaps of up to this many records are read through
  if (!gaps_.empty()) {
    std::sort(gaps_.begin(), gaps_.end());
    // Every gap of a size is read through or none: gaps of equal size by the group.
    const std::uint64_t budget = 2 * static_cast<std::uint64_t>(m);
    std::uint64_t spent = 0;
    for (std::size_t k = 0; k < gaps_.size();) {
      const std::uint64_t g = gaps_[k];
      std::uint64_t group = 0;
      for (; k < gaps_.size() && gaps_[k] == g; ++k) group += g;
      if (spent + group > budget) break;
      spent += group;
      through = g;
    }
  }
  const std::int64_t perRead = static_cast<std::int64_t>(std::max<std::size_t>(1, block_ / recLen_));
  for (std::size_t a = 0; a < m;) {
    const std::int64_t from = recordOf(a);
    std::size_t b = a + 1;
    while (b < m && static_cast<std::uint64_t>(std::max<std::int64_t>(0, recordOf(b) - recordOf(b - 1) - 1)) <= through &&
           recordOf(b) - from < perRead)
      ++b;
    const std::int64_t to = recordOf(b - 1);
    const std::size_t got = ReadRun(from, static_cast<std::size_t>(to - from + 1));
    for (std::size_t k = a; k < b; ++k) {
      const std::int64_t at = recordOf(k) - from;
      if (at >= static_cast<std::int64_t>(got)) continue;
      const std::size_t i = placeOf(k);
      std::memcpy(batch.bytes.data() + i * recLen_, data_.buffer() + static_cast<std::size_t>(at) * recLen_, recLen_);
      batch.held[i] = 1;
    }
    a = b;
  }
}

int MemoSource::Open(const std::string& path, const BinFile::Mask& mask) {
  const int rc = file_.Open(path, Access::ReadOnlyDenyNone);
  if (rc == 0) file_.SetMask(mask);
  chain_.Forget();
  return rc;
}

std::string_view MemoSource::Read(std::int64_t n, std::int32_t p, DamageLog& log) {
  std::string damage;
  const std::string_view text = Read(n, p, damage);
  if (!damage.empty()) log.Note(n, std::move(damage));
  return text;
}

std::string_view MemoSource::Read(std::int64_t n, std::int32_t p, std::string& damage) {
  const std::string_view text = ReadOrFail(n, p, damage);
  if (!damage.empty()) damage += tooLong_ ? "; it was written empty" : "; the memo was written empty";
  return text;
}

std::string_view MemoSource::ReadOrFail(std::int64_t n, std::int32_t p, std::string& why) {
  why.clear();
  tooLong_ = false;
  if (p == 0) return {};
  std::int64_t bad = 0, cut = 0;
  const int rc = chain_.Read(p, text_, bad, kBlocksMax, &cut);
  const std::string record = std::to_string(n);
  if (rc == 0 && cut != 0) {
    why = "damaged memo file: block " + std::to_string(cut) + " of the memo of record " + record +
          " is cut short by the end of the file";
    return {};
  }
  if (rc != 0 && text_.size() >= static_cast<std::size_t>(kBlocksMax) * kMemoTextSize) {
    why = "the memo of record " + record + " is longer than 1 MB";
    tooLong_ = true;
    return {};
  }
  if (rc != 0) {
    why = "damaged memo file: block " + std::to_string(bad) + " of the memo of record " + record +
          " could not be read";
    return {};
  }
  std::size_t end = text_.size();
  while (end > 0 && (text_[end - 1] == ' ' || text_[end - 1] == '\0')) --end;
  return std::string_view(text_).substr(0, end);
}

std::string BadDigitText(std::int64_t record, const std::string& fieldName) {
  return "damaged value: record " + std::to_string(record) + " field " + fieldName +
         " holds a digit above 9; it was written empty";
}

}  // namespace vsk
